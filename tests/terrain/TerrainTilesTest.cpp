// The terrain module's own rules, on grids made in memory: the cache of
// grids may be smaller than one grid and the tiles stay the same (grids are
// read again instead of held), and a grid that cannot be read is left out and
// named while the others make the set.
#include <atomic>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dem/Survey.h"
#include "rasterfixture/RasterFixture.h"
#include "support/TestSupport.h"
#include "terrain/TerrainTiles.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t Step = dem::TicksPerArcSecond / 5;  // 0.2", a 5 m grid

// A 5 m landscape cut into a 3 x 2 mosaic of grids on one lattice, each read
// by a loader that counts its reads.
std::vector<terrain::GridInput> Mosaic(std::atomic<int>& reads, int failing = -1)
{
    LandscapeOptions o;
    o.Columns = 3 * 120;
    o.Rows = 2 * 90;
    o.Seed = 41;
    o.CellMetres = 5.0;
    const std::int64_t west = 139 * dem::TicksPerDegree + 30 * 60 * dem::TicksPerArcSecond;
    const std::int64_t north = 35 * dem::TicksPerDegree + 40 * 60 * dem::TicksPerArcSecond;
    o.Geo = {static_cast<double>(west) / dem::TicksPerDegree, 0.2 / 3600, static_cast<double>(north) / dem::TicksPerDegree, 0.2 / 3600};
    const auto whole = std::make_shared<dem::DemGrid>(Landscape(o));
    std::vector<terrain::GridInput> grids;
    for (int gy = 0; gy < 2; ++gy)
        for (int gx = 0; gx < 3; ++gx) {
            terrain::GridInput g;
            const int index = gy * 3 + gx;
            g.Name = "grid " + std::to_string(index);
            g.Rank = dem::ProductRank(dem::DemProduct::Dem5A);
            g.Columns = 120;
            g.Rows = 90;
            g.Ticks = {true, west + gx * 120 * Step, north - gy * 90 * Step, Step, Step};
            g.Geo = {static_cast<double>(g.Ticks.West) / dem::TicksPerDegree, 0.2 / 3600,
                     static_cast<double>(g.Ticks.North) / dem::TicksPerDegree, 0.2 / 3600};
            g.Load = [whole, gx, gy, index, failing, &reads] {
                ++reads;
                if (index == failing) throw std::runtime_error("its height list is broken");
                std::vector<float> cells;
                for (int r = 0; r < 90; ++r)
                    for (int c = 0; c < 120; ++c) cells.push_back(whole->Heights[whole->IndexOf(gy * 90 + r, gx * 120 + c)]);
                return cells;
            };
            grids.push_back(std::move(g));
        }
    return grids;
}

std::map<std::string, std::string> Write(const fs::path& out, std::vector<terrain::GridInput> grids, std::size_t cacheBytes,
                                         const std::shared_ptr<terrain::GridFailures>& failures)
{
    const auto layers = terrain::LayersOfGrids(std::move(grids), cacheBytes, {}, failures);
    terrain::TerrainSettings settings;
    settings.TileSize = 256;
    settings.Format = tiles::TileFormat::Png;
    settings.MinZoom = 12;
    settings.Workers = 4;
    settings.Run = ThreadExecutor(4);
    settings.Info.Name = "test";
    const terrain::TerrainReport report = terrain::WriteTerrainTiles(layers, settings, out);
    EXPECT_EQ(report.MaxZoom, 15);  // a 5 m grid's natural zoom at 256 pixels
    std::map<std::string, std::string> tiles;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            tiles[fs::relative(entry.path(), out).generic_string()] = ReadFileBytes(entry.path());
    return tiles;
}

TEST(TerrainTiles, ACacheSmallerThanAGridGivesTheSameTiles)
{
    const TempDir dir;
    std::atomic<int> roomyReads{0}, tightReads{0};
    const auto failures = std::make_shared<terrain::GridFailures>();
    const auto roomy = Write(dir / "roomy", Mosaic(roomyReads), std::size_t{64} << 20, failures);
    const auto tight = Write(dir / "tight", Mosaic(tightReads), 1, failures);
    EXPECT_GT(roomy.size(), 10u);
    EXPECT_TRUE(roomy == tight);
    EXPECT_EQ(roomyReads.load(), 6);  // each grid read once
    EXPECT_GT(tightReads.load(), 6);  // read again once dropped
    EXPECT_TRUE(failures->Lines().empty());
}

TEST(TerrainTiles, AGridThatCannotBeReadIsLeftOutAndNamed)
{
    const TempDir dir;
    std::atomic<int> reads{0};
    const auto failures = std::make_shared<terrain::GridFailures>();
    const auto all = Write(dir / "all", Mosaic(reads), std::size_t{64} << 20, failures);
    const auto without = Write(dir / "without", Mosaic(reads, 4), std::size_t{64} << 20, failures);
    EXPECT_EQ(failures->Lines(), (std::vector<std::string>{"grid 4: its height list is broken"}));
    EXPECT_FALSE(without.empty());
    EXPECT_NE(without, all);
}

}  // namespace
}  // namespace korvale::test
