// Converting a 200 x 200 block (a map sheet around zone 9's origin, grid
// formed the way the loader forms it): 40,000 LatLonToPlane calls against 200
// LatLonRowToPlane calls. Both write the same bits; the row routine computes the
// latitude's terms (meridian arcs, radius of curvature, trigonometry) once.
#include "geo/GeoConv.h"

#include <array>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace korvale::geo;

// Two benchmarks convert one grid into x and y buffers that hold a single row, so their times
// differ only in how the conversion is called. The grid is built before the timed loop, and each
// row overwrites the one before it. Both count points as items, which makes their rates directly
// comparable.
constexpr int Columns = 200;
constexpr int Rows = 200;
constexpr int Zone = 9;

struct Grid {
    std::array<double, Rows> Latitudes{};
    std::array<double, Columns> Longitudes{};
};

Grid SheetAroundZoneNine()
{
    const ZoneRow o = ZoneOrigin(Zone);
    // Half a sheet, 2.5 by 3.75 minutes, is taken off the origin, so index 100 on either axis
    // falls on it: 100 steps of 1.5 seconds make 2.5 minutes.
    const double lowerLeftLatitude = o.OriginLatitude - 2.5 / 60;
    const double lowerLeftLongitude = o.OriginLongitude - 3.75 / 60;
    const double latitudeStep = (5.0 / 60) / Rows;
    const double longitudeStep = static_cast<double>((7.5 / 60) * 0.005L);
    Grid g;
    for (int i = 0; i < Rows; ++i) {
        // Each value comes from its index, not from adding up steps, so rounding errors don't
        // accumulate. The sum is rounded to double once, at the end; plain double arithmetic could
        // change the last bits.
        g.Latitudes[i] = static_cast<double>(i * static_cast<long double>(latitudeStep) + lowerLeftLatitude);
    }
    for (int k = 0; k < Columns; ++k) {
        g.Longitudes[k] = static_cast<double>(k * static_cast<long double>(longitudeStep) + lowerLeftLongitude);
    }
    return g;
}

void BM_BlockPerPoint(benchmark::State& state)
{
    const Grid g = SheetAroundZoneNine();
    std::vector<double> x(Columns), y(Columns);
    for (auto _ : state) {
        for (int i = 0; i < Rows; ++i) {
            for (int k = 0; k < Columns; ++k) LatLonToPlane(g.Latitudes[i], g.Longitudes[k], x[k], y[k], Zone);
            // Marks the row's results as used, so the compiler can't drop stores that the next row
            // overwrites.
            benchmark::DoNotOptimize(x.data());
            benchmark::DoNotOptimize(y.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}
BENCHMARK(BM_BlockPerPoint)->Unit(benchmark::kMicrosecond);

void BM_BlockByRows(benchmark::State& state)
{
    const Grid g = SheetAroundZoneNine();
    std::vector<double> x(Columns), y(Columns);
    for (auto _ : state) {
        for (int i = 0; i < Rows; ++i) {
            LatLonRowToPlane(g.Latitudes[i], g.Longitudes.data(), Columns, x.data(), y.data(), Zone);
            benchmark::DoNotOptimize(x.data());
            benchmark::DoNotOptimize(y.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}
BENCHMARK(BM_BlockByRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
