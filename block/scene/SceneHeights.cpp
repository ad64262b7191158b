/*
 * Turns positions in latitude and longitude into heights in metres, read from the grid cells of
 * the blocks in a MeshStore. A scene query goes through its tabs and keeps the finest block that
 * has a height there. Each block blends the four cells around the position, and corners past its
 * edge are asked of the other tabs in the list. Where nothing is known the result is empty, which
 * callers must keep apart from the sea's height of 0.
 */
#include "block/scene/SceneHeights.h"

#include <cmath>

#include "block/MeshScene.h"
#include "block/scene/SceneDetail.h"

namespace korvale::block {

// Grid points sit at whole rows and columns, so the box reaches half a cell past them: 3 rows span
// -0.5 to 2.5. A bad tab or an unknown grid gives an inverted box, South 1 and North -1.
GeoBox AreaOfBlock(const MeshStore& store, int tab)
{
    GeoBox box{1.0, 0.0, -1.0, 0.0};
    if (tab < 0 || tab >= MaxMeshTabs) return box;
    const auto t = static_cast<std::size_t>(tab);
    const BlockGeo& geo = store.Geos[t];
    const int rows = store.GridRows[t], columns = store.GridColumns[t];
    if (!geo.Known || rows < 1 || columns < 1) return box;
    bool first = true;
    for (const double r : {-0.5, rows - 0.5})
        for (const double c : {-0.5, columns - 0.5}) {
            const LatLon p = geo.Jgd2011At(r, c);
            // The first corner replaces the inverted box; merged into it, a longitude of 135 would
            // leave West at 0.
            if (first) {
                box = {p.Latitude, p.Longitude, p.Latitude, p.Longitude};
                first = false;
                continue;
            }
            box.South = std::min(box.South, p.Latitude);
            box.North = std::max(box.North, p.Latitude);
            box.West = std::min(box.West, p.Longitude);
            box.East = std::max(box.East, p.Longitude);
        }
    return box;
}

std::optional<double> CellHeight(const MeshStore& store, int tab, int row, int column)
{
    const BlockView land = ViewOfSlot(store, tab);
    if (const int q = detail::PointAt(land, row, column); q >= 0)
        return static_cast<double>(DrawnHeight(land.Points[q].y)) * 10.0;  // scene units of 10 m
    const BlockView sea = SeaViewOfSlot(store, tab);
    if (sea.Points && detail::PointAt(sea, row, column) >= 0) return 0.0;
    return std::nullopt;
}

std::optional<double> BlockHeightAt(const MeshStore& store, int tab, const LatLon& jgd2011, const std::vector<int>* beyond)
{
    if (tab < 0 || tab >= MaxMeshTabs) return std::nullopt;
    const auto t = static_cast<std::size_t>(tab);
    const BlockGeo& geo = store.Geos[t];
    const int rows = store.GridRows[t], columns = store.GridColumns[t];
    if (!geo.Known || rows < 1 || columns < 1 || store.ConvertedCounts[t] == 0) return std::nullopt;
    const auto [row, column] = geo.GridOf(jgd2011);
    // Negated so that a NaN row or column is refused too, before the conversion to int.
    if (!(row >= -0.5 && row <= rows - 0.5 && column >= -0.5 && column <= columns - 0.5)) return std::nullopt;
    // Floor rather than truncation: row -0.3 gives r0 -1 and tr 0.7, keeping both weights within 0
    // to 1.
    const int r0 = static_cast<int>(std::floor(row)), c0 = static_cast<int>(std::floor(column));
    const double tr = row - r0, tc = column - c0;
    double sum = 0.0, weights = 0.0;
    for (int dr = 0; dr <= 1; ++dr)
        for (int dc = 0; dc <= 1; ++dc) {
            const double w = (dr ? tr : 1.0 - tr) * (dc ? tc : 1.0 - tc);
            if (w <= 0.0) continue;
            const int r = r0 + dr, c = c0 + dc;
            std::optional<double> h;
            if (r >= 0 && r < rows && c >= 0 && c < columns) {
                h = CellHeight(store, tab, r, c);
            } else if (beyond) {
                // A lattice point beyond the block: the blocks beside it
                // there, so that heights run on across a seam.
                const LatLon p = geo.Jgd2011At(r, c);
                // The inner call passes no list, so the search stops one block away; the first tab
                // in list order with a height wins.
                for (const int other : *beyond)
                    if (other != tab && (h = BlockHeightAt(store, other, p))) break;
            }
            if (!h) continue;
            sum += w * *h;
            weights += w;
        }
    if (!(weights > 0.0)) return std::nullopt;
    // Dividing by the weights found makes up for missing corners: at row 4.25 on a whole column,
    // with row 5 absent, 0.75 h / 0.75 gives row 4's height.
    return sum / weights;
}

std::optional<std::pair<int, double>> SceneHeightAt(const MeshStore& store, const LatLon& jgd2011)
{
    std::vector<int> tabs;
    for (int tab = 0; tab <= std::min(store.LastTab, MaxMeshTabs - 1); ++tab) tabs.push_back(tab);
    return SceneHeightAt(store, jgd2011, tabs);
}

std::optional<std::pair<int, double>> SceneHeightAt(const MeshStore& store, const LatLon& jgd2011,
                                                    const std::vector<int>& tabs)
{
    std::optional<std::pair<int, double>> found;
    double finest = 0.0;
    for (const int tab : tabs) {
        // Geos is indexed before any range check, so callers must pass tabs from 0 to MaxMeshTabs
        // - 1.
        const double cell = std::abs(store.Geos[static_cast<std::size_t>(tab)].LatitudeStep);
        // Among equal cell sizes the earlier tab stays.
        if (found && cell >= finest) continue;
        if (const std::optional<double> h = BlockHeightAt(store, tab, jgd2011, &tabs)) {
            found = std::pair{tab, *h};
            finest = cell;
        }
    }
    return found;
}

// The height is the drawn one in metres, without the lift of a raised block.
std::optional<korvale::plot::GeoPoint> PositionOfPoint(const MeshStore& store, int tab, int q)
{
    if (tab < 0 || tab >= MaxMeshTabs) return std::nullopt;
    const BlockGeo& geo = store.Geos[static_cast<std::size_t>(tab)];
    const BlockView view = ViewOfSlot(store, tab);
    if (!geo.Known || q < 0 || q >= view.PointCount) return std::nullopt;
    const int row = view.RowOf(q);
    const LatLon at = geo.Jgd2011At(row, view.ColumnOf(q, row));
    return korvale::plot::GeoPoint{at.Latitude, at.Longitude, static_cast<double>(DrawnHeight(view.Points[q].y)) * 10.0};
}

}  // namespace korvale::block
