// The store of loaded blocks: one slot per tab of the main window, 256 slots,
// filled by the loader, walked by the scene drawing and read by the exports.
//
// Scene axes: x east, y up, z south; one unit is 10 m on every axis.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace korvale::mesh {

inline constexpr int MeshColumns = 200;          // heights per data record
inline constexpr int MaxMeshTabs = 256;          // slots; selection names keep 8 bits for the tab
inline constexpr std::size_t MeshRecordLength = 1011;  // bytes of a record that are ever read
inline constexpr int MaxRowCount = 999;          // RowCount is a 3-digit field

/// One converted grid point, laid out as a vertex: x = easting km x 100,
/// y = height field x 0.01, z = northing km x (-100).
struct MeshPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(MeshPoint) == 3 * sizeof(float), "MeshPoint must be a plain vertex");

/// Axis-aligned bounds of one converted grid row, at the stored heights.
struct RowBox {
    MeshPoint Min;
    MeshPoint Max;
};

/// Slot n belongs to tab n. Slots 0..LastTab are in use. Point order within a
/// slot: index = i x 200 + k, i the grid row from the south (0), k the column
/// from the west (0). Arrays are allocated once, at their final size, when the
/// slot's header has been decoded, and never grown.
struct MeshStore {
    int LastTab = -1;

    /// RowCount x 200 points per slot; zero-filled when allocated.
    std::array<std::unique_ptr<MeshPoint[]>, MaxMeshTabs> Points;
    /// RowCount x 200 once the header is decoded; 0 until then, so a slot reads
    /// as empty while its load starts.
    std::array<int, MaxMeshTabs> PointCounts{};
    /// Points converted so far (whole rows); only these are drawn and picked.
    std::array<int, MaxMeshTabs> ConvertedCounts{};
    /// Per point the red, green and blue bytes of its height band, filled as the
    /// point is converted (a colour array for glColorPointer).
    std::array<std::unique_ptr<std::uint8_t[]>, MaxMeshTabs> Colors;
    /// One box per grid row, filled as the row is converted.
    std::array<std::unique_ptr<RowBox[]>, MaxMeshTabs> RowBoxes;
    /// Corners south-west, north-west, north-east, south-east, at y = 0.
    std::array<std::array<MeshPoint, 4>, MaxMeshTabs> Outlines{};
    /// The path each slot was loaded from, exactly as the catalogue listed it.
    std::array<std::string, MaxMeshTabs> FileNames;

    /// Centre of the newest block's outline.
    double SceneCenterX = 0.0;
    double SceneCenterZ = 0.0;
    /// The tab whose block is drawn raised; -1 for none.
    int SelectedTab = -1;
};

}  // namespace korvale::mesh
