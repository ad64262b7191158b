// GeoTIFFs and Cloud-Optimized GeoTIFFs written here rather than by GDAL's
// drivers, from tiles that arrive level by level as strips pass: each tile
// is compressed where it was made (on any thread), spooled (in memory, or
// for a mosaic to a hidden file beside the target, one per level), and the
// file is assembled at the end from the sizes then known. A COG is the file
// GDAL's COG driver writes: little-endian TIFF (BigTIFF only once it would
// pass 4 GiB), GDAL's structural metadata after the header, every IFD (full
// resolution first) before the tiles, the tiles from the smallest level up,
// each led by its size and trailed by its last 4 bytes; a GeoTIFF the same
// without the structural metadata, leaders and trailers, with one level.
// Float32, nodata -9999, the geographic CRS by its EPSG code. A tile
// without any value is not written (offset and size 0, which GDAL reads as
// nodata: its SPARSE_OK convention), which the file's metadata then says
// (SPARSE_OK=TRUE).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/OutputFile.h"
#include "dem/DemGrid.h"
#include "gis/Gis.h"
#include "raster/CogLevels.h"

namespace korvale::gis {

/// What a file holds besides its tiles.
struct TiffLayout {
    std::vector<raster::LevelSize> Levels;  // full resolution first
    int TileColumns = 512;
    int TileRows = 512;
    /// GDAL's COG layout (its structural metadata, leaders and trailers).
    bool Cog = true;
    int Epsg = 0;  // a geographic CRS
    dem::GeoTransform Geo;
    Codec Compression = Codec::Deflate;
    /// Items of the file's metadata (GDAL_METADATA), name and value.
    std::vector<std::pair<std::string, std::string>> Metadata;
};

/// The metadata items an output of the codec carries: LERC's error bound
/// (HEIGHT_ERROR_BOUND, in metres, and that heights are exact only after
/// rounding to twice it); nothing for the lossless codecs.
std::vector<std::pair<std::string, std::string>> CodecMetadata(Codec codec, double maxError);

class TiffWriter {
public:
    /// onDisk: the spools beside target (base::ScratchFile, removed on every
    /// way out), for a mosaic; otherwise in memory. Throws base::Error naming
    /// target.
    TiffWriter(const std::string& target, TiffLayout layout, bool onDisk);
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    /// The tiles across and down one level.
    int TilesAcross(int level) const noexcept;
    int TilesDown(int level) const noexcept;

    /// The next tile of `level`, row by row within the level (levels may
    /// come interleaved); empty for a tile without any value.
    void AddTile(int level, const std::string& encoded);

    /// Writes the file and puts it in target's place (base::AtomicFile),
    /// flushing its directory as flush says. Every tile of every level must
    /// have come. Throws base::Error naming target.
    void Finish(base::DirectoryFlush flush);

private:
    struct Spool;

    std::string m_target;
    TiffLayout m_layout;
    std::vector<std::unique_ptr<Spool>> m_spools;  // per level
};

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
TiffLayout LayoutOf(int columns, int rows, FileFormat format);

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
