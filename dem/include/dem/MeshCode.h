// Mesh-code arithmetic of the Japanese standard grid squares: the area a
// first-, second- or third-level mesh code names, the exact lattice of a
// sheet divided into cells, and where one grid lies in another's lattice.
// Everything is counted in ticks (DemGrid.h), so no rounding enters until a
// value is turned into degrees once, at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dem/DemGrid.h"

namespace korvale::dem {

/// The rectangle a mesh code names, in ticks: its south-west corner and size.
struct MeshArea {
    int Level = 0;  // 1, 2 or 3
    std::int64_t South = 0;
    std::int64_t West = 0;
    std::int64_t Height = 0;
    std::int64_t Width = 0;
};

/// The area of a mesh code: 4 digits "pquv" (first level: latitude pq / 1.5
/// degrees, longitude uv + 100 degrees; 40' x 1 degree), 6 digits "pquvrw"
/// (second level, r and w 0..7: 5' x 7'30"), 8 digits "pquvrwxy" (third
/// level, x and y 0..9: 30" x 45"). Nothing for any other text.
std::optional<MeshArea> AreaOfMeshCode(std::string_view code) noexcept;

/// The nearest double to ticks / TicksPerDegree.
double DegreesOfTicks(std::int64_t ticks) noexcept;

/// The lattice of an area cut into columns x rows equal cells; not Exact when
/// the sizes do not divide into whole ticks (or a count is not positive).
LatticeTicks LatticeOfArea(const MeshArea& area, int columns, int rows) noexcept;

/// Each value of an exact lattice as the nearest double, degrees.
GeoTransform GeoOfTicks(const LatticeTicks& ticks) noexcept;

/// Where the north-west corner of `of` lies in the lattice of `in`, in whole
/// rows (southward) and columns (eastward); negative when north or west of
/// it. Nothing unless both are exact, their steps are equal and the corners
/// differ by whole steps.
struct LatticeOffset {
    std::int64_t Rows = 0;
    std::int64_t Columns = 0;
};
std::optional<LatticeOffset> OffsetInLattice(const LatticeTicks& of, const LatticeTicks& in) noexcept;

}  // namespace korvale::dem
