// The CS relief map against an independent NumPy evaluation of the recipe
// (cs_reference.py beside this file, run with Debian's python3), on a
// landscape with a coast, holes and a flat terrace, in cell units and in
// metres, through the pipeline in blocks smaller than the Gaussian's reach.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
#include "raster/CsRelief.h"
#include "raster/Pipeline.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

// Debian's python3 with python3-numpy; the one on PATH may lack NumPy.
std::filesystem::path Python()
{
    if (const char* own = std::getenv("KORVALE_NUMPY_PYTHON")) return own;
    return "/usr/bin/python3";
}

std::vector<std::uint8_t> NumpyCs(const TempDir& dir, const dem::DemGrid& grid, double x, double y,
                                  const raster::CsParams& p)
{
    std::string raw(grid.Heights.size() * sizeof(float), '\0');
    std::memcpy(raw.data(), grid.Heights.data(), raw.size());
    WriteFileBytes(dir / "heights.raw", raw);
    const auto script = SourceDir() / "tests" / "raster" / "cs_reference.py";
    const RunResult run = RunProgram(Python().string(),
                                     {script.string(), "heights.raw", std::to_string(grid.Columns),
                                      std::to_string(grid.Rows), Number(x), Number(y), p.Metric ? "1" : "0",
                                      Number(p.HeightLow), Number(p.HeightHigh), Number(p.SlopeLow),
                                      Number(p.SlopeHigh), Number(p.CurvatureLow), Number(p.CurvatureHigh), "cs.raw"},
                                     dir.Path());
    if (run.Status != 0) throw std::runtime_error("cs_reference.py failed: " + run.Err);
    const std::string bytes = ReadFileBytes(dir / "cs.raw");
    return {bytes.begin(), bytes.end()};
}

TEST(CsPeerTest, TheMapAgreesWithNumpyWithinOneLevelPerChannel)
{
    LandscapeOptions o;
    o.Columns = 230;
    o.Rows = 170;
    o.Seed = 5;
    o.Geo = {0.0, 10.0, 0.0, 10.0};
    const dem::DemGrid grid = Landscape(o);
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    raster::CsParams metric;
    metric.Metric = true;
    metric.SlopeHigh = 1.0;
    metric.CurvatureLow = -0.002;
    metric.CurvatureHigh = 0.002;
    const struct {
        const char* Name;
        raster::CsParams Params;
    } cases[] = {{"cell units", {}}, {"metres", metric}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TempDir dir;
        const auto theirs = NumpyCs(dir, grid, 10.0, 10.0, c.Params);
        const auto ours = RunBlocks(raster::CsKernel(c.Params), mosaic, raster::PlaneSpacing(10.0, 10.0), 50, 40, 3);
        ASSERT_EQ(ours.size(), theirs.size());
        std::size_t off = 0, worst = 0, transparent = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const std::size_t d = ours[i] > theirs[i] ? ours[i] - theirs[i] : theirs[i] - ours[i];
            worst = std::max(worst, d);
            off += d != 0;
            transparent += i % 4 == 3 && ours[i] == 0;
        }
        std::printf("%s: %zu of %zu channels differ, worst by %zu\n", c.Name, off, ours.size(), worst);
        // Truncation to 8 bits turns a last-digit difference of the two
        // evaluations (the Gaussian's sums run in another order here) into a
        // level now and then.
        EXPECT_LE(worst, 1u);
        EXPECT_LE(off, ours.size() / 1000);
        EXPECT_GT(transparent, 1000u);  // the coast and holes are there, and stay without a value
    }
}

}  // namespace
}  // namespace korvale::test
