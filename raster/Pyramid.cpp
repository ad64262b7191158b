/*
 * Builds coarser levels of a height raster by averaging 2 x 2 cells, leaving out those without a
 * value. RowPyramid takes rows from the top down and passes each halved row on to the next level.
 * TilePyramid writes each tile's halved cells into a quarter of its parent and hands the parent
 * out when a tile of another parent arrives. That needs siblings to arrive together, an order that
 * sorting by QuadtreeKey gives, and a call to Finish for the parents still open at the end.
 */
#include "raster/Pyramid.h"

#include <algorithm>
#include <stdexcept>

#include "dem/DemGrid.h"

namespace korvale::raster {

namespace {

// NaN fails v == v, so it counts as missing just like the no-data height.
inline bool HasValue(float v) noexcept { return v == v && v != dem::NoData; }

// The mean of the cells that have a value, in GDAL's order.
inline float MeanOf(std::initializer_list<const float*> cells) noexcept
{
    double sum = 0.0;
    int count = 0;
    // Null stands for a cell beyond an odd edge. Cells of 10 and 12, one without a value and a
    // null average to 11, since the divisor counts values and not places.
    for (const float* p : cells) {
        if (p && HasValue(*p)) {
            sum += *p;
            ++count;
        }
    }
    return count ? static_cast<float>(sum / count) : dem::NoData;
}

}  // namespace

void HalveByMean(const float* src, int columns, int rows, std::ptrdiff_t srcStride, float* dst,
                 std::ptrdiff_t dstStride) noexcept
{
    const int halfColumns = HalfSide(columns), halfRows = HalfSide(rows);
    for (int y = 0; y < halfRows; ++y) {
        const float* top = src + 2 * y * srcStride;
        // In a raster of 5 rows, y = 2 has row 4 as its top and nothing below, so its cells
        // average one row.
        const float* below = 2 * y + 1 < rows ? top + srcStride : nullptr;
        float* out = dst + y * dstStride;
        for (int x = 0; x < halfColumns; ++x) {
            const bool right = 2 * x + 1 < columns;
            out[x] = MeanOf({top + 2 * x, right ? top + 2 * x + 1 : nullptr, below ? below + 2 * x : nullptr,
                             below && right ? below + 2 * x + 1 : nullptr});
        }
    }
}

RowPyramid::RowPyramid(int columns, int rows, int levels, Sink sink) : m_sink(std::move(sink))
{
    // Level 0 is the full raster, so this makes levels + 1 entries.
    for (int level = 0; level <= levels; ++level) {
        Level l;
        l.Columns = columns;
        l.Rows = rows;
        // Room for two rows: even rows go to the front half, odd rows to the back.
        l.Pending.resize(2 * static_cast<std::size_t>(columns));
        l.Half.resize(static_cast<std::size_t>(HalfSide(columns)));
        m_levels.push_back(std::move(l));
        columns = HalfSide(columns);
        rows = HalfSide(rows);
    }
}

void RowPyramid::Push(std::span<const float> row) { PushAt(0, row); }

void RowPyramid::PushAt(int level, std::span<const float> row)
{
    Level& l = m_levels[static_cast<std::size_t>(level)];
    // Rows past the declared height are dropped without an error.
    if (l.RowsIn >= l.Rows) return;
    if (row.size() != static_cast<std::size_t>(l.Columns))
        throw std::invalid_argument("RowPyramid: a row of the wrong length");
    const int index = l.RowsIn++;
    // Rows of level 0 are not echoed to the sink; the caller has just supplied them.
    if (level > 0) m_sink(level, index, row);
    if (level + 1 >= static_cast<int>(m_levels.size())) return;
    const std::size_t columns = row.size();
    std::copy(row.begin(), row.end(), l.Pending.begin() + static_cast<std::ptrdiff_t>(index % 2 * columns));
    // An even row waits for its partner unless it is the last. With 5 rows, the next level gets a
    // row after rows 1, 3 and 4.
    if (index % 2 == 0 && index + 1 < l.Rows) return;
    // Two rows, or an odd last row alone.
    HalveByMean(l.Pending.data(), l.Columns, index % 2 + 1, l.Columns, l.Half.data(), 0);
    PushAt(level + 1, l.Half);
}

TilePyramid::TilePyramid(int topZoom, int lowestZoom, int tileSize, Sink sink, int planes)
    : m_topZoom(topZoom), m_lowestZoom(lowestZoom), m_tileSize(tileSize), m_planes(planes), m_sink(std::move(sink))
{
    // An even side lets four halved tiles fill their parent exactly.
    if (tileSize < 2 || tileSize % 2 != 0 || lowestZoom > topZoom || lowestZoom < 0 || planes < 1)
        throw std::invalid_argument("TilePyramid: an odd tile size or no zooms below the top");
    // One open parent for each zoom below the top. With equal zooms there is none, and pushed
    // tiles go no further.
    m_parents.resize(static_cast<std::size_t>(topZoom - lowestZoom));
}

void TilePyramid::Push(const TileId& tile, std::span<const float> heights)
{
    if (tile.Zoom != m_topZoom ||
        heights.size() != static_cast<std::size_t>(m_planes) * static_cast<std::size_t>(m_tileSize) * static_cast<std::size_t>(m_tileSize))
        throw std::invalid_argument("TilePyramid: a tile not of the top zoom or of the wrong size");
    Add(tile, heights);
}

// Takes cells already halved, as HalfOfTile packs them: plane after plane, with rows of half a
// tile and no gaps. They are copied into rows of a full tile's width.
void TilePyramid::PushHalf(const TileId& tile, std::span<const float> half)
{
    if (tile.Zoom != m_topZoom || half.size() != HalfSize())
        throw std::invalid_argument("TilePyramid: a half not of the top zoom or of the wrong size");
    if (tile.Zoom <= m_lowestZoom) return;
    const std::size_t side = static_cast<std::size_t>(m_tileSize / 2);
    for (int k = 0; k < m_planes; ++k) {
        float* quarter = OpenQuarter(tile, k);
        const float* from = half.data() + static_cast<std::size_t>(k) * side * side;
        for (std::size_t r = 0; r < side; ++r) std::copy_n(from + r * side, side, quarter + r * static_cast<std::size_t>(m_tileSize));
    }
}

std::size_t TilePyramid::HalfSize() const noexcept
{
    const std::size_t side = static_cast<std::size_t>(m_tileSize / 2);
    return static_cast<std::size_t>(m_planes) * side * side;
}

// The parent's cells that tile halves into, of one plane; the parent is
// opened (and the one before it at that zoom handed out) as needed.
float* TilePyramid::OpenQuarter(const TileId& tile, int plane)
{
    const int zoom = tile.Zoom - 1;
    Parent& parent = m_parents[static_cast<std::size_t>(zoom - m_lowestZoom)];
    const TileId above{zoom, tile.X / 2, tile.Y / 2};
    // A different parent closes the current one for good. A sibling arriving later would open the
    // old parent afresh and have it handed out a second time, holding just the late quarters.
    if (parent.Open && !(parent.Tile == above)) Flush(zoom);
    if (!parent.Open) {
        parent.Open = true;
        parent.Tile = above;
        // Quarters whose child is never pushed stay without a value.
        parent.Heights.assign(static_cast<std::size_t>(m_planes) * static_cast<std::size_t>(m_tileSize) *
                                  static_cast<std::size_t>(m_tileSize),
                              dem::NoData);
    }
    const int half = m_tileSize / 2;
    const std::ptrdiff_t planeSize = static_cast<std::ptrdiff_t>(m_tileSize) * m_tileSize;
    // Odd coordinates select the south or east half. At a tile size of 256, tile (5, 3) belongs to
    // parent (2, 1) and starts at row 128, column 128 of each plane.
    return parent.Heights.data() + plane * planeSize + static_cast<std::ptrdiff_t>(tile.Y % 2) * half * m_tileSize +
           static_cast<std::ptrdiff_t>(tile.X % 2) * half;
}

void TilePyramid::Add(const TileId& tile, std::span<const float> heights)
{
    if (tile.Zoom <= m_lowestZoom) return;
    const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(m_tileSize) * m_tileSize;
    for (int k = 0; k < m_planes; ++k)
        HalveByMean(heights.data() + k * plane, m_tileSize, m_tileSize, m_tileSize, OpenQuarter(tile, k), m_tileSize);
}

// Hands out the open parent, then halves it into its own parent one zoom lower. That may flush the
// lower zoom in turn, so one pushed tile can close a whole chain of parents.
void TilePyramid::Flush(int zoom)
{
    Parent& parent = m_parents[static_cast<std::size_t>(zoom - m_lowestZoom)];
    if (!parent.Open) return;
    parent.Open = false;
    m_sink(parent.Tile, parent.Heights);
    Add(parent.Tile, parent.Heights);
}

void TilePyramid::Finish()
{
    // Goes from fine to coarse, because each flush still adds a quarter to the zoom below it. In
    // the other order, coarse parents would go out incomplete.
    for (int zoom = m_topZoom - 1; zoom >= m_lowestZoom; --zoom) Flush(zoom);
}

void HalfOfTile(std::span<const float> tile, int tileSize, int planes, float* half) noexcept
{
    const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(tileSize) * tileSize;
    const int side = tileSize / 2;
    for (int k = 0; k < planes; ++k)
        HalveByMean(tile.data() + k * plane, tileSize, tileSize, tileSize, half + k * side * side, side);
}

std::uint64_t QuadtreeKey(const TileId& tile) noexcept
{
    std::uint64_t key = 0;
    // Interleaves the bits, X on the even places and Y on the odd: X 3 and Y 1 give 1 + 4 + 2 = 7.
    // The four children of a tile differ in the lowest two bits alone, so they sort next to each
    // other. The zoom is not part of the key.
    for (int bit = 0; bit < 31; ++bit) {
        key |= (static_cast<std::uint64_t>(tile.X) >> bit & 1u) << (2 * bit);
        key |= (static_cast<std::uint64_t>(tile.Y) >> bit & 1u) << (2 * bit + 1);
    }
    return key;
}

}  // namespace korvale::raster
