// Web tile addresses and the numbering of tiles that PMTiles archives use:
// zoom by zoom from z0, each zoom's tiles along a Hilbert curve, so that
// tiles near each other on the map are near each other in the file.
#pragma once

#include <cstdint>

#include "raster/WebMercator.h"

namespace korvale::tiles {

/// An XYZ tile (raster::TileId): x from 0 at 180 W eastwards, y from 0 at
/// 85.0511 N southwards, each below 2^Zoom.
using raster::TileId;

/// The finest zoom a tile may have. JavaScript readers of PMTiles hold tile
/// ids in doubles, exact to 2^53; ids of z27 go beyond.
inline constexpr int MaxTileZoom = 26;

/// True when 0 <= Zoom <= MaxTileZoom and 0 <= X, Y < 2^Zoom.
bool IsValidTile(const TileId& key) noexcept;

/// The tile's id: the count of tiles of the coarser zooms, (4^Zoom - 1) / 3,
/// plus its position on the zoom's Hilbert curve. key must be valid.
std::uint64_t TileIdOf(const TileId& key) noexcept;

/// The tile an id names; ids beyond MaxTileZoom's last give an invalid key
/// (Zoom = MaxTileZoom + 1).
TileId TileOfId(std::uint64_t id) noexcept;

}  // namespace korvale::tiles
