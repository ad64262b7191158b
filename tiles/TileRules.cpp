/*
 * Throws for input a tile set cannot hold: std::invalid_argument for bad tiles or ids,
 * std::logic_error for a call after the finish.
 */
#include "TileRules.h"

#include <stdexcept>

namespace korvale::tiles {

std::string TileName(const TileId& key)
{
    return std::to_string(key.Zoom) + "/" + std::to_string(key.X) + "/" + std::to_string(key.Y);
}

void CheckTile(const TileSetInfo& info, const TileId& key, std::string_view bytes)
{
    // A valid tile can still be refused here: a set of zooms 5 to 8 turns away a z9 tile.
    if (!IsValidTile(key) || key.Zoom < info.MinZoom || key.Zoom > info.MaxZoom)
        throw std::invalid_argument("tile " + TileName(key) + " is not one of the set's zooms " +
                                    std::to_string(info.MinZoom) + " to " + std::to_string(info.MaxZoom));
    if (bytes.empty()) throw std::invalid_argument("tile " + TileName(key) + " has no bytes");
}

void CheckSortedIds(const std::vector<std::uint64_t>& ids)
{
    // Compares neighbours only, so the ids must be sorted: 3, 7, 7 is refused, but 7, 3, 7 would
    // pass.
    CheckSortedIds(ids.begin(), ids.end(), [](std::uint64_t id) { return id; });
}

void CheckOpen(bool finished)
{
    if (finished) throw std::logic_error("tile set already finished");
}

void RefuseRepeatedTile(std::uint64_t id)
{
    throw std::invalid_argument("tile " + TileName(TileOfId(id)) + " given twice");
}

void RefuseEmptySet() { throw std::invalid_argument("a tile set of no tiles"); }

}  // namespace korvale::tiles
