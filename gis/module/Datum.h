// The datum grid on PROJ's search path, and which transformation PROJ then
// takes: the shipped tky2jgd.gsb (GSI's TKY2JGD grid) lets PROJ take the grid
// transformations from the Tokyo datum (EPSG:6712 to JGD2000, 6740 to
// JGD2011, about 0.2 m) where it would otherwise fall back to the
// 3-parameter EPSG:15483 (about 9 m on the main islands).
#pragma once

#include <string>
#include <vector>

#include <ogr_spatialref.h>

namespace korvale::gis {

/// The file name under which PROJ looks for the grid of EPSG:6712 and 6740.
inline constexpr const char* DatumGridName = "tky2jgd.gsb";

/// Puts directory ahead of PROJ's own search path for GDAL on every thread,
/// once, when the module loads. (GDAL and PROJ cache what they found on the
/// path, so it is not changed later.)
void PutDatumDirectoryOnSearchPath(const std::string& directory);
/// The whole search path: the datum directory, then PROJ's own.
std::vector<std::string> DatumSearchPath();

/// A box in degrees of longitude and latitude.
struct LonLatBox {
    double West, South, East, North;
};

/// What PROJ takes from source to target over box (the area GDAL's warper
/// gives it: the source's extent), found as GDAL finds it
/// (proj_create_crs_to_crs with that area, the search path above), with the
/// operation PROJ uses at the box's center and corners: the names and EPSG
/// codes of the transformation steps and the stated accuracy; and where the
/// best transformation for the box needs a grid that is not on the search
/// path, that grid, the better transformation and where PROJ looked.
std::string DescribeTransformation(const OGRSpatialReference& source, const OGRSpatialReference& target,
                                   const LonLatBox& box);

}  // namespace korvale::gis
