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
#include <vector>

#include "base/Vector3.h"
#include "block/BlockGeo.h"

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

/// Where the scene turns while a block is the newest: the middle of its
/// outline, x and z in scene units.
struct SceneCenter {
    double X = 0.0;
    double Z = 0.0;
};

/// Slot n belongs to tab n; slots 0..LastTab may be in use. Points are stored
/// row by row from the south (grid row 0), each row west to east; a row holds
/// the cells that have a value, so a row of a .mem sheet holds all 200 and a
/// row of an XML DEM tile may hold fewer. Arrays are allocated once, at their
/// final size, when the block is added, and never grown.
///
/// The windows read the members; only the functions below write the blocks:
/// a load claims its slot (ClaimSlot), adds its block whole once the header
/// is decoded (AddBlock), then its rows from the south (AddRow); RemoveBlock
/// frees the slot. SelectedTab is the window's to set.
struct MeshStore {
    int LastTab = -1;

    /// PointCounts points per slot; zero-filled when allocated.
    std::array<std::unique_ptr<MeshPoint[]>, MaxMeshTabs> Points;
    /// The points a block holds once loaded; 0 until it is added, so a slot
    /// reads as empty while its load starts.
    std::array<int, MaxMeshTabs> PointCounts{};
    /// Points converted so far (whole rows); only these are drawn and picked.
    std::array<int, MaxMeshTabs> ConvertedCounts{};
    /// Per point the red, green and blue bytes of its height band, filled as the
    /// point is converted (a colour array for glColorPointer).
    std::array<std::unique_ptr<std::uint8_t[]>, MaxMeshTabs> Colors;
    /// One box per grid row (its points, and its sea cells where it has
    /// them), filled as the row is converted.
    std::array<std::unique_ptr<RowBox[]>, MaxMeshTabs> RowBoxes;
    /// The block's grid: rows from the south, columns from the west.
    std::array<int, MaxMeshTabs> GridRows{};
    std::array<int, MaxMeshTabs> GridColumns{};
    /// Only for a block whose rows leave cells out: the index of the first
    /// point of each grid row (GridRows + 1 entries, the last PointCounts) and
    /// the grid column of every point. Empty where every row holds GridColumns
    /// points (point index = row x GridColumns + column).
    std::array<std::vector<std::int32_t>, MaxMeshTabs> RowStarts;
    std::array<std::vector<std::int32_t>, MaxMeshTabs> PointColumns;
    /// Corners south-west, north-west, north-east, south-east, at y = 0.
    std::array<std::array<MeshPoint, 4>, MaxMeshTabs> Outlines{};
    /// The path each slot was loaded from, exactly as the catalogue listed it.
    std::array<std::string, MaxMeshTabs> FileNames;
    /// Whether a load holds the slot (claimed, not yet removed).
    std::array<bool, MaxMeshTabs> InUse{};
    /// The number of the slot's block: a new one with every block added,
    /// never given twice in a run (so a block added where another was, even
    /// at the same address, is not taken for it), 0 for none. Caches of what a
    /// block looks like are kept by it; the largest is the newest block.
    std::array<std::uint64_t, MaxMeshTabs> Serials{};
    /// Each block's own center.
    std::array<SceneCenter, MaxMeshTabs> Centers{};
    /// Where each block lies on the earth (its lattice and datum), from which
    /// the scene places it in one frame with the others.
    std::array<BlockGeo, MaxMeshTabs> Geos;
    /// The sea cells of a tile that hold no height (class 海水面, written
    /// -9999): no points, never listed, exported or picked, but drawn at sea
    /// level in the sea colour as a sheet's sea is. Laid out as RowStarts and
    /// PointColumns lay out the points (empty where the block has none), at
    /// y = SeaCellHeight; SeaConverted of them converted, with the rows.
    std::array<std::unique_ptr<MeshPoint[]>, MaxMeshTabs> SeaPoints;
    std::array<std::vector<std::int32_t>, MaxMeshTabs> SeaRowStarts;
    std::array<std::vector<std::int32_t>, MaxMeshTabs> SeaColumns;
    std::array<int, MaxMeshTabs> SeaConverted{};

