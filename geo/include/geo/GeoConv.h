// Geodetic conversion for the Japanese plane rectangular coordinate system:
// the table of the 19 zone origins, the choice of a zone as the origin nearest
// to a position, and the Gauss-Krueger series that turns latitude and longitude
// on the Bessel 1841 ellipsoid (Tokyo datum) into northing and easting.
//
// Angles are decimal degrees, north and east positive; lengths are kilometres.
// x is the northing, y the easting. The central-meridian scale is 1 (not the
// 0.9999 of the official system). Nothing here reports errors: NaN in gives
// NaN out, and a zone number outside 1..19 projects with the origin of zone 9.
//
// Accuracy: within 1.5 degrees of longitude and 1 degree of latitude of a zone
// origin the series is within 0.005 mm of an exact transverse Mercator on the
// same ellipsoid (GeographicLib's TransverseMercatorExact, k0 = 1; measured
// worst case 0.0046 mm, in the northing of zones 11 to 13). Farther from the
// central meridian the easting error grows with about the seventh power of the
// longitude difference: 0.05 mm at 3 degrees.
//
// The results are reproducible to the bit: the formulas are evaluated in a fixed
// order (see GeoConv.cpp), and LatLonRowToPlane gives exactly the bits of
// LatLonToPlane.
#pragma once

#include <array>

namespace korvale::geo {

inline constexpr int ZoneCount = 19;

/// One zone origin, decimal degrees.
struct ZoneRow {
    double OriginLongitude = 0.0;
    double OriginLatitude = 0.0;
};

/// The origins of zones 1..19 at indices 1..19 (index 0 is unused), each the
/// double nearest to degrees + minutes / 60. The table holds them from program
/// start; InitZoneTable writes the same values again. Treat it as read-only.
extern std::array<ZoneRow, ZoneCount + 1> ZoneTable;

/// Fills ZoneTable from the degrees and minutes of each origin through
/// DmsToDegrees. Call it once at start-up; calling it again rewrites the same
/// values.
void InitZoneTable() noexcept;

/// degrees + minutes / 60 + seconds / 3600, summed in that order in long double
/// (at least double precision) and rounded once to double. The parts are summed
/// as given, so a southern or western angle needs all three negative. NaN in
/// any part gives NaN.
double DmsToDegrees(double degrees, double minutes, double seconds) noexcept;

/// The zone whose origin is nearest to (latitude, longitude), degrees, by the
/// straight-line distance in the plane of degrees: a degree of longitude weighs
/// as much as one of latitude, and no zone boundary is consulted. Ties go to the
/// lower zone. Returns 1..19 for any position within 999999999 degrees of an
/// origin (every real latitude and longitude), otherwise 0: NaN or infinite
/// input.
int SelectZone(double latitude, double longitude) noexcept;

/// Origin longitude and latitude of a zone, decimal degrees: the ZoneTable row
/// for 1..19, the origin of zone 9 for every other number.
ZoneRow ZoneOrigin(int zone) noexcept;

/// Length of the meridian of the Bessel ellipsoid from the equator to latitude
/// phi (radians, negative south), km, as a sine series in phi, 2phi, ..., 10phi.
/// e2 is the first eccentricity squared; the series coefficients are Bessel's,
/// so pass Bessel's e2. Within 4e-11 of the exact arc's length (0.43 mm from
/// the equator to the pole).
double MeridianArc(double phi, double e2) noexcept;

/// Easting and northing, km.
struct PlanePair {
    double Easting = 0.0;
    double Northing = 0.0;
};

/// The Gauss-Krueger series about the zone's origin (ZoneOrigin: zone 9 for a
/// number outside 1..19): terms to the fifth power of the longitude difference
/// for the easting, to the sixth for the northing, evaluated in the nesting
/// order given in GeoConv.cpp. Longitude first, then latitude, degrees. The
/// northing is measured from the origin's parallel along the central meridian,
/// the easting from the central meridian, km, central scale 1. Meant for the
/// zone's own area (see the accuracy above); it is evaluated for any input.
PlanePair GaussKrugerForward(double longitude, double latitude, int zone) noexcept;

/// Latitude and longitude (degrees) to the northing x and easting y (km) of a
/// zone: GaussKrugerForward with the arguments swapped. Both outputs are always
/// written; NaN in gives NaN in both.
void LatLonToPlane(double latitude, double longitude, double& x, double& y, int zone) noexcept;

/// One grid row: the same results as `count` calls of LatLonToPlane(latitude,
/// longitudes[k], x[k], y[k], zone), bit for bit, with every quantity that
/// depends only on the latitude and the zone computed once (about 40 times
/// faster for a row of 200). Writes nothing when count <= 0. x and y must not
/// overlap; either may be the longitudes array itself.
void LatLonRowToPlane(double latitude, const double* longitudes, int count, double* x, double* y,
                      int zone) noexcept;

}  // namespace korvale::geo
