// The datum grids on PROJ's search path, and which transformation a warp then
// takes. The shipped tky2jgd.gsb (GSI's TKY2JGD grid) lets PROJ take the grid
// transformations from the Tokyo datum (EPSG:6712 to JGD2000, 6740 to
// JGD2011, about 0.2 m) where it would otherwise fall back to the
// 3-parameter EPSG:15483 (about 9 m on the main islands). In northern Honshu
// JGD2011 differs from JGD2000 by GSI's PatchJGD correction for the 2011
// Tohoku earthquake (touhokutaiheiyouoki2011.gsb, not shipped): EPSG:6713
// (JGD2000 to JGD2011) and 6714 (Tokyo to JGD2011) apply there, while the
// areas of use of 6698 and 6740 leave it out, though PROJ knows areas only as
// boxes and takes those anyway.
#pragma once

#include <string>
#include <vector>

#include <ogr_spatialref.h>
#include <proj.h>

namespace korvale::gis {

/// The file name under which PROJ looks for the grid of EPSG:6712 and 6740.
inline constexpr const char* DatumGridName = "tky2jgd.gsb";
/// The file name under which PROJ looks for the grid of EPSG:6713 (and of
/// 6714 and 9896 through it). PROJ's database maps it to no other name.
inline constexpr const char* PatchGridName = "touhokutaiheiyouoki2011.gsb";

/// The directory of the shipped datum grid for the module in
/// moduleDirectory: "datum" beside it (the build tree, Windows and macOS),
/// else where an installation puts it relative to the module
/// (share/korvale/datum of the same prefix), else "datum"
/// beside it all the same, where the warnings about a missing grid say to
/// put one.
std::string DatumDirectoryOf(const std::string& moduleDirectory);

/// Puts directory ahead of PROJ's own search path for GDAL on every thread,
/// once, when the module loads. (GDAL and PROJ cache what they found on the
/// path, so it is not changed later.)
void PutDatumDirectoryOnSearchPath(const std::string& directory);
/// The whole search path: the datum directory, then PROJ's own (its user
/// data directory, then PROJ_DATA's directories or its installed data).
std::vector<std::string> DatumSearchPath();

/// srs as WKT2 (2019), the form in which GDAL's objects are handed to PROJ.
std::string WktOf(const OGRSpatialReference& srs);
/// "NAME (AUTH:CODE)", or the name alone where the object has no identifier.
std::string NameOf(const PJ* object);

/// A box in degrees of longitude and latitude.
struct LonLatBox {
    double West, South, East, North;
};

/// How a warp goes from one CRS to another over a box, and what it says of it.
struct DatumPlan {
    /// The coordinate operation to give GDAL's warper (gdalwarp -ct), a PROJ
    /// pipeline; empty to let GDAL and PROJ choose as they do by themselves.
    std::string Operation;
    /// One line: "datum transformation STEPS, stated accuracy A m" for each
    /// operation taken, joined with " or "; for one taken outside its area of
    /// use, the accuracy that holds there instead; "no datum transformation
    /// (STEPS)" when no datum changes.
    std::string Transformation;
    /// Lines without a path, one per datum grid that would apply to the data
    /// but is not on the search path: what it is for and where to put it.
    std::vector<std::string> Warnings;
};

/// What a warp tells of its datum transformation: Outcome::Transformation
/// and Outcome::DatumWarnings.
struct DatumReport {
    std::string Transformation;
    std::vector<std::string> Warnings;
};

/// The plan of a warp from source to target over box (the source's extent),
/// found as GDAL finds its transformation (proj_create_crs_to_crs with that
/// area, the search path above) and corrected where PROJ's choice by stated
/// accuracy and boxes goes wrong: where a candidate operation whose area of
/// use lies within that of the one PROJ takes covers the data, and needs
/// the grids that one needs and more (PatchJGD on top of TKY2JGD), it is the
/// one to take there. With its grids found, it becomes the Operation, its
/// further grids read as no shift where they hold no value (as GSI's PatchJGD
/// corrects nothing outside its parameters); without them the operation PROJ
/// takes is told as outside its area of use, and the grids are warned of.
/// A more accurate candidate that needs a grid not found is warned of too.
DatumPlan PlanTransformation(const OGRSpatialReference& source, const OGRSpatialReference& target,
                             const LonLatBox& box);

}  // namespace korvale::gis
