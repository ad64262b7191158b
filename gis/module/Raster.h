// One grid as a GDAL dataset and the ways it becomes a file: copied as a
// GeoTIFF or COG, or warped to another CRS with GDAL's warper.
#pragma once

#include <string>

#include <ogr_spatialref.h>

#include "Datum.h"
#include "ErrorTrap.h"
#include "Handles.h"
#include "dem/DemGrid.h"
#include "gis/Gis.h"

namespace korvale::gis {

/// The grid's geographic CRS by its EPSG code, longitude first: made once
/// per thread from PROJ's database (whose one lock threads writing many
/// outputs would otherwise queue on), then the same object for every output
/// of that thread.
const OGRSpatialReference& SrsOfDatum(dem::DemDatum datum);

/// The CRS the user named for target's output ("EPSG:n", a PROJ string, WKT;
/// no file or network access). Throws base::Error naming target when GDAL cannot
/// read it or it is no CRS an output can take (RefusalOfCrs).
OGRSpatialReference SrsOfText(const std::string& crs, const std::string& target);

/// Why crs cannot be an output's CRS, empty when it can: outputs are 2D
/// horizontal, geographic or projected (a bound CRS by its base), since the
/// heights stay as GSI gives them (orthometric metres). Compound, vertical,
/// geocentric, 3D, engineering and other CRSs are refused by kind and name,
/// as is a text GDAL cannot read as a CRS.
std::string RefusalOfCrs(const std::string& crs);

/// Throws base::Error naming target unless the grid has cells, a height per cell
/// and positive steps.
void CheckGrid(const dem::DemGrid& grid, const std::string& target);

/// The grid's extent.
LonLatBox BoxOf(const dem::DemGrid& grid);

/// A dataset over the grid's own heights (GDAL's MEM driver, no copy): the
/// geotransform grid.Geo, the CRS, nodata dem::NoData. The grid must outlive it.
DatasetPtr DatasetOfGrid(const dem::DemGrid& grid, const OGRSpatialReference& srs);

/// The tile size of a GeoTIFF, cells: LargeTile, or for a grid of fewer cells
/// one tile of its size rounded up to TIFF's multiple of 16 (208 for a sheet
/// of 200): less padding to compress, a fifth less time for a sheet.
inline constexpr int LargeTile = 256;
int TileSize(int cells);

/// The creation options of an output: a GeoTIFF of tiles of the given size
/// or a COG (its driver's 512 x 512 tiles and overviews), compressed as
/// options say (DEFLATE or ZSTD level 1 with the floating-point predictor,
/// or LERC_ZSTD within half the product's height step), threads as
/// options.Threads.
CPLStringList CreationOptions(FileFormat format, const WriteOptions& options, int tileColumns, int tileRows,
                              dem::DemProduct product);

/// Puts the codec's metadata items (CodecMetadata) on an output's dataset.
void SetCodecMetadata(GDALDatasetH dataset, Codec codec, dem::DemProduct product);

/// The options of a plain tiled GeoTIFF on the way to an output: no
/// compression, tiles that no cell was written to left out.
CPLStringList ScratchOptions();

/// The driver's name of a format ("GTiff", "COG").
const char* DriverName(FileFormat format);

/// Writes source to path (UTF-8) as options say: copied as it is when
/// options.Crs is empty, otherwise warped (bilinear, gdalwarp's output grid)
/// to that CRS by the operation PlanTransformation finds, which is then told
/// in datum. extent is the source's; product gives LERC's error bound. GDAL's messages go to trap. Throws
/// base::Error naming reportedPath.
void WriteDataset(GDALDatasetH source, const OGRSpatialReference& sourceSrs, const LonLatBox& extent,
                  dem::DemProduct product, const std::string& path, const std::string& reportedPath, const WriteOptions& options,
                  ErrorTrap& trap, DatumReport& datum);

}  // namespace korvale::gis
