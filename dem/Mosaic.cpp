/*
 * Fits tiles into one mosaic: each is checked against the first tile's datum and lattice, the
 * joint extent is measured in whole steps from that tile's corner, and offsets are rebased to the
 * mosaic's north-west corner.
 */
#include "dem/Mosaic.h"

#include <algorithm>
#include <limits>

namespace korvale::dem {

MosaicTile TileOf(const DemGrid& grid) noexcept { return {grid.Ticks, grid.Columns, grid.Rows, grid.Datum}; }

MosaicLayout LayOutMosaic(std::span<const MosaicTile> tiles)
{
    MosaicLayout layout;
    if (tiles.empty()) return layout;
    const MosaicTile& first = tiles.front();
    auto fits = [&](const MosaicTile& tile) {
        return tile.Columns > 0 && tile.Rows > 0 && tile.Datum == first.Datum &&
               OffsetInLattice(tile.Ticks, first.Ticks).has_value();
    };
    // The offsets of the first tile from itself decide whether it has a lattice at all.
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (!fits(tiles[i])) layout.Misfits.push_back(i);
    // Past this point every tile has an offset, which the unchecked dereference below relies on.
    if (!layout.Misfits.empty()) return layout;

    // The extent in whole steps relative to the first tile's corner.
    std::int64_t north = 0, west = 0, south = 0, east = 0;
    std::vector<LatticeOffset> relative;
    relative.reserve(tiles.size());
    for (const MosaicTile& tile : tiles) {
        const LatticeOffset at = *OffsetInLattice(tile.Ticks, first.Ticks);
        relative.push_back(at);
        // Zero is the first tile's own corner, so north and west never end above zero.
        north = std::min(north, at.Rows);
        west = std::min(west, at.Columns);
        south = std::max(south, at.Rows + tile.Rows);
        east = std::max(east, at.Columns + tile.Columns);
    }
    // Measured in 64 bits, so the casts to int below cannot truncate.
    constexpr std::int64_t Limit = std::numeric_limits<std::int32_t>::max();
    if (south - north > Limit || east - west > Limit) {
        layout.TooLarge = true;
        return layout;
    }
    layout.Ticks = first.Ticks;
    // Rows count southwards: with north at -150, the corner moves up 150 row steps and a tile at
    // row 0 gets offset 150.
    layout.Ticks.North -= north * first.Ticks.RowStep;
    layout.Ticks.West += west * first.Ticks.ColumnStep;
    layout.Rows = static_cast<int>(south - north);
    layout.Columns = static_cast<int>(east - west);
    layout.Offsets.reserve(tiles.size());
    for (const LatticeOffset& at : relative) layout.Offsets.push_back({at.Rows - north, at.Columns - west});
    return layout;
}

}  // namespace korvale::dem
