// How a set is cut into parts: the shard zoom is the lowest with enough
// tiles for the parts, and the parts' top-zoom tiles are disjoint runs of the
// quadtree order that together are all of them, each about its share.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "raster/Pyramid.h"
#include "terrain/TerrainParts.h"

namespace korvale::test {
namespace {

using raster::TileId;

// A rectangle of tiles at zoom 12 and a lone one far from it, sorted as a run sorts them.
std::vector<TileId> TopTiles(int columns, int rows)
{
    std::vector<TileId> top;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) top.push_back({12, 3629 + x, 1601 + y});
    top.push_back({12, 100, 3000});
    std::sort(top.begin(), top.end(), [](const TileId& a, const TileId& b) { return raster::QuadtreeKey(a) < raster::QuadtreeKey(b); });
    return top;
}

std::size_t TilesAt(const std::vector<TileId>& top, int zoom)
{
    std::set<std::pair<int, int>> tiles;
    for (const TileId& t : top) tiles.insert({t.X >> (t.Zoom - zoom), t.Y >> (t.Zoom - zoom)});
    return tiles.size();
}

TEST(TerrainParts, PartsAreDisjointRunsOfTheTilesAboutTheirShare)
{
    const struct {
        int Columns, Rows, MinZoom, Parts;
    } cases[] = {{37, 23, 0, 1}, {37, 23, 0, 2}, {37, 23, 0, 3}, {37, 23, 4, 5}, {37, 23, 0, 7},
                 {37, 23, 0, 64}, {5, 3, 0, 4}, {1, 1, 11, 3}, {37, 23, 11, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Columns) + " x " + std::to_string(c.Rows) + ", zooms from " + std::to_string(c.MinZoom) +
                     ", " + std::to_string(c.Parts) + " parts");
        const std::vector<TileId> top = TopTiles(c.Columns, c.Rows);
        const int zs = terrain::ShardZoomOf(top, c.MinZoom, 12, c.Parts);
        const std::size_t wanted = terrain::BlocksPerPart * static_cast<std::size_t>(c.Parts);
        ASSERT_GE(zs, c.MinZoom);
        if (zs < 12) {
            EXPECT_GE(TilesAt(top, zs), wanted);
        }
        if (zs > c.MinZoom) {
            EXPECT_LT(TilesAt(top, zs - 1), wanted);
        }

        // The largest number of top tiles below one tile of the shard zoom.
        std::size_t block = 0;
        for (const TileId& t : top) {
            const auto below = std::count_if(top.begin(), top.end(), [&](const TileId& u) {
                return (u.X >> (12 - zs)) == (t.X >> (12 - zs)) && (u.Y >> (12 - zs)) == (t.Y >> (12 - zs));
            });
            block = std::max(block, static_cast<std::size_t>(below));
        }
        std::vector<TileId> joined;
        for (int k = 1; k <= c.Parts; ++k) {
            const std::vector<TileId> mine = terrain::TopTilesOfPart(top, zs, {k, c.Parts});
            EXPECT_LE(mine.size(), top.size() / static_cast<std::size_t>(c.Parts) + block) << "part " << k;
            joined.insert(joined.end(), mine.begin(), mine.end());
        }
        // Part after part, the tiles in their order: each once, none left out.
        EXPECT_EQ(joined, top);
    }
}

}  // namespace
}  // namespace korvale::test
