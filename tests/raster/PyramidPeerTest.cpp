// The pyramid's levels against GDAL's own AVERAGE overviews of the same
// heights (gdaladdo, and the COG driver), where every side halves exactly:
// the same rule, so the same floats; and a COG's levels streamed in strips of
// tiles against the COG driver's, sides of odd length and empty tiles
// included.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
#include "raster/CogLevels.h"
#include "raster/Pyramid.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

TEST(PyramidPeerTest, LevelsAreGdalsAverageOverviewsToTheBit)
{
    const TempDir dir;
    LandscapeOptions o;
    o.Columns = 192;
    o.Rows = 128;
    o.Seed = 19;
    o.Geo = {139.0, 1.0 / 9000.0, 36.0, 1.0 / 9000.0};
    const dem::DemGrid grid = Landscape(o);
    const auto tif = WriteGeoTiff(dir, "dem", grid, "EPSG:6668");
    RunTool(dir, "gdal_translate", {"-q", "-of", "COG", "-co", "BLOCKSIZE=16", "-co", "RESAMPLING=AVERAGE",
                                    tif.string(), "cog.tif"});
    RunTool(dir, "gdaladdo", {"-q", "-r", "average", tif.string(), "2", "4", "8", "16"});

    std::vector<float> level = grid.Heights;
    int columns = grid.Columns, rows = grid.Rows;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k + 1);
        std::vector<float> half(static_cast<std::size_t>(columns / 2 * rows / 2));
        raster::HalveByMean(level.data(), columns, rows, columns, half.data(), columns / 2);
        level = std::move(half);
        columns /= 2;
        rows /= 2;
        for (const char* file : {"dem.tif", "cog.tif"}) {
            SCOPED_TRACE(file);
            const std::string out = "level" + std::to_string(k) + file;
            RunTool(dir, "gdal_translate", {"-q", "-oo", "OVERVIEW_LEVEL=" + std::to_string(k), file, out});
            const GdalRaster theirs = ReadWithGdal(dir / out);
            ASSERT_EQ(theirs.Columns, columns);
            ASSERT_EQ(theirs.Rows, rows);
            EXPECT_EQ(theirs.Values, level);
        }
    }
}

TEST(PyramidPeerTest, StripsOfTilesGiveTheCogDriversLevelsToTheBit)
{
    // Tiles of 16, so a level has many strips and a strip's last rows are
    // carried to the next; sides of odd length on several levels (GDAL then
    // weighs the cells at a span's ends in part); a band of tile columns and
    // a corner without any value, whose blocks the strips never hold.
    struct Case {
        int Columns, Rows;
    };
    for (const Case c : {Case{203, 155}, Case{256, 96}, Case{97, 301}}) {
        SCOPED_TRACE(std::to_string(c.Columns) + " x " + std::to_string(c.Rows));
        const TempDir dir;
        LandscapeOptions o;
        o.Columns = c.Columns;
        o.Rows = c.Rows;
        o.Seed = 23;
        o.Geo = {139.0, 1.0 / 9000.0, 36.0, 1.0 / 9000.0};
        dem::DemGrid grid = Landscape(o);
        for (int row = 0; row < grid.Rows; ++row)
            for (int column = 0; column < grid.Columns; ++column)
                if ((column >= 32 && column < 64) || (row < 40 && column >= grid.Columns - 40))
                    grid.Heights[grid.IndexOf(row, column)] = dem::NoData;
        const auto tif = WriteGeoTiff(dir, "dem", grid, "EPSG:6668");
        RunTool(dir, "gdal_translate", {"-q", "-of", "COG", "-co", "BLOCKSIZE=16", "-co", "RESAMPLING=AVERAGE",
                                        tif.string(), "cog.tif"});

        // Each level assembled from the strips the sink receives.
        constexpr int Side = 16;
        std::vector<std::vector<float>> levels;
        std::vector<int> emptyBlocks;
        raster::StripPyramid pyramid(
            grid.Columns, grid.Rows, Side, Side, true,
            [&](int level, int firstRow, int rows, std::span<const float* const> blocks) {
                const raster::LevelSize size = pyramid.Levels()[static_cast<std::size_t>(level)];
                auto& cells = levels[static_cast<std::size_t>(level)];
                for (std::size_t t = 0; t < blocks.size(); ++t) {
                    if (!blocks[t]) {
                        ++emptyBlocks[static_cast<std::size_t>(level)];
                        continue;
                    }
                    const int left = static_cast<int>(t) * Side, width = std::min(Side, size.Columns - left);
                    for (int y = 0; y < rows; ++y)
                        std::copy_n(blocks[t] + y * Side, width,
                                    cells.begin() + (firstRow + y) * size.Columns + left);
                }
            },
            ThreadExecutor(3));
        for (const raster::LevelSize& size : pyramid.Levels())
            levels.emplace_back(static_cast<std::size_t>(size.Columns) * static_cast<std::size_t>(size.Rows), dem::NoData);
        emptyBlocks.assign(levels.size(), 0);
        for (int first = 0; pyramid.NextStripRows() > 0;) {
            const int rows = pyramid.NextStripRows();
            for (int t = 0; t < pyramid.TilesAcross(); ++t) {
                const int left = t * Side, width = std::min(Side, grid.Columns - left);
                bool any = false;
                for (int y = 0; y < rows && !any; ++y)
                    for (int x = 0; x < width && !any; ++x) any = grid.Heights[grid.IndexOf(first + y, left + x)] != dem::NoData;
                if (!any) continue;  // as a mosaic leaves out the tile columns no sheet meets
                float* block = pyramid.NextStripBlock(t);
                for (int y = 0; y < rows; ++y)
                    std::copy_n(grid.Heights.data() + grid.IndexOf(first + y, left), width, block + y * Side);
            }
            first += rows;
            pyramid.Push();
        }
        EXPECT_GT(emptyBlocks[0], 0);

        const GdalRaster full = ReadWithGdal(dir / "cog.tif");
        ASSERT_EQ(full.Overviews + 1, static_cast<int>(levels.size()));
        for (std::size_t k = 0; k < levels.size(); ++k) {
            SCOPED_TRACE(k);
            GdalRaster theirs = full;
            if (k > 0) {
                const std::string out = "level" + std::to_string(k) + ".tif";
                RunTool(dir, "gdal_translate", {"-q", "-oo", "OVERVIEW_LEVEL=" + std::to_string(k - 1), "cog.tif", out});
                theirs = ReadWithGdal(dir / out);
            }
            ASSERT_EQ(theirs.Columns, pyramid.Levels()[k].Columns);
            ASSERT_EQ(theirs.Rows, pyramid.Levels()[k].Rows);
            for (std::size_t i = 0; i < theirs.Values.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(levels[k][i]), std::bit_cast<std::uint32_t>(theirs.Values[i]))
                    << i << ": " << levels[k][i] << " " << theirs.Values[i];
        }
    }
}

}  // namespace
}  // namespace korvale::test
