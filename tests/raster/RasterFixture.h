// What the raster suites share: a landscape that looks like a DEM (hills,
// ridges, a flat terrace, a coast and holes without values), threads for the
// pipeline, a kernel run over a whole grid, and grids written as GeoTIFFs
// with GDAL's own programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dem/DemGrid.h"
#include "raster/Pipeline.h"
#include "support/TestSupport.h"

namespace korvale::test {

struct LandscapeOptions {
    int Columns = 200;
    int Rows = 150;
    std::uint32_t Seed = 1;
    double CellMetres = 10.0;  // sets how steep the hills are
    bool Holes = true;         // a coast along the south-west and a few holes inside
    dem::GeoTransform Geo{};   // the grid's lattice (degrees or metres)
};

/// A deterministic landscape: heights in metres, NoData in the sea and holes.
dem::DemGrid Landscape(const LandscapeOptions& options);

/// An executor of `threads` threads of its own, each job on one.
raster::Executor ThreadExecutor(int threads);

/// The kernel run over the whole grid as one block, the grid's edges the
/// lattice's: its bytes, row by row.
std::vector<std::uint8_t> RunWhole(const raster::BlockKernel& kernel, const dem::DemGrid& grid,
                                   const raster::SpacingOfRow& spacing);

/// The kernel run through the pipeline over grids placed on one lattice,
/// blocks of blockColumns x blockRows, on `threads` threads; the bytes of
/// the lattice row by row.
std::vector<std::uint8_t> RunBlocks(const raster::BlockKernel& kernel, const raster::GridMosaic& mosaic,
                                    const raster::SpacingOfRow& spacing, int blockColumns, int blockRows,
                                    int threads);

/// Writes the grid as a Float32 GeoTIFF (NoData -9999) in the CRS `srs`
/// ("EPSG:6677"): raw floats and an ENVI header turned into a GeoTIFF by
/// gdal_translate. The geotransform is the grid's Geo.
std::filesystem::path WriteGeoTiff(const TempDir& dir, const std::string& name, const dem::DemGrid& grid,
                                   const std::string& srs);

/// Runs a GDAL or PROJ program in dir under the C locale; throws with its
/// error output when it fails.
std::string RunTool(const TempDir& dir, const std::string& program, const std::vector<std::string>& args);

/// A number as the C locale writes it, 17 significant digits.
std::string Number(double v);

}  // namespace korvale::test
