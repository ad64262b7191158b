// The store of loaded blocks: one slot per tab of the main window, 256 slots,
// filled by the loads, walked by the scene drawing and read by the listing,
// the exports and the pick. A block does not care where it came from: a .mem
// sheet and an XML DEM tile both become points on a grid of rows and columns.
//
// Scene axes: x east, y up, z south; one unit is 10 m on every axis.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Vector3.h"

namespace korvale::block {

inline constexpr int MaxMeshTabs = 256;  // slots; selection names keep 8 bits for the tab
/// Points a block may hold at most: selection names keep 24 bits for the
/// point number (point index + 1).
inline constexpr int MaxBlockPoints = (1 << 24) - 1;

/// One converted grid point, laid out as a vertex: x = easting km x 100,
/// y = height in tenths of a metre x 0.01, z = northing km x (-100). The
/// program's 3-vector in float, the precision of a vertex array.
using MeshPoint = base::Vector3<float>;
static_assert(sizeof(MeshPoint) == 3 * sizeof(float), "MeshPoint must be a plain vertex");

/// Axis-aligned bounds of one converted grid row, at the stored heights. A
/// row without points has Min above Max (RowBox::Empty()).
using RowBox = base::Box3<float>;

/// Slot n belongs to tab n. Slots 0..LastTab are in use. Points are stored
/// row by row from the south (grid row 0), each row west to east; a row holds
/// the cells that have a value, so a row of a .mem sheet holds all 200 and a
/// row of an XML DEM tile may hold fewer. Arrays are allocated once, at their
/// final size, when the block's header is decoded (AllocateBlock), and never
/// grown.
struct MeshStore {
    int LastTab = -1;

    /// PointCounts points per slot; zero-filled when allocated.
    std::array<std::unique_ptr<MeshPoint[]>, MaxMeshTabs> Points;
    /// The points a block holds once loaded; 0 until its header is decoded,
    /// so a slot reads as empty while its load starts.
    std::array<int, MaxMeshTabs> PointCounts{};
    /// Points converted so far (whole rows); only these are drawn and picked.
    std::array<int, MaxMeshTabs> ConvertedCounts{};
    /// Per point the red, green and blue bytes of its height band, filled as the
    /// point is converted (a colour array for glColorPointer).
    std::array<std::unique_ptr<std::uint8_t[]>, MaxMeshTabs> Colors;
    /// One box per grid row, filled as the row is converted.
    std::array<std::unique_ptr<RowBox[]>, MaxMeshTabs> RowBoxes;
    /// The block's grid: rows from the south, columns from the west.
    std::array<int, MaxMeshTabs> GridRows{};
    std::array<int, MaxMeshTabs> GridColumns{};
    /// Only for a block whose rows leave cells out: the index of the first
    /// point of each grid row (GridRows + 1 entries, the last PointCounts) and
    /// the grid column of every point, both filled when the block is
    /// allocated. Empty where every row holds GridColumns points (point index =
    /// row x GridColumns + column).
    std::array<std::unique_ptr<std::int32_t[]>, MaxMeshTabs> RowStarts;
    std::array<std::unique_ptr<std::int32_t[]>, MaxMeshTabs> PointColumns;
    /// Corners south-west, north-west, north-east, south-east, at y = 0.
    std::array<std::array<MeshPoint, 4>, MaxMeshTabs> Outlines{};
    /// The path each slot was loaded from, exactly as the catalogue listed it.
    std::array<std::string, MaxMeshTabs> FileNames;

    /// Center of the newest block's outline.
    double SceneCenterX = 0.0;
    double SceneCenterZ = 0.0;
    /// The tab whose block is drawn raised; -1 for none.
    int SelectedTab = -1;
};

/// Allocates slot's arrays at their final size for a block of rows x columns
/// cells holding pointCount points (rows x columns, or fewer with sparse
/// set, when cells are left out: RowStarts and PointColumns are then
/// allocated for the caller to fill). Points, colours and boxes are zeroed
/// (boxes empty); PointCounts = pointCount and ConvertedCounts = 0. The
/// caller checks 1 <= pointCount <= MaxBlockPoints.
void AllocateBlock(MeshStore& store, int slot, int rows, int columns, int pointCount, bool sparse);

/// Slot n as before any load: no arrays, no points, no outline, no name.
void EmptySlot(MeshStore& store, int slot);

/// A block's points and where they lie on its grid: what the listing, the
/// exports and the pick report read.
struct BlockView {
    const MeshPoint* Points = nullptr;
    int PointCount = 0;  // points that may be read
    int Rows = 0;        // grid rows, 0 the southernmost
    int Columns = 0;     // grid columns, 0 the westernmost
    const std::int32_t* RowStarts = nullptr;     // null: every row holds Columns points
    const std::int32_t* PointColumns = nullptr;  // null likewise

    /// The grid row of point q (0 <= q < PointCount).
    int RowOf(int q) const noexcept;
    /// The grid column of point q, which lies in grid row `row`.
    int ColumnOf(int q, int row) const noexcept;
    /// The index of the first point of grid row r (0 <= r <= Rows).
    int RowStart(int r) const noexcept;
};

/// The converted points of a slot (ConvertedCounts of them) on its grid.
BlockView ViewOfSlot(const MeshStore& store, int slot) noexcept;

/// pointCount points of a block of `rows` grid rows whose every row holds
/// `columns` points, as a .mem sheet's do.
BlockView FullRowsView(const MeshPoint* points, int pointCount, int rows, int columns) noexcept;

}  // namespace korvale::block
