// A Cloud-Optimized GeoTIFF written here rather than by GDAL's COG driver,
// for grids whose overviews are already in memory: every tile of every level
// compressed at once on every thread (the driver compresses one row of tiles
// at a time). The file is the one the driver writes for the same grid: classic
// little-endian TIFF, GDAL's structural metadata after the header, every IFD
// (full resolution first) before the tiles, the tiles from the smallest level
// up, each led by its size and trailed by its last 4 bytes; 512 x 512 tiles,
// Float32, DEFLATE (zlib, level 6) with the floating-point predictor, nodata
// -9999, the geographic CRS by its EPSG code.
#pragma once

#include <string>
#include <vector>

#include "dem/DemGrid.h"

namespace korvale::gis {

/// Whether this build has its own COG writer (it needs libdeflate).
bool HasCogWriter() noexcept;

/// Whether the levels fit a classic TIFF (below 4 GiB whatever the tiles
/// compress to).
bool FitsClassicTiff(const std::vector<const dem::DemGrid*>& levels);

/// Writes levels (full resolution first, each half the one before) to target
/// (UTF-8) as a COG in the geographic CRS of EPSG code epsg, its first cell's
/// corner and steps those of geo; threads as WriteOptions::Threads. The file
/// is written as every output of ours is (base::AtomicFile): it has no name
/// until it is complete. Throws base::Error naming target.
void WriteCog(const std::vector<const dem::DemGrid*>& levels, int epsg, const dem::GeoTransform& geo,
              const std::string& target, int threads);

}  // namespace korvale::gis
