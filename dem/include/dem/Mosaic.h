// The layout of a mosaic: grids that share one lattice placed in the smallest
// grid that holds them all, each at its exact offset, without resampling.
// Plain arithmetic in ticks (DemGrid.h), so a layout is known before any
// height is read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dem/DemGrid.h"
#include "dem/MeshCode.h"

namespace korvale::dem {

/// What a mosaic needs to know of one grid: its lattice, size and datum
/// (a DemGrid's fields; its heights are not looked at).
struct MosaicTile {
    LatticeTicks Ticks;
    int Columns = 0;
    int Rows = 0;
    DemDatum Datum = DemDatum::Tokyo;
};

/// The tile of a grid.
MosaicTile TileOf(const DemGrid& grid) noexcept;

struct MosaicLayout {
    /// The mosaic's lattice: the outer north-west corner of all tiles and
    /// their common steps.
    LatticeTicks Ticks;
    int Columns = 0;
    int Rows = 0;
    /// Per tile, in the order given: where its north-west cell lies in the
    /// mosaic (rows southward, columns eastward, both 0 or more).
    std::vector<LatticeOffset> Offsets;
    /// The tiles that do not fit the first tile's lattice (not exact, other
    /// steps, corners off by a part of a step, another datum, or no cells),
    /// in the order given; the first tile itself when it has no exact lattice
    /// or no cells. When any, the layout holds nothing else.
    std::vector<std::size_t> Misfits;
    /// True when the mosaic would have more than INT32_MAX columns or rows
    /// (GDAL's limit); the layout then holds nothing else.
    bool TooLarge = false;

    bool Ok() const noexcept { return Misfits.empty() && !TooLarge && Columns > 0; }
};

/// The layout of the tiles in the order given; an empty list gives an empty
/// layout (Ok false).
MosaicLayout LayOutMosaic(std::span<const MosaicTile> tiles);

}  // namespace korvale::dem
