// Heights of the loaded blocks anywhere on the earth, from the cells
// themselves: a JGD2011 latitude and longitude found on a block's lattice
// (through its datum), the four cells around it interpolated bilinearly.
// What a profile reads along its line and what a relief map of a block reads
// of its neighbours beyond its edges.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "block/BlockGeo.h"
#include "block/MeshStore.h"
#include "plot/GeoText.h"

namespace korvale::block {

/// A box of JGD2011 latitudes and longitudes, degrees.
struct GeoBox {
    double South = 0.0, West = 0.0, North = 0.0, East = 0.0;
    bool Contains(const LatLon& p) const noexcept
    {
        return p.Latitude >= South && p.Latitude <= North && p.Longitude >= West && p.Longitude <= East;
    }
    bool Meets(const GeoBox& other) const noexcept
    {
        return other.South <= North && other.North >= South && other.West <= East && other.East >= West;
    }
};

/// The JGD2011 box of the area of tab's block: its cells, half a cell
/// beyond the outer cell centres on every side; an empty box (South above
/// North) for a block without a lattice.
GeoBox AreaOfBlock(const MeshStore& store, int tab);

/// The height of a cell of tab's block in metres as it is drawn: a point's
/// own, the sea (a sheet's sea points, a tile's sea cells) 0; nothing for a
/// cell without a value or not yet converted. row from the south.
std::optional<double> CellHeight(const MeshStore& store, int tab, int row, int column);

/// The height in metres of tab's block at a JGD2011 position: the four cell
/// centres around its grid position interpolated bilinearly, the cells
/// without a value left out and the weights of the others renormalised.
/// Within half a cell beyond the outer cell centres (the block's own area)
/// the lattice points beyond the block are read from the blocks of beyond
/// (their heights there), or, with none, the outer cells stand for what lies
/// beyond. Nothing outside that area, for a block without a lattice, or where
/// none of the cells has a value.
std::optional<double> BlockHeightAt(const MeshStore& store, int tab, const LatLon& jgd2011,
                                    const std::vector<int>* beyond = nullptr);

/// The height there of the block with the finest cells of those that have
/// one (a 5 m tile before a 50 m sheet; of equal cells the lowest tab), read
/// across its edges from the others, and which block that is; nothing where
/// no block has one.
std::optional<std::pair<int, double>> SceneHeightAt(const MeshStore& store, const LatLon& jgd2011);
/// The same among the given tabs only (in rising order).
std::optional<std::pair<int, double>> SceneHeightAt(const MeshStore& store, const LatLon& jgd2011,
                                                    const std::vector<int>& tabs);

/// Where point q of tab's block lies on the earth: the JGD2011 latitude and
/// longitude of its grid position (through its datum) and its height as
/// drawn, metres (the sea 0). Nothing for a point not converted or a block
/// without a lattice.
std::optional<korvale::plot::GeoPoint> PositionOfPoint(const MeshStore& store, int tab, int q);

}  // namespace korvale::block
