// Tiled GeoTIFFs and Cloud-Optimized GeoTIFFs assembled from tiles already
// compressed, which arrive level by level (each tile compressed where it was
// made, on any thread): they are spooled (in memory, or to a hidden file
// beside the target, one per level) and the file is assembled at the end from
// the sizes then known. A COG is the file GDAL's COG driver writes:
// little-endian TIFF (BigTIFF only once it would pass 4 GiB), GDAL's
// structural metadata after the header, every IFD (full resolution first)
// before the tiles, the tiles from the smallest level up, each led by its
// size and trailed by its last 4 bytes; a GeoTIFF the same without the
// structural metadata, leaders and trailers, with one level. A tile without
// any value may be left out (offset and size 0, which GDAL reads as nodata:
// its SPARSE_OK convention), which the file's metadata then says
// (SPARSE_OK=TRUE).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/OutputFile.h"
#include "dem/DemGrid.h"
#include "raster/CogLevels.h"
#include "tiff/GeoKeys.h"

namespace korvale::tiff {

/// What a file holds besides its tiles.
struct TiffLayout {
    std::vector<raster::LevelSize> Levels;  // full resolution first
    int TileColumns = 512;
    int TileRows = 512;
    /// GDAL's COG layout (its structural metadata, leaders and trailers).
    bool Cog = true;
    /// Samples a cell: 1 (grey, 0 black), or 4 (RGB and unassociated alpha).
    int Bands = 1;
    /// Float32 samples, else bytes.
    bool Float = true;
    std::optional<double> NoData;  // one band
    dem::GeoTransform Geo;
    GeoKeys Keys;
    /// TIFF's Compression and Predictor tags of the tiles as they come
    /// (8: DEFLATE; 1: no predictor, 2 horizontal, 3 floating point), and
    /// LERC's parameters (LercParameters, where not empty).
    std::uint16_t Compression = 8;
    std::uint16_t Predictor = 1;
    std::vector<std::uint32_t> LercParameters;
    /// Items of the file's metadata (GDAL_METADATA), name and value.
    std::vector<std::pair<std::string, std::string>> Metadata;
};

class TiffWriter {
public:
    /// onDisk: the spools beside target (base::ScratchFile, removed on every
    /// way out), for a file whose tiles should not stay in memory until the
    /// end; otherwise in memory. Throws base::Error naming target (UTF-8).
    TiffWriter(const std::string& target, TiffLayout layout, bool onDisk);
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    /// The tiles across and down one level.
    int TilesAcross(int level) const noexcept;
    int TilesDown(int level) const noexcept;

    /// The next tile of `level`, row by row within the level (levels may
    /// come interleaved); empty for a tile without any value.
    void AddTile(int level, std::string_view encoded);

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

}  // namespace korvale::tiff
