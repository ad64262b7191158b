/*
 * Shares the top tiles of a terrain run out among parts, and joins the parts' files into one tile
 * set. ShardZoomOf picks the zoom at which the work is cut, TopTilesOfPart gives a part its tiles,
 * and RunOfParts hashes what the parts must agree on. JoinTerrainParts compares those hashes,
 * copies encoded tiles through and halves the heights kept at the shard zoom into the zooms below.
 * Cutting and joining both rely on quadtree order.
 */
#include "terrain/TerrainParts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>

#include "HeightTiles.h"
#include "base/Error.h"
#include "base/RunHash.h"
#include "base/Utf8Path.h"
#include "raster/Pyramid.h"
#include "tiles/TilePart.h"
#include "tiles/TileSink.h"

namespace korvale::terrain {

namespace {

namespace fs = std::filesystem;

// Each zoom up halves column and row: tile 19, 10 of zoom 5 gives 4, 2 at zoom 3. The zoom asked
// for must not exceed the tile's own, as a shift by a negative count is undefined.
raster::TileId AncestorAt(const raster::TileId& tile, int zoom) noexcept
{
    const int up = tile.Zoom - zoom;
    return {zoom, tile.X >> up, tile.Y >> up};
}

using base::RunHash;

std::string PathName(const fs::path& path) { return base::Utf8OfPath(path); }

std::string Missing(const std::vector<int>& missing, int n)
{
    std::string list;
    const std::size_t shown = std::min<std::size_t>(missing.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + std::to_string(missing[i]);
    if (shown < missing.size()) list += " and " + std::to_string(missing.size() - shown) + " more";
    return (missing.size() == 1 ? "part " : "parts ") + list + " of " + std::to_string(n) +
           (missing.size() == 1 ? " is" : " are") + " missing; a set is joined of all its parts";
}

}  // namespace

// Takes the lowest zoom at which the top tiles fall into at least BlocksPerPart blocks for each
// part, so that whole blocks can be shared out fairly evenly.
int ShardZoomOf(const std::vector<raster::TileId>& top, int minZoom, int maxZoom, int parts)
{
    const std::size_t wanted = BlocksPerPart * static_cast<std::size_t>(std::max(parts, 1));
    for (int zoom = minZoom; zoom < maxZoom; ++zoom) {
        // Quadtree order keeps the tiles below one tile together.
        std::size_t blocks = 0;
        raster::TileId last{-1, -1, -1};
        for (const raster::TileId& tile : top) {
            const raster::TileId block = AncestorAt(tile, zoom);
            // Counting changes of ancestor counts a block once only while its tiles are adjacent.
            // The first tile always differs from the -1 sentinel.
            if (!(block == last)) ++blocks;
            last = block;
        }
        if (blocks >= wanted) return zoom;
    }
    // No lower zoom has enough blocks, so each top tile becomes a block of its own.
    return maxZoom;
}

// A block goes whole to the part its first tile falls in, so no tile at the shard zoom needs two
// parts. With 10 tiles, 3 parts and blocks starting at 0, 4 and 7, start * 3 / 10 + 1 gives parts
// 1, 2 and 3. One block of all 10 tiles goes to part 1 and leaves the others empty.
std::vector<raster::TileId> TopTilesOfPart(const std::vector<raster::TileId>& top, int shardZoom, const TerrainPart& part)
{
    std::vector<raster::TileId> mine;
    const auto all = static_cast<std::uint64_t>(top.size());
    std::size_t start = 0;  // the first top tile of the current block
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (i > 0 && !(AncestorAt(top[i], shardZoom) == AncestorAt(top[i - 1], shardZoom))) start = i;
        if (static_cast<std::uint64_t>(start) * static_cast<std::uint64_t>(part.N) / all + 1 == static_cast<std::uint64_t>(part.K))
            mine.push_back(top[i]);
    }
    return mine;
}

// K and the set's name stay out of the hash: K differs between the parts of one run, and the join
// sets its own name.
std::uint64_t RunOfParts(const TerrainSettings& settings, const tiles::TileSetInfo& info,
                         const std::vector<raster::TileId>& top, int shardZoom, int parts)
{
    RunHash h;
    h.Add(static_cast<std::uint8_t>(settings.Encoding));
    h.Add(settings.NoDataAlpha);
    h.Add(static_cast<std::uint8_t>(settings.Format));
    h.Add(settings.TileSize);
    h.AddText(info.Description);
    h.AddText(info.Attribution);
    h.AddText(info.Encoding);
    for (const int zoom : {info.MinZoom, info.MaxZoom, info.CenterZoom, shardZoom, parts}) h.Add(zoom);
    for (const double v : {info.Bounds.West, info.Bounds.South, info.Bounds.East, info.Bounds.North, info.CenterLongitude,
                           info.CenterLatitude})
        h.Add(std::bit_cast<std::uint64_t>(v));
    h.Add(static_cast<std::uint64_t>(top.size()));
    for (const raster::TileId& tile : top) {
        h.Add(tile.Zoom);
        h.Add(tile.X);
        h.Add(tile.Y);
    }
    return h.Value();
}

TerrainReport JoinTerrainParts(const std::vector<fs::path>& parts, const fs::path& out, const std::string& name,
                               const std::atomic<bool>* cancel)
{
    if (parts.empty()) throw PartsRefused("no part to join");
    // The headers first, one file open at a time: the parts of one run, each once.
    tiles::TilePartHeader first;
    std::map<int, fs::path> byPart;  // K -> its file
    for (const fs::path& path : parts) {
        const tiles::TilePartHeader header = tiles::TilePartReader(path).Header();
        if (byPart.empty()) first = header;
        if (header.Run != first.Run || header.N != first.N)
            throw PartsRefused(PathName(path) + ": a part of another run than " + PathName(parts.front()) +
                               " (other inputs, options or number of parts)");
        // A K already present keeps its earlier entry, so the message can name both files.
        const auto [at, fresh] = byPart.emplace(header.K, path);
        if (!fresh)
            throw PartsRefused(PathName(path) + ": part " + std::to_string(header.K) + " of " + std::to_string(header.N) +
                               " again (also " + PathName(at->second) + ")");
    }
    std::vector<int> missing;
    for (int k = 1; k <= first.N; ++k)
        if (!byPart.count(k)) missing.push_back(k);
    if (!missing.empty()) throw PartsRefused(Missing(missing, first.N));

    // These four are all the settings that EncodeHeights reads.
    TerrainSettings encoding;
    encoding.Encoding = first.Encoding;
    encoding.NoDataAlpha = first.NoDataAlpha;
    encoding.Format = first.Format;
    encoding.TileSize = first.TileSize;
    tiles::TileSetInfo info = first.Info;
    info.Name = name;
    const int minZoom = info.MinZoom, shardZoom = first.ShardZoom, size = first.TileSize;
    const std::unique_ptr<tiles::TileSink> sink = tiles::OpenTileSink(out, first.Format, info);

    TerrainReport report;
    report.MinZoom = minZoom;
    report.MaxZoom = info.MaxZoom;
    report.ShardZoom = shardZoom;
    report.Tiles.assign(static_cast<std::size_t>(info.MaxZoom - minZoom + 1), 0);
    // One tile of floats for each zoom from the lowest to the shard zoom: zooms 4 to 7 at 256
    // pixels make 4 * 65536 * 4 = 1048576 bytes.
    report.Bound = static_cast<std::size_t>(shardZoom - minZoom + 1) * static_cast<std::size_t>(size) *
                   static_cast<std::size_t>(size) * sizeof(float);
    const auto add = [&](const raster::TileId& tile, std::string_view bytes) {
        sink->Add(tile, bytes);
        ++report.Tiles[static_cast<std::size_t>(tile.Zoom - minZoom)];
    };
    // The zooms below the shard zoom, as the run's pyramid makes them: the
    // parts come in K order, and so their tiles at the shard zoom in quadtree order.
    std::unique_ptr<raster::TilePyramid> pyramid;
    if (minZoom < shardZoom)
        pyramid = std::make_unique<raster::TilePyramid>(
            shardZoom, minZoom, size, [&](const raster::TileId& tile, std::span<const float> heights) {
                if (std::any_of(heights.begin(), heights.end(), HasValue)) add(tile, EncodeHeights(encoding, heights));
            });
    tiles::TilePartReader::Record record;
    for (const auto& [k, path] : byPart) {
        tiles::TilePartReader reader(path);
        // The file was closed after the first pass, so its header is compared again in case
        // another file took its place.
        if (reader.Header().Run != first.Run || reader.Header().K != k)
            throw PartsRefused(PathName(path) + ": changed while the parts were joined");
        while (reader.Next(record)) {
            if (cancel && cancel->load()) return {};
            // A record without heights is a finished tile and is copied as it is; one with heights
            // feeds the pyramid.
            if (record.Heights.empty()) {
                add(record.Tile, record.Bytes);
            } else {
                if (!pyramid) throw base::Error(PathName(path), base::MessageId::TilePartBroken);
                pyramid->Push(record.Tile, record.Heights);
            }
        }
    }
    if (pyramid) pyramid->Finish();
    // A cancelled join returns an empty report and leaves the sink unfinished.
    if (cancel && cancel->load()) return {};
    sink->Finish();
    return report;
}

}  // namespace korvale::terrain
