// The XML DEM reader's two hot paths. Parsing: a 10 m tile, 1125 x 750
// points, read from memory into a grid (the metadata, the tuple list, the
// grid allocated and filled), in points per second. Archives: a zip of 100
// 5 m tiles as GSI packs them, listed and every tile read, on one thread and
// on a pool of all cores, against `unzip -p ARCHIVE > /dev/null` (one core,
// inflating only) on the same file.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "dem/XmlDem.h"
#include "demgen/DemTile.h"

namespace {

using namespace korvale;

// A coastal 10 m tile: a start point and a short list, as real ones have.
const std::string& TenMetreTile()
{
    static const std::string xml = [] {
        demgen::TileOptions o;
        o.Product = dem::DemProduct::Dem10B;
        o.Code = "523874";
        o.Seed = 29;
        o.SeaPartsPerMillion = 150000;
        return demgen::TileXml(o);
    }();
    return xml;
}

// All 100 5 m tiles of one second-level mesh, written once per run.
const std::filesystem::path& HundredTileZip()
{
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "korvale-bench-FG-GML-5339-45-DEM5A.zip";
        demgen::TileOptions o;
        o.Product = dem::DemProduct::Dem5A;
        o.Seed = 29;
        o.SeaPartsPerMillion = 0;
        std::vector<demgen::ZipEntry> entries;
        for (const std::string& code : demgen::TileCodesIn(o.Product, "533945")) {
            o.Code = code;
            entries.push_back({demgen::TileFileName(o), demgen::TileXml(o)});
        }
        demgen::WriteZip(file.string(), entries, o.Date);
        return file;
    }();
    return path;
}

void BM_Parse10mTile(benchmark::State& state)
{
    const std::string& xml = TenMetreTile();
    std::size_t cells = 0;
    for (auto _ : state) {
        const dem::DemGrid grid = dem::ReadDemXml(xml, "FG-GML-5238-74-DEM10B-20161001.xml");
        cells = grid.CellCount();
        benchmark::DoNotOptimize(grid.Heights.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_Parse10mTile)->Unit(benchmark::kMillisecond);

// The listing and every tile, on `threads` threads taking tiles in turn.
void ReadArchive(int threads)
{
    const dem::DemArchive archive(HundredTileZip());
    const dem::DemListing listing = archive.List();
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < listing.Tiles.size(); i = next++) {
            const dem::DemGrid grid = archive.Read(listing.Tiles[i].Path);
            benchmark::DoNotOptimize(grid.Heights.data());
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

void BM_Zip100OneCore(benchmark::State& state)
{
    HundredTileZip();
    for (auto _ : state) ReadArchive(1);
    state.SetItemsProcessed(state.iterations() * 100 * 225 * 150);
}
BENCHMARK(BM_Zip100OneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zip100AllCores(benchmark::State& state)
{
    HundredTileZip();
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (auto _ : state) ReadArchive(cores);
    state.SetItemsProcessed(state.iterations() * 100 * 225 * 150);
    state.counters["threads"] = cores;
}
BENCHMARK(BM_Zip100AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zip100UnzipToDevNull(benchmark::State& state)
{
    const std::string command = "unzip -p '" + HundredTileZip().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip -p failed");
            break;
        }
    }
}
BENCHMARK(BM_Zip100UnzipToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
