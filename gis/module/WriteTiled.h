// Outputs of heights written by the module itself rather than by GDAL's
// drivers (tiff::TiffWriter assembles the file): a lattice taken strip by
// strip, north first, its tiles compressed on every thread (TileCodec), a
// COG's overviews averaged from the strips as they pass. Float32, nodata
// -9999, the geographic CRS by its EPSG code; a tile without any value is
// left out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dem/DemGrid.h"
#include "gis/Gis.h"
#include "tiff/TiffWriter.h"

namespace korvale::gis {

/// The metadata items an output of the codec carries: LERC's error bound
/// (HEIGHT_ERROR_BOUND, in metres, and that heights are exact only after
/// rounding to twice it); nothing for the lossless codecs.
std::vector<std::pair<std::string, std::string>> CodecMetadata(Codec codec, double maxError);

/// The blocks of a strip to fill, one per column of tiles: At(t) makes
/// block t (NoData where new) and gives its first row; rows of TileColumns
/// floats, the strip's rows of them. One call at a time.
struct StripBlocks {
    int TileColumns = 0;
    int Tiles = 0;
    std::function<float*(int t)> At;
};

/// A lattice to write, strip by strip, north first.
struct TiledSource {
    int Columns = 0;
    int Rows = 0;
    dem::DemDatum Datum = dem::DemDatum::Jgd2011;
    dem::DemProduct Product = dem::DemProduct::Dem5A;
    dem::GeoTransform Geo;
    /// Puts rows [first, first + rows) into the blocks of the tile columns
    /// where they have values (the others stay out of memory).
    std::function<void(int first, int rows, const StripBlocks& blocks)> Fill;
    /// Optional: work to run on the same threads as the tiles of the strip
    /// just filled, before the strip from nextRow on is filled (a mosaic
    /// loads that strip's sheets): how many jobs; Job(k) runs each, on any
    /// thread; Done once they all ran.
    std::function<std::size_t(int nextRow)> Prepare;
    std::function<void(std::size_t k)> Job;
    std::function<void()> Done;
    /// Optional: tile t of the strip of full resolution just filled as the
    /// file holds it (empty for a tile without any value), where the source
    /// has it encoded already (a mosaic joined from its parts); that level
    /// is then not encoded here. Fill then gives the cells only where a
    /// COG's overviews need them.
    std::function<std::string(int t)> Encoded;
    /// Optional: the tiles of a COG's overview strip (tile row tileRow of
    /// `level`, as many as tiles has) as the file holds them, where the
    /// source has them encoded already; false where it has not, and they
    /// are encoded here.
    std::function<bool(int level, int tileRow, std::vector<std::string>& tiles)> Given;
    /// Optional: once every strip has gone, before the file is put in place.
    std::function<void()> Complete;
};

/// The tiles and levels of an output of the format (the layout's CRS,
/// geotransform, codec and metadata left for the caller).
tiff::TiffLayout LayoutOf(int columns, int rows, FileFormat format);

/// A source of the lattice, datum, product and geotransform of grid (its
/// heights not taken: Fill is the caller's).
TiledSource TiledSourceOf(const dem::DemGrid& grid);

/// Whether the module writes an output of these options itself (its own
/// CRS, a codec this build encodes) rather than through GDAL's drivers.
bool WritesItself(const WriteOptions& options) noexcept;

/// The most WriteTiled holds of a lattice's cells at once, bytes: a strip of
/// blocks per level (each tileRows + 4 rows) and the copies of the overview
/// tiles waiting to be compressed, as if every tile had a value.
std::uint64_t TiledStripBytes(int columns, int rows, FileFormat format);

/// Writes the source to target as options say (a GeoTIFF of tiles of
/// TileSize, or a COG of 512 x 512 tiles and GDAL's AVERAGE overviews),
/// compressed on options.Threads threads; the file appears whole or not at
/// all. spoolOnDisk for a mosaic, whose tiles do not stay in memory until
/// the end. Throws base::Error naming target.
void WriteTiled(const TiledSource& source, const WriteOptions& options, const std::string& target, bool spoolOnDisk);

}  // namespace korvale::gis
