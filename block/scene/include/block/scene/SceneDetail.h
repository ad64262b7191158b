// The pure half of drawing the scene, shared by frames and picks: boxes of
// grid rows at their drawn heights, how far apart a block's grid points lie,
// which grid point lies at a row and column, and the chunks of a block that
// frames draw: a group of rows at a row and column step, as points or as a
// lit surface, at the drawn heights (sea flat at sea level). No GL here.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "block/MeshStore.h"

namespace korvale::block::detail {

/// The union of the boxes of rows [first, end) at their stored heights.
RowBox UnionOfRows(const RowBox* rows, int first, int end);

/// The box with its heights as drawn: the sea's range taken to sea level
/// (DrawnRange), then lifted by `lift`. Holds every point of the rows as it
/// is drawn.
RowBox Drawn(RowBox box, float lift);

/// Grid rows of the block converted whole.
int ConvertedRows(const BlockView& block);

/// From one grid point to its neighbour along a row (Column, east) and to the
/// next row (Row, north), scene units in x and z: from the block's outline,
/// or where it has none from the rows' extent (then due east and north).
struct GridSteps {
    double RowX = 0.0, RowZ = -1.0;
    double ColumnX = 1.0, ColumnZ = 0.0;
};
GridSteps StepsOf(const BlockView& block, const std::array<MeshPoint, 4>& outline, const RowBox* rows,
                  int convertedRows);

/// The largest power of two (1 .. MaxDetailStep) by which points spacingPx
/// pixels apart may be thinned and still lie at most targetPx apart.
inline constexpr int MaxDetailStep = 128;
int DetailStep(double spacingPx, double targetPx);

/// The index of the grid point at row and column, or -1 where the block has
/// none (a cell left out, or not yet converted).
int PointAt(const BlockView& block, int row, int column);

/// The first grid point of row `row` in columns [column, column + span), or
/// -1 where there is none: what a thinned frame draws for that stretch, so
/// that a cell left out here and there opens no hole larger than itself.
int FirstPointFrom(const BlockView& block, int row, int column, int span);

/// What a frame draws of one group of rows: vertices at their drawn heights
/// with their band colours (and normals for a surface), triangles for a
/// surface.
struct Chunk {
    std::vector<MeshPoint> Points;
    std::vector<std::uint8_t> Colors;     // red, green, blue per vertex
    std::vector<std::int8_t> Normals;     // x, y, z per vertex, x 127; surfaces only
    std::vector<std::uint32_t> Triangles; // three vertices each, counter-clockwise from above

    std::size_t Bytes() const
    {
        return Points.size() * sizeof(MeshPoint) + Colors.size() + Normals.size() +
               Triangles.size() * sizeof(std::uint32_t);
    }
};

/// The points of rows [rowFirst, rowEnd) whose row is a multiple of rowStep,
/// and of those, for every stretch of columnStep columns from a multiple of
/// it, the first point (FirstPointFrom); then the same of the block's sea
/// cells without a height (sea: SeaViewOfSlot, or null), in the sea colour.
void BuildPoints(const BlockView& block, const std::uint8_t* colors, int rowFirst, int rowEnd, int rowStep,
                 int columnStep, Chunk& chunk, const BlockView* sea = nullptr);

/// The surface over rows [rowFirst, rowEnd) at a row and column step: the
/// grid rows that are multiples of rowStep, and the block's last converted
/// row, of the group, joined to the first such row after it; the columns
/// that are multiples of columnStep (each vertex the first point of its
/// stretch, FirstPointFrom) and the last column. The block's edges
/// reach out half a grid step (steps), so that neighbouring blocks meet. A
/// cell is split into two triangles, each drawn where its three corners are
/// points of the block (so cells left out stay open); sea corners lie at sea
/// level, so sea cells are flat and coasts slope down to it. Normals from the
/// neighbours one step away on either side, at the drawn heights. A block's
/// sea cells without a height (sea, or null) are corners too, at sea level
/// in the sea colour, where the block has no point.
void BuildSurface(const BlockView& block, const std::uint8_t* colors, const GridSteps& steps, int rowFirst,
                  int rowEnd, int convertedRows, int rowStep, int columnStep, Chunk& chunk,
                  const BlockView* sea = nullptr);

}  // namespace korvale::block::detail
