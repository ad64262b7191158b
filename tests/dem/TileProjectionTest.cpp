// A tile's corners in the plane rectangular coordinates of its zone, chosen
// by the rule of the .mem sheets (the origin nearest to the south-west
// corner), on GRS80 with scale 0.9999, against PROJ's EPSG:6669-6687 (JGD2011,
// and JGD2024 horizontally) and EPSG:2443-2461 (JGD2000).
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <proj.h>

#include "dem/XmlDem.h"
#include "geo/GeoConv.h"
#include "support/DemPeers.h"
#include "support/TestSupport.h"

namespace {

using namespace korvale;

constexpr double ToleranceMm = 0.01;

TEST(TileProjection, CornersMatchPeersPlaneRectangularSystem)
{
    struct Case {
        const char* Code;
        const char* Datum;
        int Zone;     // the zone SelectZone picks, worked out from the origins
        int PlaneEpsg;
    };
    const Case cases[] = {
        {"53394500", "jgd2011", 9, 6677},   // Tokyo
        {"52387400", "jgd2011", 8, 6676},   // Mount Fuji's west
        {"52387400", "jgd2000", 8, 2450},
        {"52387400", "jgd2024", 8, 6676},
        {"64414277", "jgd2011", 12, 6680},  // Sapporo: 141.36 E lies nearer 142.25 than 140.25
        {"39272590", "jgd2000", 15, 2457},  // Naha
        {"50303300", "jgd2011", 2, 6670},   // Fukuoka
    };
    const test::TempDir dir;
    PJ_CONTEXT* context = proj_context_create();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + " " + c.Datum);
        test::Demgen(dir.Path(), {"tile", "--product", "DEM5A", "--code", c.Code, "--datum", c.Datum, "-o", "t.xml"});
        const dem::DemGrid g = dem::ReadDemTile({dir / "t.xml", {}});
        const double south = g.Geo.North - g.Rows * g.Geo.RowStep;
        const double east = g.Geo.West + g.Columns * g.Geo.ColumnStep;
        const int zone = geo::SelectZone(south, g.Geo.West);
        EXPECT_EQ(zone, c.Zone);

        const std::string geographic = "EPSG:" + std::to_string(dem::EpsgOfDatum(g.Datum));
        const std::string plane = "EPSG:" + std::to_string(c.PlaneEpsg);
        const std::unique_ptr<PJ, decltype(&proj_destroy)> pj(
            proj_create_crs_to_crs(context, geographic.c_str(), plane.c_str(), nullptr), &proj_destroy);
        ASSERT_NE(pj, nullptr);
        const double corners[4][2] = {{south, g.Geo.West}, {g.Geo.North, g.Geo.West}, {south, east}, {g.Geo.North, east}};
        for (const auto& corner : corners) {
            double x = 0.0, y = 0.0;
            geo::LatLonToPlane(corner[0], corner[1], x, y, zone, geo::Grs80(), geo::PlaneScale);
            const PJ_COORD peer = proj_trans(pj.get(), PJ_FWD, proj_coord(corner[0], corner[1], 0, 0));
            EXPECT_NEAR(x * 1e6, peer.xy.x * 1e3, ToleranceMm) << corner[0] << " " << corner[1];  // mm, north
            EXPECT_NEAR(y * 1e6, peer.xy.y * 1e3, ToleranceMm) << corner[0] << " " << corner[1];  // mm, east
        }
    }
    proj_context_destroy(context);
}

}  // namespace
