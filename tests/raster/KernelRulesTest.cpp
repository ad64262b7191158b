// What every kernel owes its neighbours: a cell without a value never enters
// a neighbour's result as a height, and a lattice cut into grids and blocks
// gives the same map as the lattice whole.
#include <cmath>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "raster/Pipeline.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

struct NamedKernel {
    const char* Name;
    raster::BlockKernel Kernel;
};

std::vector<NamedKernel> AllKernels()
{
    raster::CsParams metric;
    metric.Metric = true;
    metric.CurvatureLow = -0.002;
    metric.CurvatureHigh = 0.002;
    return {{"hillshade", raster::HillshadeKernel({})},
            {"multidirectional hillshade", raster::MultiHillshadeKernel({})},
            {"slope in degrees", raster::SlopeDegreesKernel()},
            {"slope in whole degrees", raster::SlopeByteKernel()},
            {"CS relief", raster::CsKernel({})},
            {"CS relief in metres", raster::CsKernel(metric)},
            {"openness", raster::OpennessKernel({})},
            {"heights", raster::HeightsKernel()}};
}

// A 0.4" lattice at 35 N: cells 10.1 m east-west, 12.3 m north-south.
const dem::GeoTransform Geographic{137.0, 1.0 / 9000.0, 35.5, 1.0 / 9000.0};

// The kernel over a whole grid, its cells without a value holding `fill`
// and the window told that fill means no value.
std::vector<std::uint8_t> RunWithFill(const raster::BlockKernel& kernel, const dem::DemGrid& grid, float fill,
                                      float noData)
{
    const int halo = kernel.Halo, stride = grid.Columns + 2 * halo;
    std::vector<float> window(static_cast<std::size_t>(stride) * static_cast<std::size_t>(grid.Rows + 2 * halo), fill);
    for (int r = 0; r < grid.Rows; ++r)
        for (int c = 0; c < grid.Columns; ++c) {
            const float h = grid.Heights[grid.IndexOf(r, c)];
            window[static_cast<std::size_t>((r + halo) * stride + c + halo)] = h == dem::NoData ? fill : h;
        }
    const raster::SpacingOfRow spacing = raster::GeographicSpacing(Geographic);
    std::vector<raster::RowSpacing> rows;
    for (int r = -halo; r < grid.Rows + halo; ++r) rows.push_back(spacing(r));
    raster::HeightWindow in;
    in.Heights = window.data();
    in.Stride = stride;
    in.Columns = grid.Columns;
    in.Rows = grid.Rows;
    in.Halo = halo;
    in.Spacing = rows.data();
    in.Edges = {true, true, true, true};
    in.NoData = noData;
    const std::ptrdiff_t outStride = static_cast<std::ptrdiff_t>(grid.Columns) * kernel.BytesPerCell;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outStride) * static_cast<std::size_t>(grid.Rows));
    kernel.Run(in, out.data(), outStride);
    return out;
}

TEST(KernelRulesTest, ACellWithoutAValueNeverEntersAsAHeight)
{
    LandscapeOptions o;
    o.Columns = 90;
    o.Rows = 70;
    o.Seed = 21;
    o.Geo = Geographic;
    const dem::DemGrid grid = Landscape(o);
    for (const NamedKernel& k : AllKernels()) {
        if (std::string(k.Name) == "heights") continue;  // copies, computes nothing
        SCOPED_TRACE(k.Name);
        const auto asUsual = RunWithFill(k.Kernel, grid, dem::NoData, dem::NoData);
        // 10000 m in every cell without a value, and the window told so: a
        // kernel that read one as a height would see cliffs beside every hole.
        EXPECT_EQ(asUsual, RunWithFill(k.Kernel, grid, 10000.0f, 10000.0f));
        // NaN where there is no value.
        EXPECT_EQ(asUsual, RunWithFill(k.Kernel, grid, std::numeric_limits<float>::quiet_NaN(), dem::NoData));
    }
}

// A 2 x 2 mosaic of unequal grids, cut again into blocks that fit neither,
// on four threads: the same bytes as the merged grid in one block.
TEST(KernelRulesTest, AMosaicInBlocksGivesTheMapOfTheMergedGrid)
{
    LandscapeOptions o;
    o.Columns = 170;
    o.Rows = 130;
    o.Seed = 9;
    o.Geo = Geographic;
    const dem::DemGrid merged = Landscape(o);
    const int cutColumn = 83, cutRow = 61;
    std::vector<dem::DemGrid> parts;
    std::vector<raster::PlacedGrid> placed;
    parts.reserve(4);
    for (const auto& [row, rows] : {std::pair{0, cutRow}, std::pair{cutRow, o.Rows - cutRow}})
        for (const auto& [column, columns] : {std::pair{0, cutColumn}, std::pair{cutColumn, o.Columns - cutColumn}}) {
            dem::DemGrid part;
            part.Columns = columns;
            part.Rows = rows;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) part.Heights.push_back(merged.Heights[merged.IndexOf(row + r, column + c)]);
            parts.push_back(std::move(part));
            placed.push_back({&parts.back(), row, column});
        }
    const raster::GridMosaic mosaic(Geographic, o.Columns, o.Rows, placed);
    const raster::SpacingOfRow spacing = raster::GeographicSpacing(Geographic);
    for (const NamedKernel& k : AllKernels()) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(RunBlocks(k.Kernel, mosaic, spacing, 37, 29, 4), RunWhole(k.Kernel, merged, spacing));
    }
}

// A lattice one cell across: gdaldem gives it nothing; here every cell with
// a value gets one, the cells beyond the lattice taken as having none.
TEST(KernelRulesTest, ALatticeOneCellAcrossStillGetsAMap)
{
    for (const auto& [columns, rows] : {std::pair{40, 1}, std::pair{1, 40}, std::pair{1, 1}}) {
        dem::DemGrid g;
        g.Columns = columns;
        g.Rows = rows;
        for (int i = 0; i < columns * rows; ++i) g.Heights.push_back(100.0f + 3.0f * static_cast<float>(i % 7));
        const auto shade = RunWhole(raster::HillshadeKernel({}), g, raster::PlaneSpacing(10.0, 10.0));
        for (const std::uint8_t v : shade) EXPECT_NE(v, 0);
        const auto cs = RunWhole(raster::CsKernel({}), g, raster::PlaneSpacing(10.0, 10.0));
        for (std::size_t i = 3; i < cs.size(); i += 4) EXPECT_EQ(cs[i], 255);
    }
}

}  // namespace
}  // namespace korvale::test
