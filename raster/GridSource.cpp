/*
 * Serves windows of heights from many grids placed on one lattice, without merging them first. The
 * constructor files each grid's index under the square buckets of the lattice it touches; Fill
 * gathers the buckets a window meets and overlays their grids in list order, so a later grid's
 * value wins. Heights are read in place through pointers, so the grids must outlive the mosaic.
 */
#include "raster/GridSource.h"

#include <algorithm>
#include <stdexcept>

#include "dem/MeshCode.h"

namespace korvale::raster {

namespace {

inline bool HasValue(float v) noexcept { return v == v && v != dem::NoData; }

}  // namespace

GridMosaic::GridMosaic(const dem::GeoTransform& geo, int columns, int rows, std::vector<PlacedGrid> grids)
    : m_geo(geo), m_columns(columns), m_rows(rows), m_grids(std::move(grids))
{
    // Rounded up, so that a partly filled bucket at the far edge counts too; a negative size gives
    // no buckets.
    m_bucketColumns = (std::max(columns, 0) + BucketCells - 1) / BucketCells;
    m_bucketRows = (std::max(rows, 0) + BucketCells - 1) / BucketCells;
    m_buckets.resize(static_cast<std::size_t>(m_bucketColumns) * static_cast<std::size_t>(m_bucketRows));
    for (std::size_t i = 0; i < m_grids.size(); ++i) {
        const PlacedGrid& p = m_grids[i];
        if (!p.Grid || p.Grid->Columns <= 0 || p.Grid->Rows <= 0) continue;
        const std::int64_t firstRow = std::max<std::int64_t>(p.Row, 0);
        // The last row and column are inclusive. A grid wholly off the lattice ends with last
        // before first and enters no bucket.
        const std::int64_t lastRow = std::min<std::int64_t>(p.Row + p.Grid->Rows, rows) - 1;
        const std::int64_t firstColumn = std::max<std::int64_t>(p.Column, 0);
        const std::int64_t lastColumn = std::min<std::int64_t>(p.Column + p.Grid->Columns, columns) - 1;
        if (lastRow < firstRow || lastColumn < firstColumn) continue;
        // A grid crossing a bucket border is listed in several buckets, which is why Fill has to
        // drop repeats.
        for (std::int64_t by = firstRow / BucketCells; by <= lastRow / BucketCells; ++by)
            for (std::int64_t bx = firstColumn / BucketCells; bx <= lastColumn / BucketCells; ++bx)
                m_buckets[static_cast<std::size_t>(by * m_bucketColumns + bx)].push_back(static_cast<std::uint32_t>(i));
    }
}

GridMosaic GridMosaic::OfLayout(const dem::MosaicLayout& layout, std::span<const dem::DemGrid> grids)
{
    // Offsets and grids are paired by position in the loop below, so their counts must agree.
    if (!layout.Ok() || layout.Offsets.size() != grids.size())
        throw std::invalid_argument("GridMosaic: the layout does not hold these grids");
    std::vector<PlacedGrid> placed;
    placed.reserve(grids.size());
    for (std::size_t i = 0; i < grids.size(); ++i)
        placed.push_back({&grids[i], layout.Offsets[i].Rows, layout.Offsets[i].Columns});
    return GridMosaic(dem::GeoOfTicks(layout.Ticks), layout.Columns, layout.Rows, std::move(placed));
}

// Returns whether some grid overlaps the window, even if its cells there hold no value. Cells that
// no grid covers are not written, so the caller has to fill them beforehand. The stride counts
// floats, not bytes.
bool GridMosaic::Fill(const BlockRect& window, float* heights, std::ptrdiff_t stride) const
{
    // The buckets the window meets inside the lattice, and their grids once each.
    const int firstRow = std::max(window.Row, 0), lastRow = std::min(window.Row + window.Rows, m_rows) - 1;
    const int firstColumn = std::max(window.Column, 0);
    const int lastColumn = std::min(window.Column + window.Columns, m_columns) - 1;
    if (lastRow < firstRow || lastColumn < firstColumn) return false;
    std::vector<std::uint32_t> met;
    for (int by = firstRow / BucketCells; by <= lastRow / BucketCells; ++by)
        for (int bx = firstColumn / BucketCells; bx <= lastColumn / BucketCells; ++bx) {
            const auto& bucket = m_buckets[static_cast<std::size_t>(by) * static_cast<std::size_t>(m_bucketColumns) +
                                           static_cast<std::size_t>(bx)];
            met.insert(met.end(), bucket.begin(), bucket.end());
        }
    // Sorting restores list order across the buckets, which decides the winner of an overlap, and
    // puts repeats side by side for unique.
    std::sort(met.begin(), met.end());
    met.erase(std::unique(met.begin(), met.end()), met.end());

    bool any = false;
    for (const std::uint32_t i : met) {
        const PlacedGrid& p = m_grids[i];
        const dem::DemGrid& g = *p.Grid;
        const std::int64_t top = std::max<std::int64_t>(window.Row, p.Row);
        const std::int64_t bottom = std::min<std::int64_t>(window.Row + window.Rows, p.Row + g.Rows);
        const std::int64_t left = std::max<std::int64_t>(window.Column, p.Column);
        const std::int64_t right = std::min<std::int64_t>(window.Column + window.Columns, p.Column + g.Columns);
        // Buckets are coarser than windows: a grid can share a bucket with the window and still
        // miss it.
        if (bottom <= top || right <= left) continue;
        any = true;
        for (std::int64_t row = top; row < bottom; ++row) {
            const float* from = g.Heights.data() + g.IndexOf(static_cast<int>(row - p.Row), static_cast<int>(left - p.Column));
            float* to = heights + (row - window.Row) * stride + (left - window.Column);
            const std::int64_t n = right - left;
            // The lowest index met is copied whole, its cells without a value included, as no grid
            // has written before it. Later grids write values only: 12 over 10 gives 12, NoData
            // over 10 leaves 10.
            if (i == met.front()) {
                std::copy(from, from + n, to);
            } else {
                for (std::int64_t k = 0; k < n; ++k)
                    if (HasValue(from[k])) to[k] = from[k];
            }
        }
    }
    return any;
}

WindowSource GridMosaic::Source() const
{
    // Holds a bare pointer to this mosaic, so the source must not be called once the mosaic is
    // moved or destroyed.
    return [this](const BlockRect& window, float* heights, std::ptrdiff_t stride) {
        return Fill(window, heights, stride);
    };
}

}  // namespace korvale::raster
