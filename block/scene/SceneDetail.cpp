#include "block/scene/SceneDetail.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "block/MeshScene.h"

namespace korvale::block::detail {

// Every pick runs this over every converted row of every block, so on x86 it
// takes four rows at a time in SSE registers (lanes 0..2 of each load are used).
RowBox UnionOfRows(const RowBox* rows, int first, int end)
{
    RowBox b = RowBox::Empty();
#if defined(__SSE2__) || defined(_M_X64)
    static_assert(sizeof(RowBox) == 6 * sizeof(float), "a row box is six packed floats");
    // Min from (min.x, min.y, min.z, max.x), max from (min.z, max.x, max.y, max.z):
    // both loads stay inside the row's own box.
    __m128 lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        lo[k] = _mm_set1_ps(std::numeric_limits<float>::infinity());
        hi[k] = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    }
    int r = first;
    for (; r + 4 <= end; r += 4) {
        for (int k = 0; k < 4; ++k) {
            lo[k] = _mm_min_ps(lo[k], _mm_loadu_ps(&rows[r + k].Min.x));
            hi[k] = _mm_max_ps(hi[k], _mm_loadu_ps(&rows[r + k].Min.z));
        }
    }
    for (; r < end; ++r) {
        lo[0] = _mm_min_ps(lo[0], _mm_loadu_ps(&rows[r].Min.x));
        hi[0] = _mm_max_ps(hi[0], _mm_loadu_ps(&rows[r].Min.z));
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, _mm_min_ps(_mm_min_ps(lo[0], lo[1]), _mm_min_ps(lo[2], lo[3])));
    _mm_store_ps(h, _mm_max_ps(_mm_max_ps(hi[0], hi[1]), _mm_max_ps(hi[2], hi[3])));
    b.Min = {l[0], l[1], l[2]};
    b.Max = {h[1], h[2], h[3]};
#else
    for (int r = first; r < end; ++r) b.Add(rows[r]);
#endif
    return b;
}

// Lifting rounds y + lift to float, as the drawn points are rounded, which
// keeps the order of heights: the lifted bounds hold every lifted point.
RowBox Drawn(RowBox box, float lift)
{
    if (box.IsEmpty()) return box;
    const auto [low, high] = DrawnRange(box.Min.y, box.Max.y);
    box.Min.y = static_cast<float>(static_cast<double>(low) + lift);
    box.Max.y = static_cast<float>(static_cast<double>(high) + lift);
    return box;
}

int ConvertedRows(const BlockView& block)
{
    if (!block.RowStarts) return block.Columns > 0 ? std::min(block.Rows, block.PointCount / block.Columns) : 0;
    // The rows whose end lies within the converted points.
    const std::int32_t* end = std::upper_bound(block.RowStarts + 1, block.RowStarts + block.Rows + 1, block.PointCount);
    return static_cast<int>(end - (block.RowStarts + 1));
}

GridSteps StepsOf(const BlockView& block, const std::array<MeshPoint, 4>& outline, const RowBox* rows,
                  int convertedRows)
{
    GridSteps steps;
    if (block.Rows > 0 && block.Columns > 0) {
        // Corners south-west, north-west, north-east, south-east, around the grid.
        steps.ColumnX = (static_cast<double>(outline[3].x) - outline[0].x) / block.Columns;
        steps.ColumnZ = (static_cast<double>(outline[3].z) - outline[0].z) / block.Columns;
        steps.RowX = (static_cast<double>(outline[1].x) - outline[0].x) / block.Rows;
        steps.RowZ = (static_cast<double>(outline[1].z) - outline[0].z) / block.Rows;
    }
    const auto usable = [](double x, double z) {
        const double length = std::hypot(x, z);
        return std::isfinite(length) && length > 0.0;
    };
    if (!usable(steps.ColumnX, steps.ColumnZ) || !usable(steps.RowX, steps.RowZ)) {
        double east = 1.0, north = 1.0;
        if (rows && convertedRows > 0) {
            const RowBox all = UnionOfRows(rows, 0, convertedRows);
            east = (static_cast<double>(all.Max.x) - all.Min.x) / std::max(1, block.Columns - 1);
            north = (static_cast<double>(all.Max.z) - all.Min.z) / std::max(1, convertedRows - 1);
        }
        steps = {0.0, -(usable(north, 0.0) ? north : 1.0), usable(east, 0.0) ? east : 1.0, 0.0};
    }
    return steps;
}

int DetailStep(double spacingPx, double targetPx)
{
    int step = 1;
    while (step < MaxDetailStep && 2.0 * step * spacingPx <= targetPx) step *= 2;
    return step;
}

