// Web Mercator (EPSG:3857) XYZ tile arithmetic: tile bounds in metres and in
// degrees, longitude and latitude to global pixels and back, the natural
// zoom of an input and the tiles that cover a box.
//
// The projection is the sphere of radius 6378137 m applied to WGS 84
// longitudes and latitudes (JGD2011's agree with them to well under a
// metre; Tokyo datum grids must be moved to JGD2011 first). Tile (0, 0) of
// every zoom has its north-west corner at 180 W, 85.0511 N; x runs east and
// y south, 2^zoom tiles each way, each TileSize pixels across (256 or 512).
// Global pixel coordinates run from 0 at that corner to 2^zoom x TileSize; a
// pixel's centre is at its index + 0.5. MBTiles numbers rows the other way
// (TMS: 2^zoom - 1 - y); that is the container's business.
//
// The natural zoom of an input is the smallest zoom whose pixel is no larger
// than the input's cell at its latitude. At 256 pixels, for GSI's grids
// over Japan's latitudes (24 to 46 N):
//   50 m (2.25" x 1.5")   zoom 12
//   10 m (0.4" x 0.4")    zoom 14
//    5 m (0.2" x 0.2")    zoom 15
//    1 m (a 1 m cell)     zoom 17 north of 33.14 N, 18 south of it
// and one zoom less at 512 pixels.
#pragma once

#include <cstdint>
#include <numbers>

#include "raster/Window.h"

namespace korvale::raster {

/// EPSG:3857's sphere, metres.
inline constexpr double MercatorRadius = 6378137.0;
/// Half the world's width in metres: the x of 180 E and the y of the top edge.
inline constexpr double MercatorHalfWorld = std::numbers::pi * MercatorRadius;
/// The latitude of the top edge, degrees: atan(sinh(pi)).
inline constexpr double MercatorMaxLatitude = 85.05112877980659;
/// The deepest zoom these routines take (pixels still fit an int64 at 512).
inline constexpr int MaxZoom = 30;

struct TileId {
    int Zoom = 0;
    int X = 0;
    int Y = 0;

    friend bool operator==(const TileId&, const TileId&) = default;
};

/// A box in EPSG:3857 metres.
struct MercatorBox {
    double West = 0.0, South = 0.0, East = 0.0, North = 0.0;
};

/// A box in degrees of longitude and latitude.
struct GeoBox {
    double West = 0.0, South = 0.0, East = 0.0, North = 0.0;
};

/// EPSG:3857 x and y of a longitude and latitude (degrees). Latitudes beyond
/// +-90 give NaN; +-90 itself gives +-infinity.
double MercatorX(double longitude) noexcept;
double MercatorY(double latitude) noexcept;
/// The longitude and latitude of an EPSG:3857 x and y.
double LongitudeOfMercatorX(double x) noexcept;
double LatitudeOfMercatorY(double y) noexcept;

/// The global pixel coordinate of a longitude / latitude at a zoom, and back.
double PixelXOfLongitude(double longitude, int zoom, int tileSize) noexcept;
double PixelYOfLatitude(double latitude, int zoom, int tileSize) noexcept;
double LongitudeOfPixelX(double x, int zoom, int tileSize) noexcept;
double LatitudeOfPixelY(double y, int zoom, int tileSize) noexcept;

/// A tile's outer bounds in metres, and in degrees.
MercatorBox TileBoundsMetres(const TileId& tile) noexcept;
GeoBox TileBoundsDegrees(const TileId& tile) noexcept;

/// The natural zoom of a geographic lattice of cells columnStep x rowStep
/// degrees, judged at `latitude`: the smallest zoom at which a pixel spans no
/// more longitude than a cell and no more latitude than a cell there. A
/// pixel spans cos(latitude) times as much latitude as longitude, most near
/// the equator: for a lattice over a range of latitudes pass the latitude
/// nearest the equator, and the zoom holds all over it. MaxZoom when no zoom
/// is fine enough.
int NaturalZoomOfGeographic(double columnStep, double rowStep, double latitude, int tileSize) noexcept;

/// The natural zoom of a projected lattice of square cells `cellMetres` on a
/// side at `latitude`: the smallest zoom whose pixel, 2 pi R cos(latitude) /
/// (TileSize 2^zoom) metres on the ground, is no larger than the cell.
int NaturalZoomOfMetres(double cellMetres, double latitude, int tileSize) noexcept;

/// The tiles of a zoom that a box of longitude and latitude (degrees)
/// touches, as an inclusive range of columns and rows. A box edge that lies
/// exactly on a tile edge does not take in the tile beyond it; latitudes are
/// clamped to the projection's top and bottom edges.
struct TileRange {
    int Zoom = 0;
    int MinX = 0, MinY = 0, MaxX = -1, MaxY = -1;

    std::int64_t Count() const noexcept
    {
        return MaxX < MinX || MaxY < MinY ? 0
                                          : std::int64_t{MaxX - MinX + 1} * std::int64_t{MaxY - MinY + 1};
    }
};
TileRange TilesCovering(const GeoBox& box, int zoom) noexcept;

/// The ground spacing of the pixel rows of a zoom (global pixel row index,
/// 0 at the top edge), metres on the ellipsoid: a pixel spans 360 / (TileSize
/// 2^zoom) degrees of longitude and cos(latitude) times that of latitude.
SpacingOfRow MercatorSpacing(int zoom, int tileSize, const geo::Ellipsoid& ellipsoid = geo::Grs80());

}  // namespace korvale::raster
