/*
 * Keeps the blocks of all tabs in parallel arrays indexed by slot. A slot is claimed with a name,
 * AddBlock gives it arrays and a layout, and AddRow fills them row by row from the south. The
 * converted counts separate finished points from reserved ones, and the views expose only the
 * finished part. RemoveBlock returns a slot to its unused state and brings the shared values, such
 * as LastTab and the scene centre, back in line.
 */
#include "block/MeshStore.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "block/MeshScene.h"

namespace korvale::block {

namespace {

// Serials are never given twice in a run, whichever store and thread asks.
std::atomic<std::uint64_t> LastSerial{0};

// Checks only where assert is active; with NDEBUG the slot goes unchecked and the parameter
// unused.
void CheckSlot([[maybe_unused]] int slot) { assert(slot >= 0 && slot < MaxMeshTabs); }

// RowStarts and PointColumns as NewBlock describes them.
[[maybe_unused]] bool LayoutHolds(const NewBlock& b)
{
    if (b.Rows < 1 || b.Columns < 1) return false;
    // No row starts means a full grid, where a list of columns would contradict the layout.
    if (b.RowStarts.empty()) return b.PointColumns.empty();
    if (b.RowStarts.size() != static_cast<std::size_t>(b.Rows) + 1 || b.RowStarts.front() != 0) return false;
    if (b.PointColumns.size() != static_cast<std::size_t>(b.RowStarts.back())) return false;
    for (int r = 0; r < b.Rows; ++r) {
        if (b.RowStarts[r + 1] < b.RowStarts[r]) return false;
        for (std::int32_t q = b.RowStarts[r]; q < b.RowStarts[r + 1]; ++q) {
            const std::int32_t column = b.PointColumns[static_cast<std::size_t>(q)];
            if (column < 0 || column >= b.Columns) return false;
            // Columns must rise strictly within a row, so no cell appears twice and points run
            // west to east.
            if (q > b.RowStarts[r] && column <= b.PointColumns[static_cast<std::size_t>(q) - 1]) return false;
        }
    }
    return true;
}

void SetSceneCenter(MeshStore& store, const SceneCenter& center)
{
    store.SceneCenterX = center.X;
    store.SceneCenterZ = center.Z;
}

}  // namespace

std::int64_t NewBlock::PointCount() const noexcept
{
    // Rows is widened before multiplying, so a huge grid gives its true count for the limit check
    // instead of overflowing int.
    return RowStarts.empty() ? std::int64_t{Rows} * Columns : RowStarts.back();
}

void ClaimSlot(MeshStore& store, int slot, std::string fileName)
{
    CheckSlot(slot);
    // Must come first, as it also clears the name and the in-use mark set below.
    RemoveBlock(store, slot);
    store.FileNames[slot] = std::move(fileName);
    store.InUse[slot] = true;
    store.LastTab = std::max(store.LastTab, slot);
}

void AddBlock(MeshStore& store, int slot, NewBlock block)
{
    CheckSlot(slot);
    assert(LayoutHolds(block));
    assert(block.PointCount() >= 1 && block.PointCount() <= MaxBlockPoints);
    const auto count = static_cast<std::size_t>(block.PointCount());
    const auto rowCount = static_cast<std::size_t>(block.Rows);
    // Everything that may fail comes before the store is touched.
    auto points = std::make_unique<MeshPoint[]>(count);
    // Three bytes, red, green and blue, for each point.
    auto colors = std::make_unique<std::uint8_t[]>(3 * count);
    auto boxes = std::make_unique<RowBox[]>(rowCount);
    // Until AddRow reaches a row its box is empty, so DrawnBounds can tell it from a box at the
    // origin.
    std::fill_n(boxes.get(), rowCount, RowBox::Empty());
    const bool hasSea = !block.SeaRowStarts.empty();
    assert(!hasSea || block.SeaRowStarts.size() == rowCount + 1);
    const auto seaCount = hasSea ? static_cast<std::size_t>(block.SeaRowStarts.back()) : std::size_t{0};
    std::unique_ptr<MeshPoint[]> seaPoints = seaCount > 0 ? std::make_unique<MeshPoint[]>(seaCount) : nullptr;

    // The count is zero while the arrays are exchanged and is set last, after ConvertedCounts has
    // been reset, so the old progress is never paired with the new arrays.
    store.PointCounts[slot] = 0;
    store.Points[slot] = std::move(points);
    store.Colors[slot] = std::move(colors);
    store.RowBoxes[slot] = std::move(boxes);
    store.RowStarts[slot] = std::move(block.RowStarts);
    store.PointColumns[slot] = std::move(block.PointColumns);
    store.GridRows[slot] = block.Rows;
    store.GridColumns[slot] = block.Columns;
    store.Outlines[slot] = block.Outline;
    store.Centers[slot] = block.Center;
    store.Geos[slot] = std::move(block.Geo);
    store.SeaPoints[slot] = std::move(seaPoints);
    store.SeaRowStarts[slot] = std::move(block.SeaRowStarts);
    store.SeaColumns[slot] = std::move(block.SeaColumns);
    store.SeaConverted[slot] = 0;
    // Counting up before use makes the first serial 1, which leaves 0 to mean a slot without a
    // block.
    store.Serials[slot] = ++LastSerial;
    store.InUse[slot] = true;
    store.LastTab = std::max(store.LastTab, slot);
    // The scene is centred on the block added last; RemoveBlock keeps to this by looking for the
    // largest serial.
    SetSceneCenter(store, block.Center);
    store.ConvertedCounts[slot] = 0;
    store.PointCounts[slot] = static_cast<int>(count);
}

// Takes packed values in kilometres for exactly the points and sea cells that the layout gives
// this row. Rows must come in order from 0, because the converted count is both the check and the
// progress. The sea arrays are not read if the block has no sea.
void AddRow(MeshStore& store, int slot, int row, const double* northing, const double* easting, const float* y,
            const double* seaNorthing, const double* seaEasting)
{
    CheckSlot(slot);
    const std::vector<std::int32_t>& starts = store.RowStarts[slot];
    const int columns = store.GridColumns[slot];
    // In a full grid of 3 columns row 2 starts at point 6; a sparse block looks the start up.
    // Asking for row + 1 is valid for the last row too, thanks to the closing entry.
    const auto rowStart = [&](int r) { return starts.empty() ? r * columns : starts[static_cast<std::size_t>(r)]; };
    assert(row >= 0 && row < store.GridRows[slot] && store.ConvertedCounts[slot] == rowStart(row));
    const int first = rowStart(row);
    const int count = rowStart(row + 1) - first;
    MeshPoint* points = store.Points[slot].get() + first;
    std::uint8_t* colors = store.Colors[slot].get() + 3 * static_cast<std::size_t>(first);
    RowBox box = RowBox::Empty();
    for (int k = 0; k < count; ++k) {
        MeshPoint& p = points[k];
        // Kilometres to units of 10 m with north as negative z: a northing of -50 becomes z =
        // 5000.
        p.z = static_cast<float>(-northing[k] * 100.0);
        p.x = static_cast<float>(easting[k] * 100.0);
        p.y = y[k];
        const Rgb rgb = ColorOfHeight(p.y);
        colors[3 * k] = rgb.R;
        colors[3 * k + 1] = rgb.G;
        colors[3 * k + 2] = rgb.B;
        if (k == 0) {
            box = RowBox{p, p};
        } else {
            box.Min = MeshPoint{std::min(box.Min.x, p.x), std::min(box.Min.y, p.y), std::min(box.Min.z, p.z)};
            box.Max = MeshPoint{std::max(box.Max.x, p.x), std::max(box.Max.y, p.y), std::max(box.Max.z, p.z)};
        }
    }
    if (const std::vector<std::int32_t>& sea = store.SeaRowStarts[slot]; !sea.empty()) {
        const auto r = static_cast<std::size_t>(row);
        assert(store.SeaConverted[slot] == sea[r]);
        MeshPoint* seaPoints = store.SeaPoints[slot].get();
        // The row's box holds its sea too: it is drawn.
        for (std::int32_t q = sea[r]; q < sea[r + 1]; ++q) {
            const std::int32_t k = q - sea[r];
            MeshPoint& p = seaPoints[q];
            p = {static_cast<float>(seaEasting[k] * 100.0), SeaCellHeight, static_cast<float>(-seaNorthing[k] * 100.0)};
            // A row with sea but no points still has the empty box here, so its first sea cell
            // starts the box.
            if (box.IsEmpty())
                box = RowBox{p, p};
            else
                box.Add(RowBox{p, p});
        }
        store.SeaConverted[slot] = sea[r + 1];
    }
    store.RowBoxes[slot][static_cast<std::size_t>(row)] = box;
    // Raised after points, colours and box are written, since ViewOfSlot shows points up to this
    // count.
    store.ConvertedCounts[slot] = first + count;
}

// Frees everything the slot owns, so views taken from it earlier must no longer be used. Removing
// from an empty slot is harmless, and ClaimSlot relies on that.
void RemoveBlock(MeshStore& store, int slot)
{
    CheckSlot(slot);
    store.PointCounts[slot] = 0;
    store.ConvertedCounts[slot] = 0;
    store.Points[slot].reset();
    store.Colors[slot].reset();
    store.RowBoxes[slot].reset();
    // Released, not only emptied.
    std::vector<std::int32_t>().swap(store.RowStarts[slot]);
    std::vector<std::int32_t>().swap(store.PointColumns[slot]);
    store.GridRows[slot] = 0;
    store.GridColumns[slot] = 0;
    store.Outlines[slot] = {};
    store.FileNames[slot].clear();
    store.FileNames[slot].shrink_to_fit();
    store.InUse[slot] = false;
    store.Serials[slot] = 0;
    store.Centers[slot] = {};
    store.Geos[slot] = {};
    store.SeaPoints[slot].reset();
    std::vector<std::int32_t>().swap(store.SeaRowStarts[slot]);
    std::vector<std::int32_t>().swap(store.SeaColumns[slot]);
    store.SeaConverted[slot] = 0;
    // Selection is dropped before LastTab moves back over unused slots: with slots 0 and 3 in use,
    // removing 3 leaves LastTab at 0, and removing both leaves -1.
    if (store.SelectedTab == slot) store.SelectedTab = -1;
    while (store.LastTab >= 0 && !store.InUse[static_cast<std::size_t>(store.LastTab)]) --store.LastTab;

    // The newest block left has the largest serial.
    int newest = -1;
    for (int n = 0; n < MaxMeshTabs; ++n)
        if (store.Serials[n] != 0 && (newest < 0 || store.Serials[n] > store.Serials[newest])) newest = n;
    // Slots that are only claimed have serial 0 and are passed over; with no block left the centre
    // returns to its default.
    SetSceneCenter(store, newest >= 0 ? store.Centers[newest] : SceneCenter{});
}

// With starts 0, 2, 2, 5 point 2 belongs to row 2: upper_bound goes past equal starts, so the
// empty row 1 is skipped. A q at or beyond the last start would give Rows, which is no row.
int BlockView::RowOf(int q) const noexcept
{
    if (!RowStarts) return Columns > 0 ? q / Columns : 0;
    // The last row whose first point is at or before q.
    const std::int32_t* after = std::upper_bound(RowStarts, RowStarts + Rows + 1, q);
    return static_cast<int>(after - RowStarts) - 1;
}

// The row must be the one RowOf gives for q. In a full grid of 3 columns point 7 in row 2 has
// column 1.
int BlockView::ColumnOf(int q, int row) const noexcept
{
    return PointColumns ? PointColumns[q] : q - row * Columns;
}

// Also valid for r = Rows, where it gives the end of the last row.
int BlockView::RowStart(int r) const noexcept
{
    return RowStarts ? RowStarts[r] : r * Columns;
}

// The view borrows the store's arrays and is valid only until the slot is refilled or removed. Its
// count grows with each AddRow, so a view taken earlier does not show later rows. A bad slot or
// one without points gives a default view.
BlockView ViewOfSlot(const MeshStore& store, int slot) noexcept
{
    BlockView view;
    if (slot < 0 || slot >= MaxMeshTabs || !store.Points[slot]) return view;
    view.Points = store.Points[slot].get();
    view.PointCount = std::clamp(store.ConvertedCounts[slot], 0, store.PointCounts[slot]);
    view.Rows = store.GridRows[slot];
    view.Columns = store.GridColumns[slot];
    if (!store.RowStarts[slot].empty()) {
        view.RowStarts = store.RowStarts[slot].data();
        view.PointColumns = store.PointColumns[slot].data();
    }
    return view;
}

BlockView SeaViewOfSlot(const MeshStore& store, int slot) noexcept
{
    BlockView view;
    if (slot < 0 || slot >= MaxMeshTabs || !store.SeaPoints[slot] || store.SeaRowStarts[slot].empty()) return view;
    view.Points = store.SeaPoints[slot].get();
    // The closing entry is the total of sea cells, so it caps the converted count.
    view.PointCount = std::clamp(store.SeaConverted[slot], 0, store.SeaRowStarts[slot].back());
    view.Rows = store.GridRows[slot];
    view.Columns = store.GridColumns[slot];
    view.RowStarts = store.SeaRowStarts[slot].data();
    view.PointColumns = store.SeaColumns[slot].data();
    return view;
}

// Wraps points held elsewhere as a grid without gaps; the caller keeps them alive while the view
// is in use.
BlockView FullRowsView(const MeshPoint* points, int pointCount, int rows, int columns) noexcept
{
    BlockView view;
    view.Points = points;
    view.PointCount = pointCount;
    view.Rows = rows;
    view.Columns = columns;
    return view;
}

}  // namespace korvale::block
