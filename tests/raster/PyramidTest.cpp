// Pyramids: a level is the mean of the 2 x 2 cells above it that have a
// value; the row-streamed levels and the tile zooms are that rule applied
// again and again, whatever the order rows and tiles come in.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "dem/DemGrid.h"
#include "raster/Pyramid.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

constexpr float N = dem::NoData;

TEST(PyramidTest, ACellIsTheMeanOfTheCellsAboveItThatHaveAValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3 x 3 above, so the last column and row halve alone.
    const std::vector<float> above = {1.0f, 2.0f, 10.0f,  //
                                      3.0f, N, 20.0f,     //
                                      N, nan, 7.0f};
    std::vector<float> below(4, 0.0f);
    raster::HalveByMean(above.data(), 3, 3, 3, below.data(), 2);
    EXPECT_EQ(below, (std::vector<float>{2.0f, 15.0f, N, 7.0f}));
    // The mean in metres is taken in double and rounded once.
    const std::vector<float> close = {0.1f, 0.2f, 0.3f, 0.7f};
    float one = 0.0f;
    raster::HalveByMean(close.data(), 2, 2, 2, &one, 1);
    EXPECT_EQ(one, static_cast<float>((0.1f + static_cast<double>(0.2f) + 0.3f + 0.7f) / 4));
}

// The levels a RowPyramid streams out, against halving the whole level
// again and again.
TEST(PyramidTest, RowsStreamedInGiveTheLevelsOfTheWholeGrid)
{
    for (const auto& [columns, rows] : {std::pair{37, 23}, std::pair{64, 32}, std::pair{5, 1}}) {
        SCOPED_TRACE(columns);
        LandscapeOptions o;
        o.Columns = columns;
        o.Rows = rows;
        const dem::DemGrid grid = Landscape(o);
        const int levels = 4;
        std::vector<std::vector<float>> expected{grid.Heights};
        std::vector<std::pair<int, int>> sizes{{columns, rows}};
        for (int l = 1; l <= levels; ++l) {
            const auto [c, r] = sizes.back();
            std::vector<float> half(static_cast<std::size_t>(raster::HalfSide(c) * raster::HalfSide(r)));
            raster::HalveByMean(expected.back().data(), c, r, c, half.data(), raster::HalfSide(c));
            expected.push_back(std::move(half));
            sizes.push_back({raster::HalfSide(c), raster::HalfSide(r)});
        }
        std::vector<std::vector<float>> streamed(levels + 1);
        std::vector<int> nextRow(levels + 1, 0);
        raster::RowPyramid pyramid(columns, rows, levels, [&](int level, int row, std::span<const float> heights) {
            EXPECT_EQ(row, nextRow[static_cast<std::size_t>(level)]++);
            auto& out = streamed[static_cast<std::size_t>(level)];
            out.insert(out.end(), heights.begin(), heights.end());
        });
        for (int r = 0; r < rows; ++r)
            pyramid.Push(std::span<const float>(grid.Heights.data() + grid.IndexOf(r, 0), static_cast<std::size_t>(columns)));
        for (int l = 1; l <= levels; ++l) EXPECT_EQ(streamed[static_cast<std::size_t>(l)], expected[static_cast<std::size_t>(l)]) << l;
    }
}

