#include "raster/Sampler.h"

#include <algorithm>
#include <cmath>

#include "raster/WebMercator.h"

namespace korvale::raster {

namespace {

inline bool HasValue(float v) noexcept { return v == v && v != dem::NoData; }

// Where a pixel centre falls along one axis of the lattice: the nearer of the
// two cells whose centres bracket it, the weight of the farther one, and
// whether the centre lies inside the lattice's extent at all.
struct Axis {
    int Cell = 0;
    double Fraction = 0.0;
    bool Inside = false;
};

inline Axis AxisOf(double cells, int count) noexcept
{
    Axis a;
    a.Inside = cells >= 0.0 && cells < count;
    const double centred = cells - 0.5;
    const double first = std::floor(centred);
    a.Cell = static_cast<int>(first);
    a.Fraction = centred - first;
    return a;
}

}  // namespace

bool SampleMercator(const SampledLattice& lattice, int zoom, int tileSize, const BlockRect& pixels, float* out,
                    std::ptrdiff_t stride)
{
    std::vector<Axis> columns(static_cast<std::size_t>(std::max(pixels.Columns, 0)));
    std::vector<Axis> rows(static_cast<std::size_t>(std::max(pixels.Rows, 0)));
    for (int c = 0; c < pixels.Columns; ++c) {
        const double longitude = LongitudeOfPixelX(pixels.Column + c + 0.5, zoom, tileSize);
        columns[static_cast<std::size_t>(c)] =
            AxisOf((longitude - lattice.Geo.West) / lattice.Geo.ColumnStep, lattice.Columns);
    }
    for (int r = 0; r < pixels.Rows; ++r) {
        const double latitude = LatitudeOfPixelY(pixels.Row + r + 0.5, zoom, tileSize);
        rows[static_cast<std::size_t>(r)] = AxisOf((lattice.Geo.North - latitude) / lattice.Geo.RowStep, lattice.Rows);
    }

    // The cells the inside pixels need, within the lattice.
    int left = lattice.Columns, right = -1, top = lattice.Rows, bottom = -1;
    for (const Axis& a : columns)
        if (a.Inside) {
            left = std::min(left, std::max(a.Cell, 0));
            right = std::max(right, std::min(a.Cell + 1, lattice.Columns - 1));
        }
    for (const Axis& a : rows)
        if (a.Inside) {
            top = std::min(top, std::max(a.Cell, 0));
            bottom = std::max(bottom, std::min(a.Cell + 1, lattice.Rows - 1));
        }
    for (int r = 0; r < pixels.Rows; ++r) std::fill_n(out + r * stride, pixels.Columns, dem::NoData);
    if (right < left || bottom < top) return false;
    const BlockRect window{left, top, right - left + 1, bottom - top + 1};
    std::vector<float> cells(static_cast<std::size_t>(window.Columns) * static_cast<std::size_t>(window.Rows),
                             dem::NoData);
    if (!lattice.Cells(window, cells.data(), window.Columns)) return false;

    auto at = [&](int row, int column, double weight, double& sum, double& weights) {
        if (weight == 0.0 || row < window.Row || row >= window.Row + window.Rows || column < window.Column ||
            column >= window.Column + window.Columns)
            return;
        const float v = cells[static_cast<std::size_t>(row - window.Row) * static_cast<std::size_t>(window.Columns) +
                              static_cast<std::size_t>(column - window.Column)];
        if (!HasValue(v)) return;
        sum += weight * v;
        weights += weight;
    };
    bool any = false;
    for (int r = 0; r < pixels.Rows; ++r) {
        const Axis& y = rows[static_cast<std::size_t>(r)];
        if (!y.Inside) continue;
        float* line = out + r * stride;
        for (int c = 0; c < pixels.Columns; ++c) {
            const Axis& x = columns[static_cast<std::size_t>(c)];
            if (!x.Inside) continue;
            double sum = 0.0, weights = 0.0;
            at(y.Cell, x.Cell, (1.0 - x.Fraction) * (1.0 - y.Fraction), sum, weights);
            at(y.Cell, x.Cell + 1, x.Fraction * (1.0 - y.Fraction), sum, weights);
            at(y.Cell + 1, x.Cell, (1.0 - x.Fraction) * y.Fraction, sum, weights);
            at(y.Cell + 1, x.Cell + 1, x.Fraction * y.Fraction, sum, weights);
            if (weights > 0.0) {
                line[c] = static_cast<float>(sum / weights);
                any = true;
            }
        }
    }
    return any;
}

WindowSource MercatorSource(SampledLattice lattice, int zoom, int tileSize)
{
    return [lattice = std::move(lattice), zoom, tileSize](const BlockRect& pixels, float* out, std::ptrdiff_t stride) {
        return SampleMercator(lattice, zoom, tileSize, pixels, out, stride);
    };
}

}  // namespace korvale::raster
