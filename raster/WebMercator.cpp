/*
 * Converts between degrees, Web Mercator metres and pixels at a zoom, and builds tile bounds, tile
 * ranges, matching zooms and row spacing on that. Pixel y grows southwards from the north edge,
 * and the world is tileSize x 2^zoom pixels across, so a tileSize of 1 turns pixels into tile
 * units. Longitude scales linearly, while latitude passes through Mercator metres.
 */
#include "raster/WebMercator.h"

#include <algorithm>
#include <cmath>

namespace korvale::raster {

namespace {

constexpr double DegreesToRadians = std::numbers::pi / 180.0;
constexpr double RadiansToDegrees = 180.0 / std::numbers::pi;

// Pixels across the world at a zoom.
double PixelsAcross(int zoom, int tileSize) noexcept { return std::ldexp(static_cast<double>(tileSize), zoom); }

// A small allowance for a pixel that equals a cell but for rounding.
constexpr double NoLarger = 1.0 + 1e-12;

}  // namespace

double MercatorX(double longitude) noexcept { return MercatorRadius * longitude * DegreesToRadians; }

double MercatorY(double latitude) noexcept
{
    // Written as a negation so that NaN is caught as well.
    if (!(std::abs(latitude) <= 90.0)) return std::nan("");
    // The tangent of the rounded pi/2 is large but finite, so the poles get their infinity
    // explicitly.
    if (std::abs(latitude) == 90.0) return std::copysign(HUGE_VAL, latitude);
    return MercatorRadius * std::asinh(std::tan(latitude * DegreesToRadians));
}

double LongitudeOfMercatorX(double x) noexcept { return x / MercatorRadius * RadiansToDegrees; }

double LatitudeOfMercatorY(double y) noexcept { return std::atan(std::sinh(y / MercatorRadius)) * RadiansToDegrees; }

double PixelXOfLongitude(double longitude, int zoom, int tileSize) noexcept
{
    return (longitude + 180.0) / 360.0 * PixelsAcross(zoom, tileSize);
}

double PixelYOfLatitude(double latitude, int zoom, int tileSize) noexcept
{
    return (1.0 - MercatorY(latitude) / MercatorHalfWorld) / 2.0 * PixelsAcross(zoom, tileSize);
}

double LongitudeOfPixelX(double x, int zoom, int tileSize) noexcept
{
    return x / PixelsAcross(zoom, tileSize) * 360.0 - 180.0;
}

double LatitudeOfPixelY(double y, int zoom, int tileSize) noexcept
{
    return LatitudeOfMercatorY((1.0 - 2.0 * y / PixelsAcross(zoom, tileSize)) * MercatorHalfWorld);
}

MercatorBox TileBoundsMetres(const TileId& tile) noexcept
{
    // At zoom 1 a tile is MercatorHalfWorld wide, so tile (0, 0) runs from -MercatorHalfWorld to 0
    // in x and from 0 to MercatorHalfWorld in y.
    const double size = 2.0 * MercatorHalfWorld / std::ldexp(1.0, tile.Zoom);
    return {-MercatorHalfWorld + tile.X * size, MercatorHalfWorld - (tile.Y + 1) * size,
            -MercatorHalfWorld + (tile.X + 1) * size, MercatorHalfWorld - tile.Y * size};
}

GeoBox TileBoundsDegrees(const TileId& tile) noexcept
{
    // In tile units (tileSize 1), so the corners are exact fractions of the world.
    return {LongitudeOfPixelX(tile.X, tile.Zoom, 1), LatitudeOfPixelY(tile.Y + 1, tile.Zoom, 1),
            LongitudeOfPixelX(tile.X + 1, tile.Zoom, 1), LatitudeOfPixelY(tile.Y, tile.Zoom, 1)};
}

int NaturalZoomOfGeographic(double columnStep, double rowStep, double latitude, int tileSize) noexcept
{
    const double cosine = std::cos(latitude * DegreesToRadians);
    for (int zoom = 0; zoom < MaxZoom; ++zoom) {
        const double span = 360.0 / PixelsAcross(zoom, tileSize);
        // Picks the first zoom whose pixel is no larger than a cell either way; a pixel's height
        // in degrees is its width times the cosine. Steps of 0.01 degrees with 256-pixel tiles
        // need 2^zoom of at least 140.6, hence zoom 8.
        if (span <= columnStep * NoLarger && span * cosine <= rowStep * NoLarger) return zoom;
    }
    return MaxZoom;
}

int NaturalZoomOfMetres(double cellMetres, double latitude, int tileSize) noexcept
{
    const double ground = 2.0 * MercatorHalfWorld * std::cos(latitude * DegreesToRadians);
    for (int zoom = 0; zoom < MaxZoom; ++zoom)
        if (ground / PixelsAcross(zoom, tileSize) <= cellMetres * NoLarger) return zoom;
    return MaxZoom;
}

TileRange TilesCovering(const GeoBox& box, int zoom) noexcept
{
    // 2^zoom must fit an int, so zoom can be 30 at most.
    const int last = static_cast<int>(std::ldexp(1.0, zoom)) - 1;
    // Keeps the poles from giving infinite rows, which no int can hold.
    auto clampLatitude = [](double v) { return std::clamp(v, -MercatorMaxLatitude, MercatorMaxLatitude); };
    const double west = PixelXOfLongitude(box.West, zoom, 1), east = PixelXOfLongitude(box.East, zoom, 1);
    const double north = PixelYOfLatitude(clampLatitude(box.North), zoom, 1);
    const double south = PixelYOfLatitude(clampLatitude(box.South), zoom, 1);
    auto first = [&](double v) { return std::clamp(static_cast<int>(std::floor(v)), 0, last); };
    // From 1.2 to 3.0 the last tile is 2, to 3.2 it is 3. A box of no width at 3.0 still gets tile
    // 3, through floor(from).
    auto lastOf = [&](double from, double to) {
        // The tile holding the far edge, unless the edge is exactly its start.
        const double cell = std::ceil(to) - 1.0;
        return std::clamp(static_cast<int>(std::max(cell, std::floor(from))), 0, last);
    };
    TileRange range;
    range.Zoom = zoom;
    // A box with west beyond east, or with a NaN edge, returns with only Zoom set.
    if (!(west <= east) || !(north <= south)) return range;
    range.MinX = first(west);
    range.MaxX = lastOf(west, east);
    range.MinY = first(north);
    range.MaxY = lastOf(north, south);
    return range;
}

SpacingOfRow MercatorSpacing(int zoom, int tileSize, const geo::Ellipsoid& ellipsoid)
{
    const double span = 360.0 / PixelsAcross(zoom, tileSize);
    return [=](int row) {
        const double latitude = LatitudeOfPixelY(row + 0.5, zoom, tileSize);
        const RowSpacing perDegree = MetresPerDegree(latitude, ellipsoid);
        const double cosine = std::cos(latitude * DegreesToRadians);
        // Mercator stretches both axes alike, so a pixel spans fewer degrees of latitude than of
        // longitude, by the cosine.
        return RowSpacing{perDegree.X * span, perDegree.Y * span * cosine};
    };
}

}  // namespace korvale::raster