int FirstPointFrom(const BlockView& block, int row, int column, int span)
{
    if (row < 0 || row >= block.Rows || column < 0 || column >= block.Columns) return -1;
    const int start = block.RowStart(row);
    const int end = block.RowStart(row + 1);
    if (end > block.PointCount) return -1;
    if (!block.PointColumns) return start + column;
    const std::int32_t* last = block.PointColumns + end;
    const std::int32_t* at = std::lower_bound(block.PointColumns + start, last, column);
    return at != last && *at < column + span ? static_cast<int>(at - block.PointColumns) : -1;
}

int PointAt(const BlockView& block, int row, int column) { return FirstPointFrom(block, row, column, 1); }

namespace {

// The first multiple of step at or after row.
int FirstMultiple(int row, int step) { return (row + step - 1) / step * step; }

MeshPoint DrawnPoint(const MeshPoint& p) { return {p.x, DrawnHeight(p.y), p.z}; }

const std::uint8_t SeaRgb[3] = {SeaColor.R, SeaColor.G, SeaColor.B};

void AppendVertex(const MeshPoint& p, const std::uint8_t* c, Chunk& chunk)
{
    chunk.Points.push_back(DrawnPoint(p));
    chunk.Colors.insert(chunk.Colors.end(), c, c + 3);
}

void Append(const BlockView& block, const std::uint8_t* colors, int q, Chunk& chunk)
{
    AppendVertex(block.Points[q], colors ? colors + 3 * static_cast<std::size_t>(q) : SeaRgb, chunk);
}

// A grid vertex of the block or of its sea: the first point of the stretch
// of columns [column, column + span) in row, the block's before the sea's.
struct Corner {
    const MeshPoint* Point = nullptr;
    const std::uint8_t* Color = nullptr;
    int Key = -1;  // tells corners apart: the block's point index, or below -1 a sea cell's
};

Corner CornerAt(const BlockView& block, const std::uint8_t* colors, const BlockView* sea, int row, int column, int span)
{
    if (const int q = FirstPointFrom(block, row, column, span); q >= 0)
        return {&block.Points[q], colors + 3 * static_cast<std::size_t>(q), q};
    if (sea && sea->Points)
        if (const int q = FirstPointFrom(*sea, row, column, span); q >= 0) return {&sea->Points[q], SeaRgb, -2 - q};
    return {};
}

void Clear(Chunk& chunk)
{
    chunk.Points.clear();
    chunk.Colors.clear();
    chunk.Normals.clear();
    chunk.Triangles.clear();
}

}  // namespace

namespace {

void AppendPoints(const BlockView& block, const std::uint8_t* colors, int rowFirst, int rowEnd, int rowStep,
                  int columnStep, Chunk& chunk)
{
    for (int r = FirstMultiple(rowFirst, rowStep); r < rowEnd; r += rowStep) {
        if (block.RowStart(r + 1) > block.PointCount) break;
        const int start = block.RowStart(r), end = block.RowStart(r + 1);
        if (!block.PointColumns) {
            for (int c = 0; c < end - start; c += columnStep) Append(block, colors, start + c, chunk);
        } else {
            // The first point of each stretch of columnStep columns.
            int stretch = -1;
            for (int q = start; q < end; ++q)
                if (block.PointColumns[q] / columnStep != stretch) {
                    stretch = block.PointColumns[q] / columnStep;
                    Append(block, colors, q, chunk);
                }
        }
    }
}

}  // namespace

void BuildPoints(const BlockView& block, const std::uint8_t* colors, int rowFirst, int rowEnd, int rowStep,
                 int columnStep, Chunk& chunk, const BlockView* sea)
{
    Clear(chunk);
    AppendPoints(block, colors, rowFirst, rowEnd, rowStep, columnStep, chunk);
    if (sea && sea->Points) AppendPoints(*sea, nullptr, rowFirst, rowEnd, rowStep, columnStep, chunk);
}

