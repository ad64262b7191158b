// The 3 x 3 neighbourhood of a cell as the gradient and curvature kernels
// read it, with `gdaldem -compute_edges`'s rules for what is missing:
//
//   0 1 2      row above (north)
//   3 4 5      the cell's own row, 4 the cell
//   6 7 8      row below (south)
//
// - Beyond the outer edge of the lattice a neighbour is extrapolated from the
//   two cells inside, 2 a - b (in float, as gdaldem computes it); on the
//   first and last rows the columns beyond a west or east edge are the edge
//   column itself instead (gdaldem clamps them there). An extrapolation from
//   a cell without a value has none. Where the lattice is a single cell
//   across, nothing lies inside to extrapolate from, and the cells beyond
//   have no value (gdaldem leaves such lattices without any result).
// - A neighbour without a value takes the cell's own height, so it adds no
//   gradient and never enters as a height of its own.
#pragma once

#include "raster/Window.h"

namespace korvale::raster::detail {

/// Where a cell lies on the lattice's outer edge.
struct EdgeCell {
    bool Top = false, Bottom = false, West = false, East = false;
};

inline EdgeCell EdgesOf(const HeightWindow& w, int r, int c) noexcept
{
    return {w.Edges.North && r == 0, w.Edges.South && r == w.Rows - 1, w.Edges.West && c == 0,
            w.Edges.East && c == w.Columns - 1};
}

/// Fills z with the neighbourhood of the cell at `centre` in rows of `s`
/// elements; `valid` tells a value from none. False when the cell itself has
/// no value (z is then left as it is). T is float for heights (extrapolated
/// in float, as gdaldem does) or double for the smoothed grids.
template <class T, class Valid>
inline bool Gather(const T* centre, std::ptrdiff_t s, EdgeCell e, Valid valid, double z[9]) noexcept
{
    const T h = *centre;
    if (!valid(h)) return false;

    if (!e.Top && !e.Bottom && !e.West && !e.East) {
        const T* p = centre - s - 1;
        const T v[9] = {p[0], p[1], p[2], p[s], p[s + 1], p[s + 2], p[2 * s], p[2 * s + 1], p[2 * s + 2]};
        bool all = true;
        for (const T x : v) all = all && valid(x);
        if (all) {
            for (int k = 0; k < 9; ++k) z[k] = v[k];
        } else {
            for (int k = 0; k < 9; ++k) z[k] = valid(v[k]) ? v[k] : h;
        }
        return true;
    }

    // An edge cell: each neighbour by its offset, extrapolated where the
    // offset leaves the lattice.
    const bool rowsInside = !(e.Top && e.Bottom), columnsInside = !(e.West && e.East);
    auto extrapolate = [&](const T* a, const T* b, double& out) {
        if (!valid(*a) || !valid(*b)) return false;
        out = static_cast<T>(T{2} * *a - *b);
        return true;
    };
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            const int k = (dr + 1) * 3 + (dc + 1);
            const bool rowOut = (dr < 0 && e.Top) || (dr > 0 && e.Bottom);
            const bool columnOut = (dc < 0 && e.West) || (dc > 0 && e.East);
            bool has = false;
            if (e.Top || e.Bottom) {
                // First or last row: columns clamp, rows extrapolate.
                const T* inRow = centre + (columnOut ? 0 : dc);
                if (!rowOut) {
                    z[k] = inRow[dr * s];
                    has = valid(inRow[dr * s]);
                } else {
                    has = rowsInside && extrapolate(inRow, inRow - dr * s, z[k]);
                }
            } else {
                // Any other row: columns extrapolate.
                const T* inRow = centre + dr * s;
                if (!columnOut) {
                    z[k] = inRow[dc];
                    has = valid(inRow[dc]);
                } else {
                    has = columnsInside && extrapolate(inRow, inRow - dc, z[k]);
                }
            }
            if (!has) z[k] = h;
        }
    }
    return true;
}

/// The neighbourhood of block cell (r, c) of a window of heights.
inline bool GatherNeighbourhood(const HeightWindow& w, int r, int c, double z[9]) noexcept
{
    return Gather(w.At(r, c), w.Stride, EdgesOf(w, r, c), [&w](float v) { return w.HasValue(v); }, z);
}

}  // namespace korvale::raster::detail
