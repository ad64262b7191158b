// The pyramid's levels against GDAL's own AVERAGE overviews of the same
// heights (gdaladdo, and the COG driver), where every side halves exactly:
// the same rule, so the same floats.
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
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

}  // namespace
}  // namespace korvale::test
