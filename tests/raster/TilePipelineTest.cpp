// Web tiles through the pipeline: the tiles' blocks of a zoom's pixels,
// sampled from a geographic grid with their halos, give each tile the heights
// the sampler gives it alone and a relief without seams between tiles.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "raster/Pipeline.h"
#include "raster/Pyramid.h"
#include "raster/Sampler.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

TEST(TilePipelineTest, TilesAreSampledWithTheirHalosAndShadedWithoutSeams)
{
    LandscapeOptions o;
    o.Columns = 320;
    o.Rows = 240;
    o.Seed = 23;
    // Steps are in degrees, so the grid spans 320 / 9000 = 0.0356 degrees of longitude and 240 /
    // 9000 = 0.0267 of latitude.
    o.Geo = {139.74, 1.0 / 9000.0, 35.70, 1.0 / 9000.0};
    const dem::DemGrid grid = Landscape(o);
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    const raster::SampledLattice lattice{grid.Geo, grid.Columns, grid.Rows, mosaic.Source()};
    const int zoom = 16, size = 256;
    // The box is west, south, east, north. The south edge comes from the north one, since rows run
    // southwards: 35.70 - 240 / 9000 = 35.6733.
    const raster::TileRange range = raster::TilesCovering(
        {o.Geo.West, o.Geo.North - o.Rows * o.Geo.RowStep, o.Geo.West + o.Columns * o.Geo.ColumnStep, o.Geo.North}, zoom);
    std::vector<raster::TileId> tiles;
    for (int y = range.MinY; y <= range.MaxY; ++y)
        for (int x = range.MinX; x <= range.MaxX; ++x) tiles.push_back({zoom, x, y});
    // The loops above list the tiles row by row; this puts them in quadtree order. Results are
    // looked up by pixel corner below, so the comparisons do not depend on it.
    std::sort(tiles.begin(), tiles.end(),
              [](const raster::TileId& a, const raster::TileId& b) { return raster::QuadtreeKey(a) < raster::QuadtreeKey(b); });

    // Both kernels and both block layouts go through this one setup, so two results can differ
    // only by the kernel or the blocks passed in. The map's key is the block's top left pixel,
    // counted from the corner of the whole world at this zoom.
    auto run = [&](const raster::BlockKernel& kernel, const raster::BlockList& blocks) {
        std::map<std::pair<int, int>, std::vector<std::uint8_t>> out;
        raster::Pipeline p;
        p.Columns = p.Rows = raster::WorldPixels(zoom, size);
        p.Blocks = blocks;
        p.Source = raster::MercatorSource(lattice, zoom, size);
        p.Spacing = raster::MercatorSpacing(zoom, size);
        p.Kernel = kernel;
        p.Workers = 4;
        p.Run = ThreadExecutor(4);
        p.Sink = [&](const raster::BlockOut& b) {
            // The entry is made before Cells is looked at, so a block without data still appears,
            // as an empty vector. The map has no lock: the sink has to be called by one thread at
            // a time.
            std::vector<std::uint8_t>& cells = out[{b.Block.Column, b.Block.Row}];
            if (b.Cells) cells.assign(b.Cells, b.Cells + b.Stride * b.Block.Rows);
        };
        raster::RunPipeline(p);
        return out;
    };

    // Heights: each tile as the sampler makes it alone.
    const auto heights = run(raster::HeightsKernel(), raster::TileBlocks(tiles, size));
    // Tiles without data count too, through their empty entries.
    ASSERT_EQ(heights.size(), tiles.size());
    for (const raster::TileId& t : tiles) {
        std::vector<float> alone(size * size);
        const bool any = raster::SampleMercator(lattice, zoom, size, {t.X * size, t.Y * size, size, size}, alone.data(), size);
        const auto& cells = heights.at({t.X * size, t.Y * size});
        ASSERT_EQ(cells.empty(), !any);
        if (any) {
            // Compared as bytes, so the heights must agree to the last bit, not within a
            // tolerance.
            EXPECT_EQ(std::memcmp(cells.data(), alone.data(), cells.size()), 0);
        }
    }

    // Hillshade of the tiles against one block over all of them.
    const auto shaded = run(raster::HillshadeKernel({}), raster::TileBlocks(tiles, size));
    const int left = range.MinX * size, top = range.MinY * size;
    const int across = (range.MaxX - range.MinX + 1) * size, down = (range.MaxY - range.MinY + 1) * size;
    // A list of one block, whatever the index. It has no edges between tiles, so a tile shaded
    // from a wrong halo differs from it along its border.
    const auto whole = run(raster::HillshadeKernel({}), {1, [&](std::size_t) { return raster::BlockRect{left, top, across, down}; }});
    const std::vector<std::uint8_t>& all = whole.at({left, top});
    std::size_t shadedPixels = 0;
    for (const raster::TileId& t : tiles) {
        const auto& cells = shaded.at({t.X * size, t.Y * size});
        for (int r = 0; r < size && !cells.empty(); ++r)
            for (int c = 0; c < size; ++c) {
                // The tile's pixel within the large block: for the second tile of the top row, r =
                // 0 and c = 5 give index 256 + 5 = 261.
                const std::uint8_t expected =
                    all[static_cast<std::size_t>(t.Y * size - top + r) * static_cast<std::size_t>(across) +
                        static_cast<std::size_t>(t.X * size - left + c)];
                ASSERT_EQ(cells[static_cast<std::size_t>(r * size + c)], expected) << t.X << " " << t.Y << " " << r << " " << c;
                shadedPixels += expected != 0;
            }
    }
    // Keeps the loop from passing on empty or blank tiles. One tile has 65536 pixels, so more than
    // one must hold relief.
    EXPECT_GT(shadedPixels, 100000u);
}

}  // namespace
}  // namespace korvale::test
