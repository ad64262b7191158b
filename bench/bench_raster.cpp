// The raster engine's hot paths on a 4500 x 1500 grid of 0.4" cells at
// 35 N (a GSI 10 m mosaic of four by two tiles, 6.75 M cells, with a coast
// and holes): each kernel straight on the grid on one thread, the pipeline
// on 1, 2, 4, ... threads, the sampler filling 256-pixel tiles at zoom 15,
// halving into the level below and Terrarium encoding.
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/ThreadPool.h"
#include "raster/HeightCodec.h"
#include "raster/Pipeline.h"
#include "raster/Pyramid.h"
#include "raster/Sampler.h"
#include "raster/WebMercator.h"

namespace {

using namespace korvale;

constexpr int Columns = 4500, Rows = 1500;
// The 4500 columns run east from 138.0 to 138.5 degrees, and the 1500 rows run south from 35.5 to
// about 35.33.
const dem::GeoTransform Geo{138.0, 1.0 / 9000.0, 35.5, 1.0 / 9000.0};

// Hills and valleys on a tilted plain, sea in one corner, a few holes.
const dem::DemGrid& Grid()
{
    // Built on the first call and shared from then on. Callers ask for it before their timed
    // loops, so making the heights is not measured.
    static const dem::DemGrid grid = [] {
        dem::DemGrid g;
        g.Columns = Columns;
        g.Rows = Rows;
        g.Geo = Geo;
        g.Heights.resize(g.CellCount());
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c) {
                const double x = c, y = r;
                double h = 200.0 + 0.05 * x + 150.0 * std::sin(x / 47.0) * std::cos(y / 61.0) +
                           60.0 * std::sin((x + 2 * y) / 13.0) + 8.0 * std::cos((3 * x - y) / 5.0);
                // NoData fills the triangle where row plus column is below 500 and a disc of 40
                // cells around column 3000, row 700.
                if (x + y < 500.0 || std::hypot(x - 3000.0, y - 700.0) < 40.0) h = dem::NoData;
                g.Heights[g.IndexOf(r, c)] = static_cast<float>(h);
            }
        return g;
    }();
    return grid;
}

// The grid padded by a NoData halo, as one window.
struct WholeWindow {
    std::vector<float> Cells;
    std::vector<raster::RowSpacing> Spacing;
    raster::HeightWindow In;

    explicit WholeWindow(int halo)
    {
        const dem::DemGrid& g = Grid();
        const int stride = Columns + 2 * halo;
        // Filling everything with NoData first leaves the halo so once the rows are copied inside
        // it; a halo of 1 gives 4502 x 1502 cells.
        Cells.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(Rows + 2 * halo), dem::NoData);
        for (int r = 0; r < Rows; ++r)
            std::copy_n(g.Heights.data() + g.IndexOf(r, 0), Columns,
                        Cells.data() + static_cast<std::size_t>(r + halo) * static_cast<std::size_t>(stride) + halo);
        const raster::SpacingOfRow spacing = raster::GeographicSpacing(Geo);
        // Entry 0 belongs to row -halo, so grid row r finds its spacing at index r + halo.
        for (int r = -halo; r < Rows + halo; ++r) Spacing.push_back(spacing(r));
        // The window points into Cells and Spacing, so it is set only once both have stopped
        // growing, and a copy of this struct would still point at the original's memory. Heights
        // starts at the halo's corner, not at the first grid cell.
        In.Heights = Cells.data();
        In.Stride = stride;
        In.Columns = Columns;
        In.Rows = Rows;
        In.Halo = halo;
        In.Spacing = Spacing.data();
        In.Edges = {true, true, true, true};
    }
};

// The window, with the halo the kernel asks for, and the output are made once, so the timed loop
// holds only the kernel's work.
void RunKernel(benchmark::State& state, const raster::BlockKernel& kernel)
{
    const WholeWindow window(kernel.Halo);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(Columns) * Rows * static_cast<std::size_t>(kernel.BytesPerCell));
    for (auto _ : state) {
        kernel.Run(window.In, out.data(), static_cast<std::ptrdiff_t>(Columns) * kernel.BytesPerCell);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are cells. The 64-bit iteration count comes first, which keeps the product from
    // overflowing an int at 319 iterations.
    state.SetItemsProcessed(state.iterations() * Columns * Rows);
}

void BM_Hillshade(benchmark::State& s) { RunKernel(s, raster::HillshadeKernel({})); }
void BM_MultiHillshade(benchmark::State& s) { RunKernel(s, raster::MultiHillshadeKernel({})); }
void BM_Slope(benchmark::State& s) { RunKernel(s, raster::SlopeByteKernel()); }
void BM_CsRelief(benchmark::State& s) { RunKernel(s, raster::CsKernel({})); }
void BM_Openness(benchmark::State& s) { RunKernel(s, raster::OpennessKernel({})); }
BENCHMARK(BM_Hillshade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiHillshade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Slope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsRelief)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Openness)->Unit(benchmark::kMillisecond);

raster::Executor Threads(int n)
{
    // n is taken by value because the returned executor outlives this call. Each use builds a pool
    // and destroys it at the end of the statement, so that cost is part of the pipeline's time.
    return [n](std::size_t jobs, const std::function<void(std::size_t)>& job) {
        korvale::base::ThreadPool(n).Run(jobs, [&](std::size_t i, std::size_t) { job(i); });
    };
}

