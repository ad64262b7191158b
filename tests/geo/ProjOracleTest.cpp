// The series on GRS80 with scale 0.9999 against PROJ's own definitions of the
// plane rectangular systems: EPSG:6669-6687 (JGD2011) and EPSG:2443-2461
// (JGD2000), zone n being 6668 + n and 2442 + n. PROJ's transverse Mercator
// (Poder/Engsager) is exact to nanometres this close to the central meridian,
// so the difference is the series' own error. PROJ is linked into this test
// alone, never into the product.
#include "geo/GeoConv.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <proj.h>

namespace {

using namespace korvale::geo;

// What the series may be off in either coordinate, anywhere within 1.5 deg of
// longitude and 1 deg of latitude of a zone origin (the area the Bessel series
// is held to as well).
constexpr double ZoneBoundMm = 0.01;

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};

class ProjOracle : public ::testing::Test {
protected:
    // Geographic (latitude, longitude) to the zone's (X north, Y east), metres.
    std::unique_ptr<PJ, PjDeleter> Transform(int geographicEpsg, int planeEpsg) const
    {
        const std::string from = "EPSG:" + std::to_string(geographicEpsg);
        const std::string to = "EPSG:" + std::to_string(planeEpsg);
        return std::unique_ptr<PJ, PjDeleter>(proj_create_crs_to_crs(m_context.get(), from.c_str(), to.c_str(), nullptr));
    }

    std::unique_ptr<PJ_CONTEXT, ContextDeleter> m_context{proj_context_create()};
};

TEST_F(ProjOracle, Grs80SeriesMatchesEveryPlaneRectangularZone)
{
    struct System {
        const char* Name;
        int GeographicEpsg;
        int FirstZoneEpsg;  // zone 1
    };
    const System systems[] = {{"JGD2011", 6668, 6669}, {"JGD2000", 4612, 2443}};
    double worstMm = 0.0;
    for (const System& s : systems) {
        for (int zone = 1; zone <= ZoneCount; ++zone) {
            SCOPED_TRACE(std::string(s.Name) + " zone " + std::to_string(zone));
            const auto pj = Transform(s.GeographicEpsg, s.FirstZoneEpsg + zone - 1);
            ASSERT_NE(pj, nullptr);
            const ZoneRow o = ZoneOrigin(zone);
            double zoneWorstMm = 0.0;
            for (int i = -20; i <= 20; ++i) {
                const double latitude = o.OriginLatitude + i * 0.05;
                for (int k = -30; k <= 30; ++k) {
                    const double longitude = o.OriginLongitude + k * 0.05;
                    const PJ_COORD peer = proj_trans(pj.get(), PJ_FWD, proj_coord(latitude, longitude, 0, 0));
                    double x = 0.0, y = 0.0;
                    LatLonToPlane(latitude, longitude, x, y, zone, Grs80(), PlaneScale);
                    const double dxMm = x * 1e6 - peer.xy.x * 1e3;
                    const double dyMm = y * 1e6 - peer.xy.y * 1e3;
                    zoneWorstMm = std::max({zoneWorstMm, std::abs(dxMm), std::abs(dyMm)});
                }
            }
            EXPECT_LE(zoneWorstMm, ZoneBoundMm);
            worstMm = std::max(worstMm, zoneWorstMm);
        }
    }
    RecordProperty("WorstErrorMm", std::to_string(worstMm));
}

TEST_F(ProjOracle, Grs80MeridianArcMatchesPeersMeridianDistance)
{
    // The arc is the northing of a point on the central meridian of a
    // transverse Mercator with origin on the equator and scale 1.
    const auto pj = std::unique_ptr<PJ, PjDeleter>(
        proj_create(m_context.get(), "+proj=tmerc +lat_0=0 +lon_0=0 +k=1 +x_0=0 +y_0=0 +ellps=GRS80 +units=m"));
    ASSERT_NE(pj, nullptr);
    for (int deg = -90; deg <= 90; deg += 3) {
        const double phi = deg * (1.0 / 180.0) * 3.141592653589793;
        const PJ_COORD peer = proj_trans(pj.get(), PJ_FWD, proj_coord(proj_torad(0.0), proj_torad(deg), 0, 0));
        EXPECT_NEAR(MeridianArc(phi, Grs80()) * 1e6, peer.xy.y * 1e3, 0.001) << deg;  // mm
    }
}

}  // namespace
