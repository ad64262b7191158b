#include "block/MeshStore.h"

#include <algorithm>
#include <limits>

namespace korvale::block {

void AllocateBlock(MeshStore& store, int slot, int rows, int columns, int pointCount, bool sparse)
{
    const auto count = static_cast<std::size_t>(pointCount);
    const auto rowCount = static_cast<std::size_t>(rows);
    store.Points[slot] = std::make_unique<MeshPoint[]>(count);
    store.Colors[slot] = std::make_unique<std::uint8_t[]>(3 * count);
    constexpr float inf = std::numeric_limits<float>::infinity();
    store.RowBoxes[slot] = std::make_unique<RowBox[]>(rowCount);
    std::fill_n(store.RowBoxes[slot].get(), rowCount, RowBox{{inf, inf, inf}, {-inf, -inf, -inf}});
    if (sparse) {
        store.RowStarts[slot] = std::make_unique<std::int32_t[]>(rowCount + 1);
        store.PointColumns[slot] = std::make_unique<std::int32_t[]>(count);
    } else {
        store.RowStarts[slot].reset();
        store.PointColumns[slot].reset();
    }
    store.GridRows[slot] = rows;
    store.GridColumns[slot] = columns;
    store.ConvertedCounts[slot] = 0;
    store.PointCounts[slot] = pointCount;
}

int BlockView::RowOf(int q) const noexcept
{
    if (!RowStarts) return Columns > 0 ? q / Columns : 0;
    // The last row whose first point is at or before q.
    const std::int32_t* after = std::upper_bound(RowStarts, RowStarts + Rows + 1, q);
    return static_cast<int>(after - RowStarts) - 1;
}

int BlockView::ColumnOf(int q, int row) const noexcept
{
    return PointColumns ? PointColumns[q] : q - row * Columns;
}

int BlockView::RowStart(int r) const noexcept
{
    return RowStarts ? RowStarts[r] : r * Columns;
}

BlockView ViewOfSlot(const MeshStore& store, int slot) noexcept
{
    BlockView view;
    if (slot < 0 || slot >= MaxMeshTabs || !store.Points[slot]) return view;
    view.Points = store.Points[slot].get();
    view.PointCount = std::clamp(store.ConvertedCounts[slot], 0, store.PointCounts[slot]);
    view.Rows = store.GridRows[slot];
    view.Columns = store.GridColumns[slot];
    view.RowStarts = store.RowStarts[slot].get();
    view.PointColumns = store.PointColumns[slot].get();
    return view;
}

BlockView FullRowsView(const MeshPoint* points, int pointCount, int rows, int columns) noexcept
{
    BlockView view;
    view.Points = points;
    view.PointCount = pointCount;
    view.Rows = rows;
    view.Columns = columns;
    return view;
}

void EmptySlot(MeshStore& store, int n)
{
    const auto slot = static_cast<std::size_t>(n);
    store.Points[slot].reset();
    store.Colors[slot].reset();
    store.RowBoxes[slot].reset();
    store.RowStarts[slot].reset();
    store.PointColumns[slot].reset();
    store.PointCounts[slot] = 0;
    store.ConvertedCounts[slot] = 0;
    store.GridRows[slot] = 0;
    store.GridColumns[slot] = 0;
    store.Outlines[slot] = {};
    store.FileNames[slot].clear();
}

}  // namespace korvale::block
