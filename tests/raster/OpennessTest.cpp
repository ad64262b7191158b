// Openness against a plain evaluation of its definition on a small grid
// with a hole and edges: every azimuth, every cell up to the radius, one
// elevation angle after another.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "raster/Openness.h"
#include "raster/Pipeline.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

struct Plain {
    double Positive = 90.0, Negative = 90.0;
    bool Has = false;
};

// The definition, written out: for each azimuth the largest and smallest
// elevation angle to the cells within the radius that have a value.
Plain PlainOpenness(const dem::DemGrid& g, int row, int column, int radius, double x, double y)
{
    Plain o;
    const float z = g.Heights[g.IndexOf(row, column)];
    if (z == dem::NoData) return o;
    o.Has = true;
    const int steps[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    double positive = 0.0, negative = 0.0;
    int azimuths = 0;
    for (const auto& s : steps) {
        double highest = -1e9, lowest = 1e9;
        for (int k = 1; k <= radius; ++k) {
            const int r = row + k * s[0], c = column + k * s[1];
            if (r < 0 || r >= g.Rows || c < 0 || c >= g.Columns) break;
            const float v = g.Heights[g.IndexOf(r, c)];
            if (v == dem::NoData) continue;
            const double distance = std::hypot(k * s[1] * x, k * s[0] * y);
            const double angle = std::atan((v - z) / distance) * 180.0 / std::numbers::pi;
            highest = std::max(highest, angle);
            lowest = std::min(lowest, angle);
        }
        if (highest < -1e8) continue;
        positive += 90.0 - highest;
        negative += 90.0 + lowest;
        ++azimuths;
    }
    if (azimuths) {
        o.Positive = positive / azimuths;
        o.Negative = negative / azimuths;
    }
    return o;
}

TEST(OpennessTest, OpennessIsTheMeanOverAzimuthsOfTheLargestAngles)
{
    LandscapeOptions options;
    options.Columns = 61;
    options.Rows = 47;
    options.Seed = 3;
    const dem::DemGrid grid = Landscape(options);
    const double x = 8.0, y = 12.0;  // cells longer north-south, as on a geographic grid
    const raster::OpennessParams params{6, 30.0};

    // Positive and negative openness as floats, over the whole grid.
    std::vector<float> positive(grid.CellCount()), negative(grid.CellCount());
    const int halo = params.Radius;
    std::vector<float> window(static_cast<std::size_t>((grid.Columns + 2 * halo) * (grid.Rows + 2 * halo)), dem::NoData);
    for (int r = 0; r < grid.Rows; ++r)
        for (int c = 0; c < grid.Columns; ++c)
            window[static_cast<std::size_t>((r + halo) * (grid.Columns + 2 * halo) + c + halo)] =
                grid.Heights[grid.IndexOf(r, c)];
    const std::vector<raster::RowSpacing> spacing(static_cast<std::size_t>(grid.Rows + 2 * halo), {x, y});
    raster::HeightWindow in;
    in.Heights = window.data();
    in.Stride = grid.Columns + 2 * halo;
    in.Columns = grid.Columns;
    in.Rows = grid.Rows;
    in.Halo = halo;
    in.Spacing = spacing.data();
    raster::OpennessDegrees(in, params, positive.data(), negative.data(), grid.Columns);

    // The byte image, through the pipeline in small blocks.
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    const auto image = RunBlocks(raster::OpennessKernel(params), mosaic, raster::PlaneSpacing(x, y), 16, 10, 3);

    std::size_t holes = 0;
    for (int r = 0; r < grid.Rows; ++r)
        for (int c = 0; c < grid.Columns; ++c) {
            const std::size_t i = grid.IndexOf(r, c);
            const Plain p = PlainOpenness(grid, r, c, params.Radius, x, y);
            if (!p.Has) {
                ++holes;
                EXPECT_EQ(positive[i], dem::NoData);
                EXPECT_EQ(image[i], 0);
                continue;
            }
            EXPECT_NEAR(positive[i], p.Positive, 1e-4) << r << ", " << c;
            EXPECT_NEAR(negative[i], p.Negative, 1e-4) << r << ", " << c;
            const double v = 128.0 + 127.0 * (p.Positive - p.Negative) / 2.0 / params.Range;
            EXPECT_NEAR(image[i], std::clamp(std::floor(v + 0.5), 1.0, 255.0), 0.5 + 1e-6) << r << ", " << c;
        }
    EXPECT_GT(holes, 100u);
}

// A plane is open 90 degrees both ways, whatever its tilt; a lone peak is
// more open above than below, a pit the other way round.
TEST(OpennessTest, PlanesPeaksAndPits)
{
    const int size = 21, halo = 10;
    auto openness = [&](auto height) {
        std::vector<float> window(static_cast<std::size_t>((size + 2 * halo) * (size + 2 * halo)));
        for (int r = 0; r < size + 2 * halo; ++r)
            for (int c = 0; c < size + 2 * halo; ++c)
                window[static_cast<std::size_t>(r * (size + 2 * halo) + c)] = static_cast<float>(height(r - halo, c - halo));
        const std::vector<raster::RowSpacing> spacing(static_cast<std::size_t>(size + 2 * halo), {10.0, 10.0});
        raster::HeightWindow in;
        in.Heights = window.data();
        in.Stride = size + 2 * halo;
        in.Columns = in.Rows = size;
        in.Halo = halo;
        in.Spacing = spacing.data();
        std::vector<float> p(static_cast<std::size_t>(size * size)), n(p.size());
        raster::OpennessDegrees(in, {}, p.data(), n.data(), size);
        const std::size_t centre = static_cast<std::size_t>(size / 2 * size + size / 2);
        return std::pair{p[centre], n[centre]};
    };
    const auto [planeP, planeN] = openness([](int r, int c) { return 100.0 + 3.0 * r - 2.0 * c; });
    EXPECT_NEAR(planeP, 90.0, 1e-4);
    EXPECT_NEAR(planeN, 90.0, 1e-4);
    const auto [peakP, peakN] = openness([](int r, int c) { return r == 10 && c == 10 ? 150.0 : 100.0; });
    // From a 50 m peak on 10 m cells: the highest angle along an azimuth is
    // to its farthest cell (100 m, or 141 m on a diagonal), the lowest to its
    // nearest (10 m, 14.1 m).
    const double degrees = 180.0 / std::numbers::pi;
    EXPECT_NEAR(peakP, 90.0 + (std::atan(0.5) + std::atan(50.0 / std::hypot(100.0, 100.0))) / 2 * degrees, 1e-4);
    EXPECT_NEAR(peakN, 90.0 - (std::atan(5.0) + std::atan(50.0 / std::hypot(10.0, 10.0))) / 2 * degrees, 1e-4);
    const auto [pitP, pitN] = openness([](int r, int c) { return r == 10 && c == 10 ? 50.0 : 100.0; });
    EXPECT_LT(pitP, 90.0);
    EXPECT_GT(pitN, 90.0);
}

}  // namespace
}  // namespace korvale::test