// The whole pipeline: windows filled from the grid, 256 x 256 blocks, the
// sink copying each block into place in order.
void RunPipeline(benchmark::State& state, const raster::BlockKernel& kernel)
{
    const dem::DemGrid& g = Grid();
    const raster::GridMosaic mosaic(Geo, Columns, Rows, {{&g, 0, 0}});
    const int threads = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(Columns) * Rows * static_cast<std::size_t>(kernel.BytesPerCell));
    raster::Pipeline p;
    p.Columns = Columns;
    p.Rows = Rows;
    p.Blocks = raster::RowMajorBlocks(Columns, Rows, 256, 256);
    p.Source = mosaic.Source();
    p.Spacing = raster::GeographicSpacing(Geo);
    p.Kernel = kernel;
    p.Workers = threads;
    p.Run = Threads(threads);
    p.Sink = [&](const raster::BlockOut& o) {
        // A block without cells is skipped, and its place in the output keeps its former bytes.
        if (!o.Cells) return;
        // Each row copies a full stride, so block rows must be packed without padding, or a copy
        // would run into the next block's columns. At one byte a cell, a block at row 256, column
        // 512 starts at byte 256 * 4500 + 512 = 1152512.
        for (int r = 0; r < o.Block.Rows; ++r)
            std::copy_n(o.Cells + r * o.Stride, o.Stride,
                        out.data() + (static_cast<std::size_t>(o.Block.Row + r) * Columns + o.Block.Column) *
                                         kernel.BytesPerCell);
    };
    for (auto _ : state) raster::RunPipeline(p);
    state.SetItemsProcessed(state.iterations() * Columns * Rows);
}

void BM_PipelineHillshade(benchmark::State& s) { RunPipeline(s, raster::HillshadeKernel({})); }
void BM_PipelineCsRelief(benchmark::State& s) { RunPipeline(s, raster::CsKernel({})); }
void BM_PipelineOpenness(benchmark::State& s) { RunPipeline(s, raster::OpennessKernel({})); }
void ThreadCounts(benchmark::internal::Benchmark* b)
{
    const int most = static_cast<int>(korvale::base::ThreadCount(0));
    // Doubling stops below the maximum, which is then added on its own and so appears once: 12
    // gives 1, 2, 4, 8, 12, and 8 gives 1, 2, 4, 8.
    for (int n = 1; n < most; n *= 2) b->Arg(n);
    b->Arg(most);
    // Wall time is needed because the main thread's CPU time leaves out the work done by the pool.
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PipelineHillshade)->Apply(ThreadCounts);
BENCHMARK(BM_PipelineCsRelief)->Apply(ThreadCounts);
BENCHMARK(BM_PipelineOpenness)->Apply(ThreadCounts);

// Tiles of zoom 15 (pixels about 3.9 m, so 2.6 pixels a cell each way) over
// the middle of the grid, one after another on one thread.
void BM_SampleTiles(benchmark::State& state)
{
    const dem::DemGrid& g = Grid();
    const raster::GridMosaic mosaic(Geo, Columns, Rows, {{&g, 0, 0}});
    const raster::SampledLattice lattice{Geo, Columns, Rows, mosaic.Source()};
    const int zoom = 15, size = 256;
    // A tile size of 1 turns the pixel coordinate into a tile number: longitude 138.1 at zoom 15
    // gives 28954.
    const int x0 = static_cast<int>(raster::PixelXOfLongitude(Geo.West + 0.1, zoom, 1));
    const int y0 = static_cast<int>(raster::PixelYOfLatitude(Geo.North - 0.05, zoom, 1));
    std::vector<float> out(size * size);
    int i = 0;
    for (auto _ : state) {
        // Steps through 16 tiles across and 8 down, then starts again after 128; i = 17 is one
        // right and one down. The patch lies inside the grid, clear of the sea and the hole, so
        // the tiles sample real heights.
        const int x = x0 + i % 16, y = y0 + i / 16 % 8;
        ++i;
        raster::SampleMercator(lattice, zoom, size, {x * size, y * size, size, size}, out.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_SampleTiles)->Unit(benchmark::kMicrosecond);

void BM_HalveByMean(benchmark::State& state)
{
    const dem::DemGrid& g = Grid();
    std::vector<float> half(static_cast<std::size_t>(raster::HalfSide(Columns)) * raster::HalfSide(Rows));
    for (auto _ : state) {
        raster::HalveByMean(g.Heights.data(), Columns, Rows, Columns, half.data(), raster::HalfSide(Columns));
        benchmark::DoNotOptimize(half.data());
    }
    // The rate counts source cells, not the halved ones written.
    state.SetItemsProcessed(state.iterations() * Columns * Rows);
}
BENCHMARK(BM_HalveByMean)->Unit(benchmark::kMillisecond);

void BM_EncodeTerrarium(benchmark::State& state)
{
    const dem::DemGrid& g = Grid();
    std::vector<std::uint8_t> rgba(g.CellCount() * 4);
    for (auto _ : state) {
        raster::EncodeRgba(raster::HeightEncoding::Terrarium, g.Heights, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * Columns * Rows);
}
BENCHMARK(BM_EncodeTerrarium)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
