// One part of a tile set made by several runs (a shard of a cluster job): the
// encoded tiles the part owns, the heights of its tiles at the zoom where the
// parts meet (the lower zooms are made of them when the parts are joined),
// and what every part of the run says alike, in one file of this program's
// own. No container can hold a part: PMTiles has no room for the heights, and
// a part is no tile set a map could show (its lower zooms are missing).
//
// The file: a 16-byte signature, the header, then records one after another
// (a tile's heights deflated, in the order they were given, then the tiles
// by their ids, so that a part is the same bytes however many threads made
// it), and an end record that counts them, so that a part cut short is told
// from a whole one. Numbers little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "raster/HeightCodec.h"
#include "tiles/ImageCodec.h"
#include "tiles/TileSetInfo.h"
#include "tiles/TileSink.h"

namespace korvale::tiles {

/// What a part says of itself and of the whole set.
struct TilePartHeader {
    /// The same for every part of one run, and differs between runs of other
    /// inputs or options (a hash of what decides the set).
    std::uint64_t Run = 0;
    /// Part K of N, 1 <= K <= N.
    int K = 1;
    int N = 1;
    /// The zoom at which the set is cut into the parts: each part owns whole
    /// tiles of it with everything above them, and carries their heights when
    /// the set goes below it.
    int ShardZoom = 0;
    int TileSize = 512;
    TileFormat Format = TileFormat::Webp;
    raster::HeightEncoding Encoding = raster::HeightEncoding::Terrarium;
    bool NoDataAlpha = false;
    /// The whole set's (its Name that of the part's file; the join names it
    /// after its own).
    TileSetInfo Info;
};

/// A part being written. Tiles (TileSink::Add) and heights (AddHeights) come
/// in any mix, from several threads at once if need be (the tiles held aside
/// beside the part until then); the part appears at Finish.
class TilePartWriter : public TileSink {
public:
    /// Heights of a tile at the header's ShardZoom: TileSize^2 floats, rows
    /// north first. Throws std::invalid_argument for another zoom or size,
    /// base::Error naming the part when writing fails.
    virtual void AddHeights(const TileId& tile, std::span<const float> heights) = 0;
};

/// A writer of the part at path (replacing what stood there once finished).
/// Throws std::invalid_argument when the header's info fails
/// CheckTileSetInfo or K is not in 1..N, base::Error naming path when its
/// directory does not exist or nothing can be made there.
std::unique_ptr<TilePartWriter> OpenTilePart(const std::filesystem::path& path, const TilePartHeader& header);

/// True when path is a regular file that begins as a part does.
bool IsTilePart(const std::filesystem::path& path);

/// A part read from its beginning, record by record: memory stays that of one
/// record whatever the part's size.
class TilePartReader {
public:
    /// Reads the header. Throws base::Error naming path: those of
    /// base::InputFile, NotATilePart, TilePartBroken.
    explicit TilePartReader(const std::filesystem::path& path);
    ~TilePartReader();
    TilePartReader(const TilePartReader&) = delete;
    TilePartReader& operator=(const TilePartReader&) = delete;

    const TilePartHeader& Header() const noexcept { return m_header; }

    struct Record {
        TileId Tile;
        /// An encoded tile's bytes; empty for heights.
        std::string Bytes;
        /// A tile's heights at ShardZoom; empty for an encoded tile.
        std::vector<float> Heights;
    };

    /// The next record, false after the last. Throws base::Error naming the
    /// part: CannotRead, TilePartBroken (cut short, or bytes out of place).
    bool Next(Record& record);

private:
    struct Source;
    std::unique_ptr<Source> m_source;
    TilePartHeader m_header;
    std::uint64_t m_records = 0;
    bool m_ended = false;
};

}  // namespace korvale::tiles
