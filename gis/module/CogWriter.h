// A Cloud-Optimized GeoTIFF written here rather than by GDAL's COG driver,
// from tiles that arrive level by level as strips pass: each tile is
// compressed where it was made (on any thread), spooled to a hidden file
// beside the target, one per level, and the file is assembled at the end
// from the sizes then known. It is the file the driver writes: little-endian
// TIFF (BigTIFF only once it would pass 4 GiB), GDAL's structural metadata
// after the header, every IFD (full resolution first) before the tiles, the
// tiles from the smallest level up, each led by its size and trailed by its
// last 4 bytes; Float32, nodata -9999, the geographic CRS by its EPSG code.
// A tile without any value is not written (offset and size 0, which GDAL
// reads as nodata: its SPARSE_OK convention), which the file's metadata
// says (SPARSE_OK=TRUE).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/OutputFile.h"
#include "dem/DemGrid.h"
#include "gis/Gis.h"
#include "raster/CogLevels.h"

namespace korvale::gis {

/// What a COG holds besides its tiles.
struct CogLayout {
    std::vector<raster::LevelSize> Levels;  // full resolution first
    int TileSide = 512;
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

class CogWriter {
public:
    /// Spools beside target (base::ScratchFile), removed on every way out.
    /// Throws base::Error naming target.
    CogWriter(const std::string& target, CogLayout layout);
    ~CogWriter();
    CogWriter(const CogWriter&) = delete;
    CogWriter& operator=(const CogWriter&) = delete;

    /// The tiles across one level.
    int TilesAcross(int level) const noexcept;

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
    CogLayout m_layout;
    std::vector<std::unique_ptr<Spool>> m_spools;  // per level
};

}  // namespace korvale::gis
