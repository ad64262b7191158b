// Hillshade, multidirectional hillshade and slope against gdaldem run on
// the same heights: a projected landscape with a coast, holes and a flat
// terrace, every cell compared, edges and cells beside holes included
// (gdaldem with -compute_edges). Then the geographic grid's row-by-row
// spacing against gdaldem on the same landscape warped to a plane.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
#include "raster/Pipeline.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

using raster::BlockKernel;

// A 10 m grid in JGD2011 / Japan Plane Rectangular CS IX.
dem::DemGrid PlaneLandscape()
{
    LandscapeOptions o;
    o.Columns = 300;
    o.Rows = 220;
    o.Seed = 7;
    o.Geo = {-12000.0, 10.0, 34000.0, 10.0};
    return Landscape(o);
}

struct Agreement {
    std::size_t Cells = 0, Off = 0, OffByMore = 0, NoDataMismatch = 0;
    double Worst = 0.0;
};

Agreement Compare(const std::vector<double>& ours, const std::vector<float>& theirs, double noData, double tolerance)
{
    Agreement a;
    a.Cells = ours.size();
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const bool oursNone = ours[i] == noData, theirsNone = theirs[i] == noData;
        if (oursNone != theirsNone) {
            ++a.NoDataMismatch;
            continue;
        }
        const double d = std::abs(ours[i] - theirs[i]);
        a.Worst = std::max(a.Worst, d);
        if (d > 0.0) ++a.Off;
        if (d > tolerance) ++a.OffByMore;
    }
    return a;
}

std::vector<double> AsNumbers(const std::vector<std::uint8_t>& bytes, int bytesPerCell)
{
    std::vector<double> out(bytes.size() / static_cast<std::size_t>(bytesPerCell));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (bytesPerCell == 1) {
            out[i] = bytes[i];
        } else {
            float f;
            std::memcpy(&f, bytes.data() + 4 * i, 4);
            out[i] = f;
        }
    }
    return out;
}

struct ReliefCase {
    const char* Name;
    std::vector<std::string> GdaldemArgs;
    BlockKernel Kernel;
    double NoData;
    // How gdaldem's float result becomes ours: as it is, or rounded half up
    // to a byte (the slope map's byte form, 255 for no value).
    bool RoundTheirs = false;
};

TEST(ReliefPeerTest, HillshadeAndSlopeAgreeWithGdaldemCellForCell)
{
    const TempDir dir;
    const dem::DemGrid grid = PlaneLandscape();
    const auto tif = WriteGeoTiff(dir, "dem", grid, "EPSG:6677");
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    const std::vector<ReliefCase> cases = {
        {"hillshade", {"hillshade"}, raster::HillshadeKernel({}), 0.0},
        {"hillshade, low sun from the south-west, z 2",
         {"hillshade", "-az", "200", "-alt", "30", "-z", "2"},
         raster::HillshadeKernel({200.0, 30.0, 2.0}),
         0.0},
        {"multidirectional", {"hillshade", "-multidirectional"}, raster::MultiHillshadeKernel({}), 0.0},
        {"multidirectional, altitude 60, z 3",
         {"hillshade", "-multidirectional", "-alt", "60", "-z", "3"},
         raster::MultiHillshadeKernel({315.0, 60.0, 3.0}),
         0.0},
        {"slope in degrees", {"slope"}, raster::SlopeDegreesKernel(), -9999.0},
        {"slope in whole degrees", {"slope"}, raster::SlopeByteKernel(), raster::SlopeByteNoData, true},
    };
    for (const ReliefCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args = c.GdaldemArgs;
        args.insert(args.end(), {"-compute_edges", "-q", tif.string(), "out.tif"});
        RunTool(dir, "gdaldem", args);
        GdalRaster theirs = ReadWithGdal(dir / "out.tif");
        ASSERT_EQ(theirs.Columns, grid.Columns);
        ASSERT_EQ(theirs.Rows, grid.Rows);
        if (c.RoundTheirs)
            for (float& v : theirs.Values) v = v == -9999.0f ? static_cast<float>(c.NoData) : std::floor(v + 0.5f);
        const auto ours = AsNumbers(RunBlocks(c.Kernel, mosaic, raster::PlaneSpacing(10.0, 10.0), 64, 48, 4),
                                    c.Kernel.BytesPerCell);
        const Agreement a = Compare(ours, theirs.Values, c.NoData, c.Kernel.BytesPerCell == 1 ? 1.0 : 1e-3);
        std::printf("%s: %zu of %zu cells differ, worst by %g\n", c.Name, a.Off, a.Cells, a.Worst);
        EXPECT_EQ(a.NoDataMismatch, 0u);
        // gdaldem sums the neighbours in float and divides by an approximate
        // square root (SSE's rsqrt and one Newton step); ours are exact in
        // double. Slopes agree to a thousandth of a degree; a byte lands on
        // the other side of a half in a few cells, never by more than one.
        EXPECT_EQ(a.OffByMore, 0u) << "worst by " << a.Worst;
        if (c.Kernel.BytesPerCell == 1) {
            EXPECT_LE(a.Off, a.Cells / 1000) << "worst by " << a.Worst;
        }
    }
}

