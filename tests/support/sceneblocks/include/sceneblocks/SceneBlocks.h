// Blocks built by hand in a MeshStore, through the store as a loader fills
// it, for the scene and pick tests and benchmarks; a camera as the plot
// window sets it up, and the window position of a scene point in double.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "block/MeshScene.h"
#include "block/MeshStore.h"
#include "mesh/MeshFormat.h"
#include "plot/Picking.h"

namespace korvale::test {

/// A block of Rows x 200 grid points, rows running north (toward -z), columns
/// east, turned by Angle radians as grid convergence turns real sheets.
struct BlockSpec {
    int Slot = 0;
    int Rows = 10;
    double OriginX = 0.0;  // south-west grid point
    double OriginZ = 0.0;
    double Step = 5.0;     // 50 m
    double Angle = 0.0;
    std::function<float(int row, int column)> Height = [](int, int) { return 0.0f; };
    int ConvertedRows = -1;  // -1: all
    /// Cells left out, as an XML tile leaves out its cells without a height;
    /// empty: every cell is a point.
    std::function<bool(int row, int column)> LeftOut;
};

/// Fills slot block.Slot as a loader does, through the store: the block
/// (its layout, and the outline of the grid's corners pushed out by half a
/// step), then its converted rows from their plane coordinates.
inline void AddBlock(block::MeshStore& store, const BlockSpec& block)
{
    using mesh::MeshColumns;
    using block::MeshPoint;
    const auto present = [&](int i, int k) { return !block.LeftOut || !block.LeftOut(i, k); };
    const double c = std::cos(block.Angle), s = std::sin(block.Angle);
    // Scene x and z of a grid position, unrounded.
    auto at = [&](double row, double column) {
        const double east = column * block.Step, north = row * block.Step;
        return std::array<double, 2>{block.OriginX + east * c - north * s, block.OriginZ - north * c - east * s};
    };
    auto place = [&](double row, double column) {
        const auto [x, z] = at(row, column);
        return MeshPoint{static_cast<float>(x), 0.0f, static_cast<float>(z)};
    };
    block::NewBlock added;
    added.Rows = block.Rows;
    added.Columns = MeshColumns;
    if (block.LeftOut) {
        for (int i = 0; i < block.Rows; ++i) {
            added.RowStarts.push_back(static_cast<std::int32_t>(added.PointColumns.size()));
            for (int k = 0; k < MeshColumns; ++k)
                if (present(i, k)) added.PointColumns.push_back(k);
        }
        added.RowStarts.push_back(static_cast<std::int32_t>(added.PointColumns.size()));
        if (added.PointColumns.size() == static_cast<std::size_t>(block.Rows) * MeshColumns) {
            added.RowStarts.clear();
            added.PointColumns.clear();
        }
    }
    const double last = MeshColumns - 1;
    added.Outline = {place(-0.5, -0.5), place(block.Rows - 0.5, -0.5), place(block.Rows - 0.5, last + 0.5),
                     place(-0.5, last + 0.5)};
    const auto [centerX, centerZ] = at((block.Rows - 1) * 0.5, last * 0.5);
    added.Center = {centerX, centerZ};
    const int slot = block.Slot;
    block::AddBlock(store, slot, std::move(added));

    const int converted = block.ConvertedRows < 0 ? block.Rows : block.ConvertedRows;
    std::vector<double> northing, easting;
    std::vector<float> heights;
    for (int i = 0; i < converted; ++i) {
        northing.clear();
        easting.clear();
        heights.clear();
        for (int k = 0; k < MeshColumns; ++k) {
            if (!present(i, k)) continue;
            // Scene units are km x 100, north toward -z.
            const auto [x, z] = at(i, k);
            northing.push_back(-z / 100.0);
            easting.push_back(x / 100.0);
            heights.push_back(block.Height(i, k));
        }
        block::AddRow(store, slot, i, northing.data(), easting.data(), heights.data());
    }
}

/// count full sheets (999 rows) laid out as neighbouring sheets are, perBand
/// to a band from west to east, bands running north, over one rolling terrain
/// of heights 0 .. 170 units.
inline void AddNeighbouringSheets(block::MeshStore& store, int count, int perBand = 4)
{
    constexpr double Step = 5.0;
    const double width = mesh::MeshColumns * Step, depth = mesh::MaxRowCount * Step;
    for (int n = 0; n < count; ++n) {
        BlockSpec block;
        block.Slot = n;
        block.Rows = mesh::MaxRowCount;
        block.OriginX = (n % perBand) * width;
        block.OriginZ = -(n / perBand) * depth;
        block.Height = [x0 = block.OriginX, z0 = block.OriginZ](int i, int k) {
            const double x = x0 + k * Step, z = z0 - i * Step;
            return static_cast<float>(80.0 + 60.0 * std::sin(x * 0.004) * std::cos(z * 0.003) +
                                      25.0 * std::sin(x * 0.021 + z * 0.017));
        };
        AddBlock(store, block);
    }
}

/// A camera as the plot window sets it up: projection, look-at, viewport.
struct View {
    plot::Mat4 Projection;
    plot::Mat4 ModelView;
    std::array<int, 4> Viewport;
};

/// The window position (x, y from the lower-left corner, z the depth 0..1) of
/// a scene point, in double; Z outside 0..1 or W <= 0 when it is not visible.
struct WindowPos {
    double X = 0, Y = 0, Z = 0, W = 0;
};

inline WindowPos Project(const View& v, double x, double y, double z)
{
    const plot::Mat4 m = plot::Multiply(v.Projection, v.ModelView);
    double clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    WindowPos w;
    w.W = clip[3];
    w.X = v.Viewport[0] + (clip[0] / clip[3] + 1.0) * 0.5 * v.Viewport[2];
    w.Y = v.Viewport[1] + (clip[1] / clip[3] + 1.0) * 0.5 * v.Viewport[3];
    w.Z = clip[2] / clip[3] * 0.5 + 0.5;
    return w;
}

/// The y a point of the block is drawn at: the sea at 0, the selected block
/// raised.
inline float DrawnY(const block::MeshStore& store, int tab, float y)
{
    const float drawn = block::DrawnHeight(y);
    return tab == store.SelectedTab ? static_cast<float>(static_cast<double>(drawn) + block::SelectedLift) : drawn;
}

}  // namespace korvale::test
