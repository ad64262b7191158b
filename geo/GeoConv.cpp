// Zone table, zone selection and the Gauss-Krueger forward series on the
// Bessel 1841 and GRS80 ellipsoids.
//
// The arithmetic below is written in the exact order in which it must be
// evaluated: stored mesh listings and exports are printed from these doubles,
// so reordering a sum, folding two constants into one or replacing a division
// by a multiplication can change printed digits. Nothing here may be
// reassociated, and the build keeps contraction into FMA off.
#include "geo/GeoConv.h"

#include <cmath>

namespace korvale::geo {

namespace {

// Bessel 1841, kilometres.
inline constexpr double BesselSemiMajorAxis = 6377.397155;
inline constexpr double BesselSemiMinorAxis = 6356.078963;
inline constexpr double Pi = 3.141592653589793;

// Coefficients of phi, sin 2phi, ..., sin 10phi in the meridian arc series
// of Bessel's ellipsoid (before the factors 1, 1/2, ..., 1/10), as tabulated:
// the listings are printed from them, so they are not recomputed from e2.
inline constexpr std::array<double, 6> BesselArc{1.005037306048555, 0.0050478492403, 0.000010563786831,
                                                 2.0633322e-8, 3.8853e-11, 7e-14};

// GRS80, kilometres and the inverse flattening.
inline constexpr double Grs80SemiMajorAxis = 6378.137;
inline constexpr double Grs80InverseFlattening = 298.257222101;

Ellipsoid MakeBessel1841() noexcept
{
    const double a = BesselSemiMajorAxis;
    const double b = BesselSemiMinorAxis;
    Ellipsoid e;
    e.SemiMajorAxis = a;
    e.E2 = (std::pow(a, 2) - std::pow(b, 2)) / std::pow(a, 2);
    e.Ep2 = (std::pow(a, 2) - std::pow(b, 2)) / std::pow(b, 2);
    e.Arc = BesselArc;
    return e;
}

// The arc coefficients as series in e2 to e2^5 (the expansion the tabulated
// Bessel values come from); each is summed from its lowest power up, every
// fraction an exact binary constant.
Ellipsoid MakeGrs80() noexcept
{
    const double f = 1.0 / Grs80InverseFlattening;
    const double e2 = f * (2.0 - f);
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double e8 = e6 * e2;
    const double e10 = e8 * e2;
    Ellipsoid e;
    e.SemiMajorAxis = Grs80SemiMajorAxis;
    e.E2 = e2;
    e.Ep2 = e2 / (1.0 - e2);
    e.Arc = {
        1.0 + 3.0 / 4.0 * e2 + 45.0 / 64.0 * e4 + 175.0 / 256.0 * e6 + 11025.0 / 16384.0 * e8
            + 43659.0 / 65536.0 * e10,
        3.0 / 4.0 * e2 + 15.0 / 16.0 * e4 + 525.0 / 512.0 * e6 + 2205.0 / 2048.0 * e8 + 72765.0 / 65536.0 * e10,
        15.0 / 64.0 * e4 + 105.0 / 256.0 * e6 + 2205.0 / 4096.0 * e8 + 10395.0 / 16384.0 * e10,
        35.0 / 512.0 * e6 + 315.0 / 2048.0 * e8 + 31185.0 / 131072.0 * e10,
        315.0 / 16384.0 * e8 + 3465.0 / 65536.0 * e10,
        693.0 / 131072.0 * e10,
    };
    return e;
}

// Summed left to right; the multiple angles are formed first and their sines
// taken directly (no multiple-angle recurrences).
double ArcOf(double phi, double a, double e2, const std::array<double, 6>& c) noexcept
{
    const double sum = c[0] * phi - c[1] * std::sin(2.0 * phi) * 0.5 + c[2] * std::sin(4.0 * phi) * 0.25
                       - c[3] * std::sin(6.0 * phi) * (1.0 / 6.0) + c[4] * std::sin(8.0 * phi) * 0.125
                       - c[5] * std::sin(10.0 * phi) * 0.1;
    return (1.0 - e2) * a * sum;
}

// The two origins whose minutes have no exact binary form.
static_assert(ZoneTable[3].OriginLongitude == 132.16666666666666);
static_assert(ZoneTable[9].OriginLongitude == 139.83333333333334);

// Gauss-Krueger forward series, after the usual textbook form (terms to
// dLam^5 in the easting, dLam^6 in the northing), central scale 1.
//
//   phi, lambda   latitude and longitude, radians (degrees * (1/180) * pi)
//   phi0, lambda0 the zone origin, converted the same way
//   e2, ep2       first and second eccentricity squared, (a^2 - b^2) / a^2, / b^2
//   c2            cos(phi)^2
//   N             prime-vertical radius of curvature, a / sqrt(1 - e2 sin^2 phi)
//   S             meridian arc from phi0 to phi
//   dLam          lambda - lambda0
//   t, eta2       tan(phi), ep2 * c2
//
//   k0            central-meridian scale
//
//   y = k0 N cos(phi) dLam [1 + (dLam^2 c2 / 6) ((1 - t^2 + eta2)
//         + (dLam^2 c2 / 20) (5 - 18 t^2 + t^4 + 14 eta2 - 58 t^2 eta2))]
//   x = k0 (S + (N / 2) sin(phi) cos(phi) dLam^2 [1 + (dLam^2 c2 / 12) ((5 - t^2 + 9 eta2 + 4 eta2^2)
//         + (dLam^2 c2 / 30) (61 - 58 t^2 + t^4 + 270 eta2 - 330 t^2 eta2))])
//
// Products are taken left to right, and each bracket is evaluated from the
// inside out. The work is split at the point where the longitude first
// enters: ParallelTerms holds every left-to-right prefix and every bracket
// group that involves only the latitude and the zone, so that a grid row can
// compute it once (LatLonRowToPlane) and the single-point routine runs the very
// same operations on the very same values. k0 multiplies last, so a scale of
// 1 leaves every bit of the unscaled series.
struct ParallelTerms {
    double lambda0;
    double c2;
    double S;
    double nCosPhi;         // N cos(phi)
    double nHalfSinCosPhi;  // (N / 2) sin(phi) cos(phi)
    double east1;           // 1 - t^2 + eta2
    double east2;           // 5 - 18 t^2 + t^4 + 14 eta2 - 58 t^2 eta2
    double north1;          // 5 - t^2 + 9 eta2 + 4 eta2^2
    double north2;          // 61 - 58 t^2 + t^4 + 270 eta2 - 330 t^2 eta2
};

inline double ToRadians(double degrees) noexcept
{
    return degrees * (1.0 / 180.0) * Pi;  // 1/180 first, then pi
}

inline ParallelTerms TermsOfParallel(double latitude, int zone, const Ellipsoid& ellipsoid) noexcept
{
    const double a = ellipsoid.SemiMajorAxis;
    const double e2 = ellipsoid.E2;
    const double ep2 = ellipsoid.Ep2;

    const double phi = ToRadians(latitude);
    const ZoneRow origin = ZoneOrigin(zone);
    const double lambda0 = ToRadians(origin.OriginLongitude);
    const double phi0 = ToRadians(origin.OriginLatitude);

    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double c2 = cosPhi * cosPhi;
    const double N = a / std::sqrt(1.0 - e2 * (sinPhi * sinPhi));
    const double S = MeridianArc(phi, ellipsoid) - MeridianArc(phi0, ellipsoid);
    const double t = std::tan(phi);
    const double eta2 = ep2 * c2;
    const double t2 = t * t;
    const double t4 = t2 * t2;

    ParallelTerms p{};
    p.lambda0 = lambda0;
    p.c2 = c2;
    p.S = S;
    p.nCosPhi = N * cosPhi;
    p.nHalfSinCosPhi = N / 2.0 * sinPhi * cosPhi;
    p.east1 = 1.0 - t2 + eta2;
    p.east2 = 5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * t2 * eta2;
    p.north1 = 5.0 - t2 + 9.0 * eta2 + 4.0 * (eta2 * eta2);
    p.north2 = 61.0 - 58.0 * t2 + t4 + 270.0 * eta2 - 330.0 * t2 * eta2;
    return p;
}

inline PlanePair PointOnParallel(const ParallelTerms& p, double longitude, double k0) noexcept
{
    const double lambda = ToRadians(longitude);
    const double dLam = lambda - p.lambda0;
    const double dLam2 = dLam * dLam;
    const double q = dLam2 * p.c2;  // dLam^2 c2

    PlanePair r;
    r.Easting = k0 * (p.nCosPhi * dLam * (1.0 + q / 6.0 * (p.east1 + q / 20.0 * p.east2)));
    r.Northing = k0 * (p.S + p.nHalfSinCosPhi * dLam2 * (1.0 + q / 12.0 * (p.north1 + q / 30.0 * p.north2)));
    return r;
}

}  // namespace

int SelectZone(double latitude, double longitude) noexcept
{
    // Origins are compared in plain degrees: a degree of longitude weighs as
    // much as one of latitude. Only a strictly nearer origin replaces the
    // best one, so ties go to the lower zone and a NaN distance never wins.
    double best = 999999999.0;
    int zone = 0;
    for (int i = 1; i <= ZoneCount; ++i) {
        const ZoneRow& row = ZoneTable[static_cast<std::size_t>(i)];
        const double dLat = latitude - row.OriginLatitude;
        const double dLon = longitude - row.OriginLongitude;
        const double d = std::sqrt(dLat * dLat + dLon * dLon);
        if (best > d) {
            best = d;
            zone = i;
        }
    }
    return zone;
}

ZoneRow ZoneOrigin(int zone) noexcept
{
    if (zone < 1 || zone > ZoneCount) zone = 9;
    return ZoneTable[static_cast<std::size_t>(zone)];
}

const Ellipsoid& Bessel1841() noexcept
{
    static const Ellipsoid bessel = MakeBessel1841();
    return bessel;
}

const Ellipsoid& Grs80() noexcept
{
    static const Ellipsoid grs80 = MakeGrs80();
    return grs80;
}

double MeridianArc(double phi, double e2) noexcept
{
    return ArcOf(phi, BesselSemiMajorAxis, e2, BesselArc);
}

double MeridianArc(double phi, const Ellipsoid& ellipsoid) noexcept
{
    return ArcOf(phi, ellipsoid.SemiMajorAxis, ellipsoid.E2, ellipsoid.Arc);
}

PlanePair GaussKrugerForward(double longitude, double latitude, int zone, const Ellipsoid& ellipsoid,
                             double k0) noexcept
{
    return PointOnParallel(TermsOfParallel(latitude, zone, ellipsoid), longitude, k0);
}

void LatLonToPlane(double latitude, double longitude, double& x, double& y, int zone, const Ellipsoid& ellipsoid,
                   double k0) noexcept
{
    const PlanePair p = GaussKrugerForward(longitude, latitude, zone, ellipsoid, k0);
    x = p.Northing;
    y = p.Easting;
}

void LatLonRowToPlane(double latitude, const double* longitudes, int count, double* x, double* y, int zone,
                      const Ellipsoid& ellipsoid, double k0) noexcept
{
    const ParallelTerms p = TermsOfParallel(latitude, zone, ellipsoid);
    for (int k = 0; k < count; ++k) {
        const PlanePair r = PointOnParallel(p, longitudes[k], k0);
        x[k] = r.Northing;
        y[k] = r.Easting;
    }
}

}  // namespace korvale::geo
