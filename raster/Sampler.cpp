#include "raster/Sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    if (!a.Inside) return a;  // NaN and far points too, which no int holds
    const double centred = cells - 0.5;
    const double first = std::floor(centred);
    a.Cell = static_cast<int>(first);
    a.Fraction = centred - first;
    return a;
}

// The window of lattice cells that a set of sample points needs: the
// bracketing cells of each, clipped to the lattice.
struct CellSpan {
    explicit CellSpan(const SampledLattice& lattice) : Columns(lattice.Columns), Rows(lattice.Rows) {}
    void TakeColumn(int cell) noexcept
    {
        Left = std::min(Left, std::max(cell, 0));
        Right = std::max(Right, std::min(cell + 1, Columns - 1));
    }
    void TakeRow(int cell) noexcept
    {
        Top = std::min(Top, std::max(cell, 0));
        Bottom = std::max(Bottom, std::min(cell + 1, Rows - 1));
    }
    int Columns, Rows;
    int Left = std::numeric_limits<int>::max(), Right = -1;
    int Top = std::numeric_limits<int>::max(), Bottom = -1;
};

// The cells of a span, read once, and the interpolation between them.
class Cells {
public:
    Cells(const SampledLattice& lattice, const CellSpan& span)
    {
        if (span.Right < span.Left || span.Bottom < span.Top) return;
        m_window = {span.Left, span.Top, span.Right - span.Left + 1, span.Bottom - span.Top + 1};
        m_cells.assign(static_cast<std::size_t>(m_window.Columns) * static_cast<std::size_t>(m_window.Rows), dem::NoData);
        Any = lattice.Cells(m_window, m_cells.data(), m_window.Columns);
    }

    // The four cells around a point inside the lattice, weighed by their
    // nearness; those without a value (or beyond the lattice) left out and the
    // others' weights renormalised. False, and v untouched, when none has one.
    bool Bilinear(const Axis& x, const Axis& y, float& v) const noexcept
    {
        double sum = 0.0, weights = 0.0;
        const double wx0 = 1.0 - x.Fraction, wx1 = x.Fraction, wy0 = 1.0 - y.Fraction, wy1 = y.Fraction;
        const int column = x.Cell - m_window.Column, row = y.Cell - m_window.Row;
        if (column >= 0 && row >= 0 && column + 1 < m_window.Columns && row + 1 < m_window.Rows) {
            // All four in the window, as for every pixel but those at the data's edge.
            const float* top = m_cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_window.Columns) +
                               static_cast<std::size_t>(column);
            const float* bottom = top + m_window.Columns;
            AddCell(top[0], wx0 * wy0, sum, weights);
            AddCell(top[1], wx1 * wy0, sum, weights);
            AddCell(bottom[0], wx0 * wy1, sum, weights);
            AddCell(bottom[1], wx1 * wy1, sum, weights);
        } else {
            Add(y.Cell, x.Cell, wx0 * wy0, sum, weights);
            Add(y.Cell, x.Cell + 1, wx1 * wy0, sum, weights);
            Add(y.Cell + 1, x.Cell, wx0 * wy1, sum, weights);
            Add(y.Cell + 1, x.Cell + 1, wx1 * wy1, sum, weights);
        }
        if (weights <= 0.0) return false;
        v = static_cast<float>(sum / weights);
        return true;
    }

    bool Any = false;

private:
    void Add(int row, int column, double weight, double& sum, double& weights) const noexcept
    {
        if (weight == 0.0 || row < m_window.Row || row >= m_window.Row + m_window.Rows || column < m_window.Column ||
            column >= m_window.Column + m_window.Columns)
            return;
        AddCell(m_cells[static_cast<std::size_t>(row - m_window.Row) * static_cast<std::size_t>(m_window.Columns) +
                        static_cast<std::size_t>(column - m_window.Column)],
                weight, sum, weights);
    }
    static void AddCell(float v, double weight, double& sum, double& weights) noexcept
    {
        if (weight == 0.0 || !HasValue(v)) return;
        sum += weight * v;
        weights += weight;
    }

    BlockRect m_window;
    std::vector<float> m_cells;
};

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

    for (int r = 0; r < pixels.Rows; ++r) std::fill_n(out + r * stride, pixels.Columns, dem::NoData);

    // The cells the inside pixels need, within the lattice.
    CellSpan span(lattice);
    for (const Axis& a : columns)
        if (a.Inside) span.TakeColumn(a.Cell);
    for (const Axis& a : rows)
        if (a.Inside) span.TakeRow(a.Cell);
    const Cells cells(lattice, span);
    if (!cells.Any) return false;
    bool any = false;
    for (int r = 0; r < pixels.Rows; ++r) {
        const Axis& y = rows[static_cast<std::size_t>(r)];
        if (!y.Inside) continue;
        float* line = out + r * stride;
        for (int c = 0; c < pixels.Columns; ++c) {
            const Axis& x = columns[static_cast<std::size_t>(c)];
            if (x.Inside) any = cells.Bilinear(x, y, line[c]) || any;
        }
    }
    return any;
}

bool SampleAtPoints(const SampledLattice& lattice, std::span<const double> x, std::span<const double> y, float* out)
{
    const std::size_t n = std::min(x.size(), y.size());
    std::vector<Axis> columns(n), rows(n);
    CellSpan span(lattice);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = dem::NoData;
        columns[i] = AxisOf((x[i] - lattice.Geo.West) / lattice.Geo.ColumnStep, lattice.Columns);
        rows[i] = AxisOf((lattice.Geo.North - y[i]) / lattice.Geo.RowStep, lattice.Rows);
        if (columns[i].Inside && rows[i].Inside) {
            span.TakeColumn(columns[i].Cell);
            span.TakeRow(rows[i].Cell);
        }
    }
    const Cells cells(lattice, span);
    if (!cells.Any) return false;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i)
        if (columns[i].Inside && rows[i].Inside) any = cells.Bilinear(columns[i], rows[i], out[i]) || any;
    return any;
}

WindowSource MercatorSource(SampledLattice lattice, int zoom, int tileSize)
{
    return [lattice = std::move(lattice), zoom, tileSize](const BlockRect& pixels, float* out, std::ptrdiff_t stride) {
        return SampleMercator(lattice, zoom, tileSize, pixels, out, stride);
    };
}

}  // namespace korvale::raster
