// A map made of a lattice of heights, written to its file: the block
// pipeline over the map, its blocks gathered into the file's tiles or
// strips as they come. A GeoTIFF whose CRS the program writes itself (an EPSG
// geographic CRS, or the keys of a GeoTIFF it read) is written without GDAL
// (tiff/TiffWriter.h), and a GeoTIFF input of a layout it reads is read so;
// a COG, or a CRS only GDAL can say, goes through the GIS module, loaded
// when first needed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "gis/Gis.h"
#include "raster/Pipeline.h"
#include "raster/ReliefMap.h"
#include "tiff/GeoTiff.h"

namespace korvale::convert {

/// A lattice of heights that maps are made of.
struct HeightLattice {
    int Columns = 0;
    int Rows = 0;
    raster::WindowSource Cells;
    raster::SpacingOfRow Spacing;
};

/// Where a map lies: the corner and steps of its first cell, its CRS as the
/// GIS module takes it ("EPSG:n", WKT) and, when known, as GeoTIFF keys.
struct MapPlace {
    dem::GeoTransform Geo;
    std::string Crs;
    std::optional<tiff::GeoKeys> Keys;
};

/// The GIS module, loaded when *gis is null. Throws base::Error when it
/// cannot be.
gis::GisModule& GisOf(gis::GisModule*& gis);

/// The outcome of a map that failed before it reached a file.
gis::Outcome FailedMap(base::Error error);

/// Writes the map of `region` (rows and columns of the lattice) to target as
/// options say, on options.Threads threads: a GeoTIFF of a place with keys
/// by the program itself, anything else by the GIS module (*gis, loaded
/// when null).
gis::Outcome WriteMapOfRegion(gis::GisModule*& gis, const HeightLattice& lattice, const raster::BlockRect& region,
                              const raster::ReliefSettings& settings, const MapPlace& place,
                              const gis::WriteOptions& options, const std::string& target);

/// Writes the map of a single-band GeoTIFF DEM's whole lattice, in its CRS:
/// read by the program itself when the output is a GeoTIFF and the file of
/// a layout it reads, else by the GIS module.
gis::Outcome WriteMapOfFile(gis::GisModule*& gis, const std::filesystem::path& dem, const raster::ReliefSettings& settings,
                            const gis::WriteOptions& options, const std::string& target);

}  // namespace korvale::convert
