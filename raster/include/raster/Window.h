// What every relief kernel reads: a block of Float32 heights with a halo of
// cells around it, the spacing of its rows in metres and which of its sides
// lie on the outer edge of the lattice it was cut from. Blocks come from the
// pipeline (Pipeline.h) or straight from a grid held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "dem/DemGrid.h"
#include "geo/GeoConv.h"

namespace korvale::raster {

/// A rectangle of a lattice: its north-west cell and its size in cells.
/// Rows run south and columns east, as in a DemGrid; a window with its halo
/// may reach beyond the lattice (negative Row or Column).
struct BlockRect {
    int Column = 0;
    int Row = 0;
    int Columns = 0;
    int Rows = 0;

    friend bool operator==(const BlockRect&, const BlockRect&) = default;
};

/// The ground size of the cells of one row, metres: X east-west, Y
/// north-south. On a geographic lattice X shrinks with the cosine of the
/// row's latitude; Y changes a little too (the meridian's curvature), and is
/// taken per row so that a cell's result never depends on the extent of the
/// run it was computed in.
struct RowSpacing {
    double X = 0.0;
    double Y = 0.0;
};

/// Which sides of a block lie on the outer edge of the lattice: the halo
/// beyond such a side is outside the lattice, and the 3 x 3 kernels
/// extrapolate there as `gdaldem -compute_edges` does (Neighbourhood.h)
/// instead of treating it as cells without a value.
struct LatticeEdges {
    bool North = false;
    bool South = false;
    bool West = false;
    bool East = false;
};

/// A block of heights and its halo as a kernel reads it. Heights points at
/// the north-west cell of the window, (Rows + 2 Halo) rows of Stride floats
/// each, of which the first Columns + 2 Halo are read; the block's own cells
/// start Halo rows and Halo columns in. A cell holds no value when it equals
/// NoData or is NaN; such a cell never enters a neighbour's result as a
/// height. Spacing points at the spacing of the window's first row, one
/// entry per window row (Rows + 2 Halo).
struct HeightWindow {
    const float* Heights = nullptr;
    std::ptrdiff_t Stride = 0;
    int Columns = 0;
    int Rows = 0;
    int Halo = 0;
    const RowSpacing* Spacing = nullptr;
    LatticeEdges Edges;
    float NoData = dem::NoData;

    /// The height at block row r, column c (both may reach into the halo).
    const float* At(int r, int c) const noexcept
    {
        return Heights + static_cast<std::ptrdiff_t>(r + Halo) * Stride + (c + Halo);
    }
    const RowSpacing& SpacingOf(int r) const noexcept { return Spacing[r + Halo]; }
    bool HasValue(float v) const noexcept { return v == v && v != NoData; }
};

/// The spacing of any row of a lattice (rows outside it included, for halos).
using SpacingOfRow = std::function<RowSpacing(int row)>;

/// Metres per degree of longitude and of latitude at a geodetic latitude
/// (degrees) on an ellipsoid: a cos(phi) / W and a (1 - e2) / W^3 with
/// W = sqrt(1 - e2 sin^2 phi), times pi / 180.
RowSpacing MetresPerDegree(double latitude, const geo::Ellipsoid& ellipsoid = geo::Grs80()) noexcept;

/// The spacing of a geographic lattice (GDAL's geotransform of a north-up
/// grid, degrees), each row at the latitude of its cells' centres. Row 0 is
/// the lattice's northernmost row.
SpacingOfRow GeographicSpacing(const dem::GeoTransform& geo, const geo::Ellipsoid& ellipsoid = geo::Grs80());

/// The spacing of a projected lattice of cells x by y metres.
SpacingOfRow PlaneSpacing(double x, double y);

}  // namespace korvale::raster
