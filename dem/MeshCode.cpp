/*
 * Turns mesh codes into areas and areas into height lattices, in integer ticks so that borders and
 * steps compare exactly. AreaOfMeshCode gives the area, LatticeOfArea divides it into cells, and
 * OffsetInLattice places one lattice in another. Degrees appear only at the end, in GeoOfTicks.
 */
#include "dem/MeshCode.h"

namespace korvale::dem {

namespace {

constexpr std::int64_t ArcSeconds(std::int64_t seconds) { return seconds * TicksPerArcSecond; }

// Digit value, or -1 for anything else.
int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

}  // namespace

std::optional<MeshArea> AreaOfMeshCode(std::string_view code) noexcept
{
    if (code.size() != 4 && code.size() != 6 && code.size() != 8) return std::nullopt;
    int d[8] = {};
    for (std::size_t i = 0; i < code.size(); ++i) {
        d[i] = Digit(code[i]);
        if (d[i] < 0) return std::nullopt;
    }
    // Each further pair of digits refines the area: 53394535 starts at 35°20' N 139° E, moves to
    // 35°40' 139°37'30" with 45 and to 35°41'30" 139°41'15" with 35.
    MeshArea area;
    area.Level = 1;
    // First level: pq is 1.5 x the latitude (40' a step), uv the longitude - 100.
    area.South = (d[0] * 10 + d[1]) * ArcSeconds(2400);
    area.West = (100 + d[2] * 10 + d[3]) * ArcSeconds(3600);
    area.Height = ArcSeconds(2400);
    area.Width = ArcSeconds(3600);
    if (code.size() >= 6) {
        // The second level splits the first 8 by 8 (2400 / 300), so a digit 8 or 9 would leave the
        // area; the third splits by 10 and takes any digit.
        if (d[4] > 7 || d[5] > 7) return std::nullopt;
        area.Level = 2;
        area.South += d[4] * ArcSeconds(300);
        area.West += d[5] * ArcSeconds(450);
        area.Height = ArcSeconds(300);
        area.Width = ArcSeconds(450);
    }
    if (code.size() == 8) {
        area.Level = 3;
        area.South += d[6] * ArcSeconds(30);
        area.West += d[7] * ArcSeconds(45);
        area.Height = ArcSeconds(30);
        area.Width = ArcSeconds(45);
    }
    return area;
}

double DegreesOfTicks(std::int64_t ticks) noexcept
{
    // Both operands are exact doubles (|ticks| < 2^53), so the quotient is
    // the correctly rounded value.
    return static_cast<double>(ticks) / static_cast<double>(TicksPerDegree);
}

LatticeTicks LatticeOfArea(const MeshArea& area, int columns, int rows) noexcept
{
    LatticeTicks t;
    // The sign checks come first because a remainder by zero is undefined.
    if (columns <= 0 || rows <= 0 || area.Width % columns != 0 || area.Height % rows != 0) return t;
    t.Exact = true;
    t.West = area.West;
    t.North = area.South + area.Height;
    t.ColumnStep = area.Width / columns;
    t.RowStep = area.Height / rows;
    return t;
}

GeoTransform GeoOfTicks(const LatticeTicks& ticks) noexcept
{
    return {DegreesOfTicks(ticks.West), DegreesOfTicks(ticks.ColumnStep), DegreesOfTicks(ticks.North),
            DegreesOfTicks(ticks.RowStep)};
}

std::optional<LatticeOffset> OffsetInLattice(const LatticeTicks& of, const LatticeTicks& in) noexcept
{
    if (!of.Exact || !in.Exact || of.ColumnStep != in.ColumnStep || of.RowStep != in.RowStep ||
        in.ColumnStep <= 0 || in.RowStep <= 0)
        return std::nullopt;
    const std::int64_t east = of.West - in.West;
    const std::int64_t south = in.North - of.North;
    // With a step of 10 ticks, 30 east is column 3 and 35 is no offset; a lattice that starts west
    // or north of the other gets negative offsets.
    if (east % in.ColumnStep != 0 || south % in.RowStep != 0) return std::nullopt;
    return LatticeOffset{south / in.RowStep, east / in.ColumnStep};
}

}  // namespace korvale::dem
