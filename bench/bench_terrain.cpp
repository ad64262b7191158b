// Only the encoding of a tile set: every picture of a {z}/{x}/{y} folder
// (KORVALE_BENCH_TILES) decoded once, then encoded again with its own codec
// on every core, as a --tiles run encodes them. bench/tiles_bench.sh sets
// the folder and compares the whole run with this.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <vector>

#include <benchmark/benchmark.h>

#include "base/ThreadPool.h"
#include "tiles/ImageCodec.h"

namespace {

using korvale::tiles::Image;
using korvale::tiles::TileFormat;

struct Picture {
    TileFormat Format;
    Image Pixels;
};

std::vector<Picture> Pictures()
{
    std::vector<Picture> pictures;
    const char* root = std::getenv("KORVALE_BENCH_TILES");
    if (root == nullptr) return pictures;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext != ".png" && ext != ".webp") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool png = ext == ".png";
        pictures.push_back({png ? TileFormat::Png : TileFormat::Webp,
                            png ? korvale::tiles::DecodePng(bytes) : korvale::tiles::DecodeWebp(bytes)});
    }
    return pictures;
}

void BM_EncodeOnly(benchmark::State& state)
{
    static const std::vector<Picture> pictures = Pictures();
    if (pictures.empty()) {
        state.SkipWithError("KORVALE_BENCH_TILES names no folder of tiles");
        return;
    }
    for (auto _ : state) {
        std::atomic<std::size_t> bytes{0};
        korvale::base::ForEachParallel(pictures.size(), 0, [&](std::size_t i) {
            bytes += korvale::tiles::EncodeTile(pictures[i].Format, pictures[i].Pixels.View()).size();
        });
        benchmark::DoNotOptimize(bytes.load());
    }
    state.counters["tiles"] = static_cast<double>(pictures.size());
    state.counters["tiles_per_s"] =
        benchmark::Counter(static_cast<double>(pictures.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
