// Web tile addresses and the numbering of tiles that PMTiles archives use:
// zoom by zoom from z0, each zoom's tiles along a Hilbert curve, so that
// tiles near each other on the map are near each other in the file.
#pragma once

#include <cstdint>

namespace korvale::tiles {

/// The finest zoom a tile may have. JavaScript readers of PMTiles hold tile
/// ids in doubles, exact to 2^53; ids of z27 go beyond.
inline constexpr int MaxTileZoom = 26;

/// An XYZ tile: x from 0 at 180 W eastwards, y from 0 at 85.0511 N
/// southwards, each below 2^Z.
struct TileKey {
    int Z = 0;
    std::uint32_t X = 0;
    std::uint32_t Y = 0;

    friend bool operator==(const TileKey&, const TileKey&) = default;
};

/// True when 0 <= Z <= MaxTileZoom and X, Y < 2^Z.
bool IsValidTile(const TileKey& key) noexcept;

/// The tile's id: the count of tiles of the coarser zooms, (4^Z - 1) / 3, plus
/// its position on zoom Z's Hilbert curve. key must be valid.
std::uint64_t TileIdOf(const TileKey& key) noexcept;

/// The tile an id names; ids beyond MaxTileZoom's last give an invalid key
/// (Z = MaxTileZoom + 1).
TileKey TileOfId(std::uint64_t id) noexcept;

}  // namespace korvale::tiles
