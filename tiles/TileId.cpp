#include "tiles/TileId.h"

#include <utility>

namespace korvale::tiles {

namespace {

// Tiles of the zooms coarser than z: 1 + 4 + ... + 4^(z-1).
std::uint64_t TilesAbove(int z) noexcept { return ((std::uint64_t{1} << (2 * z)) - 1) / 3; }

// The classic Hilbert curve step: quadrant (rx, ry) of a square of side s is
// turned so that the curve inside it runs on from the previous quadrant.
void Rotate(std::uint64_t s, std::uint64_t& x, std::uint64_t& y, std::uint64_t rx, std::uint64_t ry) noexcept
{
    if (ry == 0) {
        if (rx == 1) {
            x = s - 1 - x;
            y = s - 1 - y;
        }
        std::swap(x, y);
    }
}

}  // namespace

bool IsValidTile(const TileId& key) noexcept
{
    if (key.Zoom < 0 || key.Zoom > MaxTileZoom) return false;
    const std::uint64_t side = std::uint64_t{1} << key.Zoom;
    return key.X >= 0 && key.Y >= 0 && static_cast<std::uint64_t>(key.X) < side &&
           static_cast<std::uint64_t>(key.Y) < side;
}

std::uint64_t TileIdOf(const TileId& key) noexcept
{
    const std::uint64_t n = std::uint64_t{1} << key.Zoom;
    std::uint64_t x = static_cast<std::uint64_t>(key.X);
    std::uint64_t y = static_cast<std::uint64_t>(key.Y);
    std::uint64_t d = 0;
    for (std::uint64_t s = n / 2; s > 0; s /= 2) {
        const std::uint64_t rx = (x & s) != 0 ? 1 : 0;
        const std::uint64_t ry = (y & s) != 0 ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        Rotate(n, x, y, rx, ry);
    }
    return TilesAbove(key.Zoom) + d;
}

TileId TileOfId(std::uint64_t id) noexcept
{
    int z = 0;
    while (z <= MaxTileZoom && id >= TilesAbove(z + 1)) ++z;
    if (z > MaxTileZoom) return {MaxTileZoom + 1, 0, 0};
    const std::uint64_t n = std::uint64_t{1} << z;
    std::uint64_t t = id - TilesAbove(z);
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    for (std::uint64_t s = 1; s < n; s *= 2) {
        const std::uint64_t rx = 1 & (t / 2);
        const std::uint64_t ry = 1 & (t ^ rx);
        Rotate(s, x, y, rx, ry);
        x += s * rx;
        y += s * ry;
        t /= 4;
    }
    return {z, static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace korvale::tiles
