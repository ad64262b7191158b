// Geodetic conversion for the Japanese plane rectangular coordinate system:
// the table of the 19 zone origins, the choice of a zone as the origin nearest
// to a position, and the Gauss-Krueger series that turns latitude and longitude
// into northing and easting on an ellipsoid with a central-meridian scale.
// Two settings are in use: Bessel 1841 (Tokyo datum) with scale 1, which the
// .mem listings print (the default of every routine), and GRS80 with 0.9999,
// the JGD2000 and JGD2011 plane rectangular systems (EPSG:2443-2461 and
// EPSG:6669-6687) in which the XML DEMs are shown.
//
// Angles are decimal degrees, north and east positive; lengths are kilometres.
// x is the northing, y the easting; both false origins are 0. Nothing here
// reports errors: NaN in gives NaN out, and a zone number outside 1..19
// projects with the origin of zone 9.
//
// Accuracy: within 1.5 degrees of longitude and 1 degree of latitude of a zone
// origin the series is within 0.005 mm of an exact transverse Mercator on the
// same ellipsoid with the same scale: Bessel with scale 1 against
// GeographicLib's TransverseMercatorExact (measured worst case 0.0046 mm, in
// the northing of zones 11 to 13, most of it from the tabulated arc
// coefficients), GRS80 with 0.9999 against PROJ's EPSG:6669-6687 and
// EPSG:2443-2461 (measured worst case 0.0005 mm). Farther from the central
// meridian the easting error grows with about the seventh power of the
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

/// degrees + minutes / 60 + seconds / 3600, summed in that order in long double
/// (at least double precision) and rounded once to double. The parts are summed
/// as given, so a southern or western angle needs all three negative. NaN in
/// any part gives NaN.
constexpr double DmsToDegrees(double degrees, double minutes, double seconds) noexcept
{
    // Long double is the x87 format where the platform has it; a constant
    // expression rounds as the processor does, so ZoneTable holds the bits
    // that a call at run time gives.
    return static_cast<double>(static_cast<long double>(degrees) + static_cast<long double>(minutes) / 60.0L
                               + static_cast<long double>(seconds) / 3600.0L);
}

/// The origins of zones 1..19 at indices 1..19 (index 0 is unused), each
/// through DmsToDegrees from its degrees and whole minutes.
constexpr std::array<ZoneRow, ZoneCount + 1> InitZoneTable() noexcept
{
    struct Origin {
        int LatitudeDegrees, LatitudeMinutes, LongitudeDegrees, LongitudeMinutes;
    };
    constexpr Origin origins[ZoneCount] = {
        {33, 0, 129, 30},  // 1
        {33, 0, 131, 0},   // 2
        {36, 0, 132, 10},  // 3
        {33, 0, 133, 30},  // 4
        {36, 0, 134, 20},  // 5
        {36, 0, 136, 0},   // 6
        {36, 0, 137, 10},  // 7
        {36, 0, 138, 30},  // 8
        {36, 0, 139, 50},  // 9
        {40, 0, 140, 50},  // 10
        {44, 0, 140, 15},  // 11
        {44, 0, 142, 15},  // 12
        {44, 0, 144, 15},  // 13
        {26, 0, 142, 0},   // 14
        {26, 0, 127, 30},  // 15
        {26, 0, 124, 0},   // 16
        {26, 0, 131, 0},   // 17
        {20, 0, 136, 0},   // 18
        {26, 0, 154, 0},   // 19
    };
    std::array<ZoneRow, ZoneCount + 1> table{};
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        const Origin& o = origins[zone - 1];
        table[static_cast<std::size_t>(zone)] = {DmsToDegrees(o.LongitudeDegrees, o.LongitudeMinutes, 0),
                                                 DmsToDegrees(o.LatitudeDegrees, o.LatitudeMinutes, 0)};
    }
    return table;
}

/// The zone origins, formed when the program is compiled and constant for the
/// whole run, so any thread may read them without a lock.
inline constexpr std::array<ZoneRow, ZoneCount + 1> ZoneTable = InitZoneTable();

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

/// An ellipsoid as the series needs it. Build none of your own: use
/// Bessel1841() or Grs80().
struct Ellipsoid {
    double SemiMajorAxis = 0.0;  // km
    double E2 = 0.0;             // first eccentricity squared
    double Ep2 = 0.0;            // second eccentricity squared
    /// Coefficients of phi, sin 2phi, ..., sin 10phi in the meridian arc
    /// (before the factors 1, 1/2, ..., 1/10).
    std::array<double, 6> Arc{};
};

/// Bessel 1841 as the listings use it: a = 6377.397155 km, b = 6356.078963 km,
/// e2 = (a^2 - b^2) / a^2, and the tabulated arc coefficients.
const Ellipsoid& Bessel1841() noexcept;

/// GRS80: a = 6378.137 km, 1/f = 298.257222101, e2 = f (2 - f), the arc
/// coefficients evaluated from e2 (to e2^5) in the order GeoConv.cpp gives.
const Ellipsoid& Grs80() noexcept;

/// The central-meridian scale of the plane rectangular systems.
inline constexpr double PlaneScale = 0.9999;

/// Length of the meridian of the Bessel ellipsoid from the equator to latitude
/// phi (radians, negative south), km, as a sine series in phi, 2phi, ..., 10phi.
/// e2 is the first eccentricity squared; the series coefficients are Bessel's,
/// so pass Bessel's e2. Within 4e-11 of the exact arc's length (0.43 mm from
/// the equator to the pole).
double MeridianArc(double phi, double e2) noexcept;

/// The same series on either ellipsoid, with its own a, e2 and coefficients.
/// For GRS80 within 0.001 mm of the exact arc's length anywhere from the
/// equator to the pole (measured 0.0006 mm).
double MeridianArc(double phi, const Ellipsoid& ellipsoid) noexcept;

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
/// the easting from the central meridian, km, both multiplied by the central
/// scale k0 last (so k0 = 1 changes no bit). Meant for the zone's own area (see
/// the accuracy above); it is evaluated for any input.
PlanePair GaussKrugerForward(double longitude, double latitude, int zone,
                             const Ellipsoid& ellipsoid = Bessel1841(), double k0 = 1.0) noexcept;

/// Latitude and longitude (degrees) to the northing x and easting y (km) of a
/// zone: GaussKrugerForward with the arguments swapped. Both outputs are always
/// written; NaN in gives NaN in both. LatLonToPlane(..., zone, Grs80(),
/// PlaneScale) gives the coordinates of EPSG:6668 + zone (JGD2011) and
/// EPSG:2442 + zone (JGD2000), in km.
void LatLonToPlane(double latitude, double longitude, double& x, double& y, int zone,
                   const Ellipsoid& ellipsoid = Bessel1841(), double k0 = 1.0) noexcept;

/// One grid row: the same results as `count` calls of LatLonToPlane(latitude,
/// longitudes[k], x[k], y[k], zone, ellipsoid, k0), bit for bit, with every
/// quantity that depends only on the latitude and the zone computed once
/// (about 40 times faster for a row of 200). Writes nothing when count <= 0.
/// x and y must not overlap; either may be the longitudes array itself.
void LatLonRowToPlane(double latitude, const double* longitudes, int count, double* x, double* y, int zone,
                      const Ellipsoid& ellipsoid = Bessel1841(), double k0 = 1.0) noexcept;

}  // namespace korvale::geo