// Tiles of zoom 6 pushed in quadtree order, some missing, whole or as their
// halves; zooms 5 to 3 against the mosaic of the top zoom halved as a whole.
TEST(PyramidTest, TileZoomsAreTheTopZoomHalvedAgainAndAgain)
{
    for (const bool halves : {false, true}) {
        SCOPED_TRACE(halves ? "halves" : "tiles");
        constexpr int Size = 8, Top = 6, Lowest = 3;
        // Top-zoom tiles x 8..23, y 16..31 less a few: whole tiles of zoom 3.
        const int x0 = 8, y0 = 16, across = 16, down = 16;
        LandscapeOptions o;
        o.Columns = across * Size;
        o.Rows = down * Size;
        const dem::DemGrid mosaic = Landscape(o);
        auto missing = [](int x, int y) { return (x * 7 + y * 3) % 11 == 0; };
        std::vector<raster::TileId> tiles;
        for (int y = y0; y < y0 + down; ++y)
            for (int x = x0; x < x0 + across; ++x)
                if (!missing(x, y)) tiles.push_back({Top, x, y});
        std::sort(tiles.begin(), tiles.end(),
                  [](const raster::TileId& a, const raster::TileId& b) { return raster::QuadtreeKey(a) < raster::QuadtreeKey(b); });

        std::map<std::tuple<int, int, int>, std::vector<float>> out;
        std::vector<raster::TileId> order;
        raster::TilePyramid pyramid(Top, Lowest, Size, [&](const raster::TileId& t, std::span<const float> h) {
            EXPECT_TRUE(out.emplace(std::tuple{t.Zoom, t.X, t.Y}, std::vector<float>(h.begin(), h.end())).second)
                << "twice: " << t.Zoom << "/" << t.X << "/" << t.Y;
            order.push_back(t);
        });
        for (const raster::TileId& t : tiles) {
            std::vector<float> h;
            for (int r = 0; r < Size; ++r)
                for (int c = 0; c < Size; ++c) h.push_back(mosaic.Heights[mosaic.IndexOf((t.Y - y0) * Size + r, (t.X - x0) * Size + c)]);
            if (halves) {
                // Halved beforehand, as a worker does it: the same tiles.
                std::vector<float> half(pyramid.HalfSize());
                raster::HalfOfTile(h, Size, 1, half.data());
                pyramid.PushHalf(t, half);
            } else {
                pyramid.Push(t, h);
            }
        }
        pyramid.Finish();

        // The expected zooms: the top zoom's mosaic with missing tiles NoData,
        // halved as a whole (its origin is even at every zoom down to 3).
        std::vector<float> level(mosaic.Heights);
        for (int y = y0; y < y0 + down; ++y)
            for (int x = x0; x < x0 + across; ++x)
                if (missing(x, y))
                    for (int r = 0; r < Size; ++r)
                        std::fill_n(level.begin() + static_cast<std::ptrdiff_t>(((y - y0) * Size + r) * o.Columns + (x - x0) * Size), Size, N);
        int columns = o.Columns, rows = o.Rows, ox = x0, oy = y0;
        std::size_t expectedTiles = 0;
        for (int zoom = Top - 1; zoom >= Lowest; --zoom) {
            std::vector<float> half(static_cast<std::size_t>(columns / 2 * rows / 2));
            raster::HalveByMean(level.data(), columns, rows, columns, half.data(), columns / 2);
            level = std::move(half);
            columns /= 2;
            rows /= 2;
            ox /= 2;
            oy /= 2;
            for (int ty = 0; ty < rows / Size; ++ty)
                for (int tx = 0; tx < columns / Size; ++tx) {
                    SCOPED_TRACE(testing::Message() << zoom << "/" << ox + tx << "/" << oy + ty);
                    std::vector<float> expected;
                    for (int r = 0; r < Size; ++r)
                        for (int c = 0; c < Size; ++c) expected.push_back(level[static_cast<std::size_t>((ty * Size + r) * columns + tx * Size + c)]);
                    const auto found = out.find({zoom, ox + tx, oy + ty});
                    ASSERT_NE(found, out.end());
                    EXPECT_EQ(found->second, expected);
                    ++expectedTiles;
                }
        }
        EXPECT_EQ(out.size(), expectedTiles);
        // A parent comes out after all its children, never before.
        for (std::size_t i = 0; i < order.size(); ++i)
            for (std::size_t j = i + 1; j < order.size(); ++j)
                EXPECT_FALSE(order[j].Zoom > order[i].Zoom && order[j].X >> (order[j].Zoom - order[i].Zoom) == order[i].X &&
                             order[j].Y >> (order[j].Zoom - order[i].Zoom) == order[i].Y);
    }
}

}  // namespace
}  // namespace korvale::test
