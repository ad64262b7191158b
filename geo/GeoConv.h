// Geodetic conversion for the Japanese plane rectangular coordinate system:
// the table of the 19 zone origins, the choice of a zone as the origin nearest
// to a position, and the Gauss-Krueger series that turns latitude and longitude
// on the Bessel 1841 ellipsoid (Tokyo datum) into northing and easting.
//
// Angles are decimal degrees, north and east positive; lengths are kilometres.
// x is the northing, y the easting. The central-meridian scale is 1 (not the
// 0.9999 of the official system). Nothing here reports errors: NaN in gives
// NaN out, and a zone number outside 1..19 projects with the origin of zone 9.
#pragma once

#include <array>

namespace korvale::geo {

inline constexpr int ZoneCount = 19;

/// One zone origin, decimal degrees.
struct ZoneRow {
    double OriginLongitude = 0.0;
    double OriginLatitude = 0.0;
};

/// The origins of zones 1..19 at indices 1..19 (index 0 is unused). Filled by
/// InitZoneTable, constant afterwards.
extern std::array<ZoneRow, ZoneCount + 1> ZoneTable;

/// Fills ZoneTable from the degrees and minutes of each origin through
/// DmsToDegrees. Calling it again rewrites the same values.
void InitZoneTable() noexcept;

/// degrees + minutes / 60 + seconds / 3600, formed in at least double precision
/// and rounded once to double.
double DmsToDegrees(double degrees, double minutes, double seconds) noexcept;

/// The zone whose origin is nearest in the plane of degrees (a degree of
/// longitude weighs as much as one of latitude); ties go to the lower zone.
/// Returns 1..19, or 0 for NaN input.
int SelectZone(double latitude, double longitude) noexcept;

/// Origin longitude and latitude of a zone, decimal degrees: the ZoneTable row
/// for 1..19, the origin of zone 9 for every other number.
ZoneRow ZoneOrigin(int zone) noexcept;

/// Length of the meridian from the equator to latitude phi (radians), km, for
/// the ellipsoid's first eccentricity squared e2.
double MeridianArc(double phi, double e2) noexcept;

/// Easting and northing, km.
struct PlanePair {
    double Easting = 0.0;
    double Northing = 0.0;
};

/// The Gauss-Krueger series about the zone's origin: terms to the fifth power
/// of the longitude difference for the easting, to the sixth for the northing,
/// evaluated in the nesting order given in GeoConv.cpp. Longitude first.
PlanePair GaussKrugerForward(double longitude, double latitude, int zone) noexcept;

/// Latitude and longitude (degrees) to the northing x and easting y (km) of a zone.
void LatLonToPlane(double latitude, double longitude, double& x, double& y, int zone) noexcept;

/// One grid row: the same results as `count` calls of LatLonToPlane(latitude,
/// longitudes[k], x[k], y[k], zone), bit for bit, with every quantity that
/// depends only on the latitude computed once.
void LatLonRowToPlane(double latitude, const double* longitudes, int count, double* x, double* y,
                      int zone) noexcept;

}  // namespace korvale::geo