void BuildSurface(const BlockView& block, const std::uint8_t* colors, const GridSteps& steps, int rowFirst,
                  int rowEnd, int convertedRows, int rowStep, int columnStep, Chunk& chunk, const BlockView* sea)
{
    Clear(chunk);
    const int lastRow = convertedRows - 1;
    if (lastRow < 0 || block.Columns <= 0) return;
    // Grid rows and columns of the vertices, each with a shift in grid steps:
    // the block's edges reach out half a step, to where its neighbours' do.
    struct Line {
        int Index;
        double Shift;
    };
    std::vector<Line> rows;
    if (rowFirst == 0) rows.push_back({0, -0.5});
    for (int r = FirstMultiple(rowFirst, rowStep); r < rowEnd && r <= lastRow; r += rowStep) rows.push_back({r, 0.0});
    // Joined to the next group's first row, or closed at the block's last row.
    const int next = std::min(FirstMultiple(rowEnd, rowStep), lastRow);
    if (next >= rowFirst && (rows.empty() || next > rows.back().Index)) rows.push_back({next, 0.0});
    if (rowEnd >= convertedRows && lastRow == block.Rows - 1) rows.push_back({lastRow, 0.5});
    std::vector<Line> columns{{0, -0.5}};
    for (int c = 0; c < block.Columns; c += columnStep) columns.push_back({c, 0.0});
    if (columns.back().Index != block.Columns - 1) columns.push_back({block.Columns - 1, 0.0});
    columns.push_back({block.Columns - 1, 0.5});

    const auto drawnAt = [&](int row, int column, const MeshPoint& fallback) {
        const Corner corner =
            CornerAt(block, colors, sea, std::clamp(row, 0, lastRow), std::clamp(column, 0, block.Columns - 1), 1);
        return corner.Point ? DrawnPoint(*corner.Point) : fallback;
    };
    // The normal of the surface through the neighbours a step away: along
    // the row (east) cross along the column (north) points up.
    const auto normalAt = [&](int r, int c, const MeshPoint& p) {
        const MeshPoint east = drawnAt(r, c + columnStep, p), west = drawnAt(r, c - columnStep, p);
        const MeshPoint north = drawnAt(r + rowStep, c, p), south = drawnAt(r - rowStep, c, p);
        const double ax = east.x - west.x, ay = east.y - west.y, az = east.z - west.z;
        const double bx = north.x - south.x, by = north.y - south.y, bz = north.z - south.z;
        double n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        std::array<std::int8_t, 3> out{0, 127, 0};
        if (length > 0.0 && n[1] > 0.0)
            for (int i = 0; i < 3; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(std::lround(n[i] / length * 127.0));
        return out;
    };

    const std::size_t width = columns.size();
    std::vector<std::int32_t> grid(rows.size() * width, -1);
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
        const Line& row = rows[ri];
        std::array<std::int8_t, 3> normal{};
        int normalOf = -1;
        for (std::size_t ci = 0; ci < width; ++ci) {
            const Line& column = columns[ci];
            // An inner vertex stands for its stretch up to the next column.
            const int span = column.Shift == 0.0 && ci + 1 < width ? columns[ci + 1].Index - column.Index : 1;
            const Corner corner = CornerAt(block, colors, sea, row.Index, column.Index, std::max(span, 1));
            if (!corner.Point) continue;
            grid[ri * width + ci] = static_cast<std::int32_t>(chunk.Points.size());
            AppendVertex(*corner.Point, corner.Color, chunk);
            MeshPoint& p = chunk.Points.back();
            if (corner.Key != normalOf) normal = normalAt(row.Index, column.Index, p);
            normalOf = corner.Key;
            chunk.Normals.insert(chunk.Normals.end(), normal.begin(), normal.end());
            p.x = static_cast<float>(p.x + column.Shift * steps.ColumnX + row.Shift * steps.RowX);
            p.z = static_cast<float>(p.z + column.Shift * steps.ColumnZ + row.Shift * steps.RowZ);
        }
    }
    for (std::size_t ri = 0; ri + 1 < rows.size(); ++ri) {
        for (std::size_t ci = 0; ci + 1 < width; ++ci) {
            // a b: the southern corners west to east, c d: the northern ones.
            const std::int32_t a = grid[ri * width + ci], b = grid[ri * width + ci + 1];
            const std::int32_t c = grid[(ri + 1) * width + ci], d = grid[(ri + 1) * width + ci + 1];
            const auto add = [&chunk](std::int32_t u, std::int32_t v, std::int32_t w) {
                chunk.Triangles.insert(chunk.Triangles.end(), {static_cast<std::uint32_t>(u),
                                                               static_cast<std::uint32_t>(v),
                                                               static_cast<std::uint32_t>(w)});
            };
            const int present = (a >= 0) + (b >= 0) + (c >= 0) + (d >= 0);
            if (present == 4) {
                add(a, b, c);
                add(b, d, c);
            } else if (present == 3) {
                if (a < 0) add(b, d, c);
                else if (b < 0) add(a, d, c);
                else if (c < 0) add(a, b, d);
                else add(a, b, c);
            }
        }
    }
}

}  // namespace korvale::block::detail
