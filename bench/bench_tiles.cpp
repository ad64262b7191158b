// The tiles module's hot paths. Encoding: a Terrarium-coded terrain tile
// (heights smooth at the scale of the pixels, metre-scale roughness in the
// low byte) of 256 and 512 pixels as PNG and as lossless WebP, in tiles per
// second, with the bytes per tile. Containers: 100,000 tiny tiles (every
// tenth a repeat of a sea tile) written in a shuffled order to a PMTiles
// archive and an MBTiles database in the system's temporary directory, in
// tiles per second, with the process's peak resident memory; a folder gets
// 2,000 tiles, each file flushed to disk on its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "tiles/ImageCodec.h"
#include "tiles/TileSink.h"

namespace {

using namespace korvale::tiles;

// Heights in metres over the tile: two scales of hills and a bilinear
// roughness of +-5 m on a 10-pixel lattice, coded as Terrarium.
std::vector<std::uint8_t> TerrainTile(int side)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> rough(-5.0, 5.0);
    const int lattice = side / 10 + 3;
    std::vector<double> knots(static_cast<std::size_t>(lattice * lattice));
    for (double& k : knots) k = rough(random);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 3));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double fx = x / 10.0, fy = y / 10.0;
            const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
            const double ax = fx - ix, ay = fy - iy;
            const auto knot = [&](int i, int j) { return knots[static_cast<std::size_t>(j * lattice + i)]; };
            const double noise = (1 - ax) * (1 - ay) * knot(ix, iy) + ax * (1 - ay) * knot(ix + 1, iy) +
                                 (1 - ax) * ay * knot(ix, iy + 1) + ax * ay * knot(ix + 1, iy + 1);
            const double h = 800 + 600 * std::sin(x / 90.0) * std::cos(y / 70.0) + 40 * std::sin(x / 7.0 + y / 11.0) + noise;
            const auto v = static_cast<std::uint32_t>(std::floor((h + 32768.0) * 256.0));
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * side + x) * 3)];
            p[0] = static_cast<std::uint8_t>(v >> 16);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v);
        }
    }
    return pixels;
}

void BM_Encode(benchmark::State& state, TileFormat format)
{
    const int side = static_cast<int>(state.range(0));
    const std::vector<std::uint8_t> pixels = TerrainTile(side);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string tile = EncodeTile(format, {pixels.data(), side, side, 3, 0});
        bytes = tile.size();
        benchmark::DoNotOptimize(tile.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_tile"] = static_cast<double>(bytes);
    state.counters["of_raw"] = static_cast<double>(bytes) / static_cast<double>(pixels.size());
}
BENCHMARK_CAPTURE(BM_Encode, png, TileFormat::Png)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, webp, TileFormat::Webp)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

double PeakResidentMiB()
{
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
#else
    return 0.0;
#endif
}

// Tiles of z17 over a block of Japan, in a shuffled order.
std::vector<TileId> ShuffledKeys(std::size_t count)
{
    std::vector<TileId> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back({17, 116000 + static_cast<int>(i % 400), 51000 + static_cast<int>(i / 400)});
    std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    return keys;
}

void BM_Container(benchmark::State& state, const char* name, std::size_t count)
{
    TileSetInfo info;
    info.Name = "bench";
    info.Encoding = "terrarium";
    info.MinZoom = info.MaxZoom = info.CenterZoom = 17;
    info.Bounds = {138.0, 34.0, 141.0, 37.0};
    info.CenterLongitude = 139.5;
    info.CenterLatitude = 35.5;
    const std::vector<TileId> keys = ShuffledKeys(count);
    const std::string sea(90, 's');
    const auto path = std::filesystem::temp_directory_path() / ("korvale-bench-" + std::string(name));
    for (auto _ : state) {
        const auto sink = OpenTileSink(path, TileFormat::Webp, info);
        for (std::size_t i = 0; i < keys.size(); ++i)
            sink->Add(keys[i], i % 10 == 0 ? sea : "tile " + std::to_string(i) + std::string(80, 't'));
        sink->Finish();
    }
    std::filesystem::remove_all(path);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
BENCHMARK_CAPTURE(BM_Container, pmtiles, "set.pmtiles", 100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Container, mbtiles, "set.mbtiles", 100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Container, folder, "tiles", 2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
