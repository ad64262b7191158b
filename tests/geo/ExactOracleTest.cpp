// The truncated series against GeographicLib's exact transverse Mercator
// (Lee's elliptic-function form, accurate to nanometres) on the same ellipsoid
// with central scale 1. This bounds the error of the series over each zone.
#include "geo/GeoConv.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <gtest/gtest.h>

namespace {

using namespace korvale::geo;

constexpr double BesselA = 6377397.155;  // m
constexpr double BesselB = 6356078.963;  // m
constexpr double BesselF = (BesselA - BesselB) / BesselA;

// What the series may be off in either coordinate, anywhere within 1.5 deg of
// longitude and 1 deg of latitude of a zone origin: the bound GeoConv.h states.
// Measured: 0.0046 mm, in the northing of zones 11 to 13 (the series' own
// truncation, not rounding).
constexpr double ZoneBoundMm = 0.005;
// The arc coefficients agree with the exact meridian distance to about 4e-11
// of the arc (0.43 mm from equator to pole). Within a zone the arc enters only
// as a difference over a degree or two, which the test above covers.
constexpr double ArcRelativeBound = 5e-11;

class ExactOracle : public ::testing::Test {
protected:
    const GeographicLib::TransverseMercatorExact m_exact{BesselA, BesselF, 1.0};
};

TEST_F(ExactOracle, SeriesStaysCloseToExactOverEveryZone)
{
    double worstMm = 0.0;
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        const ZoneRow o = ZoneOrigin(zone);
        double originEast = 0.0, originNorth = 0.0;
        m_exact.Forward(o.OriginLongitude, o.OriginLatitude, o.OriginLongitude, originEast, originNorth);

        double zoneWorstMm = 0.0;
        for (int i = -20; i <= 20; ++i) {
            const double latitude = o.OriginLatitude + i * 0.05;
            for (int k = -30; k <= 30; ++k) {
                const double longitude = o.OriginLongitude + k * 0.05;
                double east = 0.0, north = 0.0;
                m_exact.Forward(o.OriginLongitude, latitude, longitude, east, north);
                double x = 0.0, y = 0.0;
                LatLonToPlane(latitude, longitude, x, y, zone);
                const double dxMm = x * 1e6 - (north - originNorth) * 1e3;
                const double dyMm = y * 1e6 - east * 1e3;
                zoneWorstMm = std::max({zoneWorstMm, std::abs(dxMm), std::abs(dyMm)});
            }
        }
        EXPECT_LE(zoneWorstMm, ZoneBoundMm) << "zone " << zone;
        worstMm = std::max(worstMm, zoneWorstMm);
    }
    RecordProperty("WorstErrorMm", std::to_string(worstMm));
}

TEST_F(ExactOracle, MeridianArcMatchesTheExactMeridianDistance)
{
    const GeographicLib::Ellipsoid ellipsoid(BesselA, BesselF);
    const double e2 = ellipsoid.EccentricitySq();
    for (int deg = -90; deg <= 90; ++deg) {
        const double phi = deg * (1.0 / 180.0) * 3.141592653589793;
        const double exactKm = ellipsoid.MeridianDistance(deg) * 1e-3;
        EXPECT_LE(std::abs(MeridianArc(phi, e2) - exactKm), ArcRelativeBound * std::abs(exactKm)) << deg;
    }
}

}  // namespace