    /// Center of the newest block's outline.
    double SceneCenterX = 0.0;
    double SceneCenterZ = 0.0;
    /// The tab whose block is drawn raised; -1 for none.
    int SelectedTab = -1;
};

/// A block as a load hands it to the store once its header is decoded: its
/// grid, which cells hold points, its outline and center. Its points follow
/// row by row (AddRow).
struct NewBlock {
    int Rows = 0;     // grid rows, 0 the southernmost
    int Columns = 0;  // grid columns, 0 the westernmost
    /// Only where rows leave cells out: the first point of each grid row
    /// (Rows + 1 entries from 0, never falling, the last the point count) and
    /// the grid column of every point, rising within its row. Both empty where
    /// every row holds Columns points.
    std::vector<std::int32_t> RowStarts;
    std::vector<std::int32_t> PointColumns;
    /// Corners south-west, north-west, north-east, south-east, at y = 0.
    std::array<MeshPoint, 4> Outline{};
    SceneCenter Center;
    /// Where the grid lies on the earth; unknown for a block built by hand.
    BlockGeo Geo;
    /// Only where the block has sea cells without a height: their layout as
    /// RowStarts and PointColumns give the points' (Rows + 1 entries), both
    /// empty otherwise.
    std::vector<std::int32_t> SeaRowStarts;
    std::vector<std::int32_t> SeaColumns;

    /// Rows x Columns, or the last of RowStarts.
    std::int64_t PointCount() const noexcept;
};

/// Gives slot to a load of fileName: the block the slot held, if any, is
/// removed (RemoveBlock); then the slot is in use, reads as empty (no points)
/// and has its file name, and LastTab reaches it.
void ClaimSlot(MeshStore& store, int slot, std::string fileName);

/// Adds a block to slot whole: its arrays at their final size (points and
/// colours zero, every row's box empty), its grid, layout, outline and center,
/// a new serial, and PointCounts last; ConvertedCounts is 0. The scene center
/// becomes the block's, the slot is in use and LastTab reaches it. Where the
/// arrays cannot be had (std::bad_alloc) the store is left as it was. The
/// caller checks 1 <= PointCount() <= MaxBlockPoints and a layout as
/// NewBlock describes it.
void AddBlock(MeshStore& store, int slot, NewBlock block);

/// The stored height of a sea cell without a height: the sea's, drawn at 0.
inline constexpr float SeaCellHeight = -999.9f;

/// Converts grid row `row` of slot's block, the next one from the south (rows
/// come in order, once each): its points west to east from their plane
/// coordinates, km (x = easting x 100, z = northing x (-100)), and heights y in
/// scene units, with the colour of each height band and the row's box. Then
/// ConvertedCounts ends with the row. Reads as many values as the row holds
/// points. A block with sea cells gives theirs too (seaNorthing, seaEasting,
/// as many as the row holds sea cells), which SeaConverted then ends with.
void AddRow(MeshStore& store, int slot, int row, const double* northing, const double* easting, const float* y,
            const double* seaNorthing = nullptr, const double* seaEasting = nullptr);

/// Takes slot's block out of the store: its arrays released, its counts,
/// grid, outline, file name and serial cleared, the slot free. LastTab falls
/// to the last slot in use (-1 for none), the scene center returns to that of
/// the newest block left ((0, 0) for none), and a SelectedTab of the slot
/// becomes -1, so the scene's bounds and center are those of the blocks left.
/// Also frees a slot that was claimed but never given its block.
void RemoveBlock(MeshStore& store, int slot);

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

/// The converted sea cells of a slot (SeaConverted of them) on its grid;
/// no points where the block has none.
BlockView SeaViewOfSlot(const MeshStore& store, int slot) noexcept;

/// pointCount points of a block of `rows` grid rows whose every row holds
/// `columns` points, as a .mem sheet's do.
BlockView FullRowsView(const MeshPoint* points, int pointCount, int rows, int columns) noexcept;

}  // namespace korvale::block