// Lattices two and three cells across, where every cell is an edge cell
// and the extrapolation beyond one edge reads the cells of the other.
TEST(ReliefPeerTest, SmallLatticesAgreeWithGdaldemAtEveryEdge)
{
    const struct {
        int Columns, Rows;
        std::vector<int> Holes;  // cell indices without a value
    } cases[] = {{2, 2, {}}, {7, 2, {3}}, {2, 7, {}}, {3, 3, {4}}, {5, 4, {0, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Columns << " x " << c.Rows);
        const TempDir dir;
        dem::DemGrid grid;
        grid.Columns = c.Columns;
        grid.Rows = c.Rows;
        grid.Geo = {1000.0, 10.0, 2000.0, 10.0};
        for (int i = 0; i < c.Columns * c.Rows; ++i)
            grid.Heights.push_back(static_cast<float>(100 + 7 * (i % c.Columns) + 3 * (i / c.Columns) * (i / c.Columns) + (i % 3)));
        for (const int h : c.Holes) grid.Heights[static_cast<std::size_t>(h)] = dem::NoData;
        const auto tif = WriteGeoTiff(dir, "dem", grid, "EPSG:6677");
        RunTool(dir, "gdaldem", {"hillshade", "-compute_edges", "-q", tif.string(), "out.tif"});
        const GdalRaster theirs = ReadWithGdal(dir / "out.tif");
        const auto ours = RunWhole(raster::HillshadeKernel({}), grid, raster::PlaneSpacing(10.0, 10.0));
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs.Values[i], 1.0) << i;
    }
}

// On a geographic grid a cell's east-west size shrinks with the cosine of
// its row's latitude: 0.4" is 10.0 m across and 12.3 m north-south at 36 N.
// gdaldem sees true metres only on a plane, so the same landscape goes to
// JGD2011 / CS IX (whose central meridian and origin are in the grid, where
// the plane's scale is 0.9999 and its north is true north) with gdalwarp,
// gets its hillshade there, and comes back onto the grid's own lattice.
TEST(ReliefPeerTest, AGeographicGridIsShadedWithTheMetresOfEachRow)
{
    const TempDir dir;
    LandscapeOptions o;
    o.Columns = 300;
    o.Rows = 220;
    o.Seed = 11;
    o.Holes = false;
    o.Geo = {139.8, 1.0 / 9000.0, 36.02, 1.0 / 9000.0};
    const dem::DemGrid grid = Landscape(o);
    const auto tif = WriteGeoTiff(dir, "dem", grid, "EPSG:6668");
    RunTool(dir, "gdalwarp", {"-q", "-t_srs", "EPSG:6677", "-tr", "5", "5", "-r", "cubic", "-et", "0", "-srcnodata",
                              "-9999", "-dstnodata", "-9999", tif.string(), "plane.tif"});
    RunTool(dir, "gdaldem", {"hillshade", "-compute_edges", "-q", "plane.tif", "shade.tif"});
    const dem::GeoTransform& g = grid.Geo;
    RunTool(dir, "gdalwarp",
            {"-q", "-t_srs", "EPSG:6668", "-te", Number(g.West), Number(g.North - g.RowStep * grid.Rows),
             Number(g.West + g.ColumnStep * grid.Columns), Number(g.North), "-ts", std::to_string(grid.Columns),
             std::to_string(grid.Rows), "-r", "bilinear", "-et", "0", "-ot", "Float32", "-srcnodata", "0",
             "-dstnodata", "0", "shade.tif", "back.tif"});
    const GdalRaster theirs = ReadWithGdal(dir / "back.tif");
    ASSERT_EQ(theirs.Columns, grid.Columns);

    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    auto differences = [&](const raster::SpacingOfRow& spacing) {
        const auto ours = RunBlocks(raster::HillshadeKernel({}), mosaic, spacing, 64, 64, 2);
        std::vector<double> d;
        // The warps' edges are left out: five cells on every side.
        for (int r = 5; r < grid.Rows - 5; ++r)
            for (int c = 5; c < grid.Columns - 5; ++c) {
                const float t = theirs.At(r, c);
                if (t != 0.0f) d.push_back(std::abs(ours[grid.IndexOf(r, c)] - t));
            }
        std::sort(d.begin(), d.end());
        return d;
    };
    // Two resamplings (cubic to a 5 m plane, bilinear back) smooth the slopes
    // a little; on hills some 30 cells across that keeps 99 cells in 100
    // within 2 DN (1.15 here). The worst cells lie on the terrace's sharp
    // rim, which the resampling rounds off.
    const std::vector<double> rows = differences(raster::GeographicSpacing(grid.Geo));
    ASSERT_GT(rows.size(), 50000u);
    const double median = rows[rows.size() / 2], p99 = rows[rows.size() * 99 / 100];
    std::printf("each row's metres: median %g, 99th percentile %g, worst %g DN\n", median, p99, rows.back());
    EXPECT_LE(median, 0.5);
    EXPECT_LE(p99, 2.0);
    // Square cells of the north-south size, the latitude's cosine forgotten,
    // are far off: the test tells the rule from its absence.
    const double y = raster::MetresPerDegree(36.0).Y * g.RowStep;
    const std::vector<double> square = differences(raster::PlaneSpacing(y, y));
    const double squareP99 = square[square.size() * 99 / 100];
    std::printf("square cells: median %g, 99th percentile %g DN\n", square[square.size() / 2], squareP99);
    EXPECT_GT(squareP99, 3.0 * p99);
}

}  // namespace
}  // namespace korvale::test
