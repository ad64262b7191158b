// The scene's one frame against PROJ: tiles and sheets loaded through their
// loaders, each block's points placed in the frame where cs2cs puts their
// latitudes and longitudes in the frame zone's JGD2011 plane (a sheet moved
// from the Tokyo datum through GSI's grid, by the GIS module as the viewer
// loads it); which zone the frame takes and keeps.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block/GridLoad.h"
#include "block/scene/SceneFrame.h"
#include "demgen/DemTile.h"
#include "gis/GisLoader.h"
#include "mesh/MeshLoader.h"
#include "gdalpeer/GdalPeer.h"
#include "plot/Camera.h"
#include "support/TestSupport.h"
#include "SceneLoads.h"

namespace {

namespace fs = std::filesystem;
using namespace korvale;
using block::MeshStore;
using test::LoadAll;
using test::LoadTile;

// Metres in scene units.
constexpr double UnitsPerMetre = 1.0 / plot::MetresPerSceneUnit;


block::DatumShift ModuleShift()
{
    return [](dem::DemDatum datum, std::size_t n, double* lon, double* lat) {
        return gis::ShiftToJgd2011(test::BinDir(), datum, n, lon, lat);
    };
}

// Lattice positions over a block: its corners, edges' middles and center.
std::vector<std::pair<double, double>> Positions(const MeshStore& store, int slot)
{
    const double rows = store.GridRows[slot] - 1.0, columns = store.GridColumns[slot] - 1.0;
    std::vector<std::pair<double, double>> at;
    for (const double r : {0.0, 0.5, 1.0})
        for (const double c : {0.0, 0.5, 1.0}) at.emplace_back(r * rows, c * columns);
    return at;
}

// How far, metres, the block's own plane coordinates of each position land
// in the frame from where cs2cs puts its latitude and longitude (datum
// `from`, "EPSG:4301" or "EPSG:6668") in the plane of frameZone.
double WorstMiss(const MeshStore& store, int slot, const block::Placement& placement, const std::string& from,
                 int frameZone)
{
    const block::BlockGeo& geo = store.Geos[slot];
    std::vector<test::LatLon> latLon;
    std::vector<block::PlaneXZ> placed;
    for (const auto& [row, column] : Positions(store, slot)) {
        const block::LatLon own = geo.OwnAt(row, column);
        latLon.push_back({own.Latitude, own.Longitude});
        const block::PlaneXZ ownPlane = block::OwnPlaneOf(geo, own);
        placed.push_back(placement.Apply(ownPlane.X, ownPlane.Z));
    }
    const std::vector<test::LatLon> peer =
        test::Cs2cs(from, "EPSG:" + std::to_string(6668 + frameZone), latLon, test::ProjDataEntry(test::DatumDir()));
    double worst = 0.0;
    for (std::size_t i = 0; i < peer.size(); ++i) {
        // cs2cs gives the plane's northing (X) first, then its easting (Y).
        const double x = peer[i].Longitude * UnitsPerMetre, z = -peer[i].Latitude * UnitsPerMetre;
        worst = std::max(worst, std::hypot(placed[i].X - x, placed[i].Z - z) / UnitsPerMetre);
    }
    return worst;
}

// A tile placed in the frame of its own zone and of others, near and far:
// where PROJ puts its cells, to a millimetre in a neighbouring zone and
// within a metre a thousand kilometres away, where the plane's series itself
// is that far from PROJ's.
TEST(SceneFrame, TilesLieInTheFrameWherePROJPutsThem)
{
    struct Case {
        std::string Code;  // 5 m tile
        int OwnZone;
        int FrameZone;
        double Metres;  // the worst miss allowed
    };
    const Case cases[] = {
        {"53394500", 9, 9, 0.0},      // its own zone: exactly where its points lie
        {"53394500", 9, 8, 0.001},    // the neighbouring zone
        {"53394500", 9, 10, 0.001},
        {"39274500", 15, 8, 0.5},     // Okinawa in Shizuoka's zone, 1,100 km away
        {"64414277", 12, 1, 1.0},     // Hokkaido in Kyushu's, 1,700 km away
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code + " in zone " + std::to_string(c.FrameZone));
        MeshStore store;
        LoadTile(store, 0, dir, c.Code);
        ASSERT_TRUE(store.Geos[0].Known);
        EXPECT_EQ(store.Geos[0].Zone, c.OwnZone);
        const block::Placement placement =
            block::PlacementOf(store.Geos[0], store.GridRows[0], store.GridColumns[0], c.FrameZone);
        EXPECT_EQ(placement.Identity, c.OwnZone == c.FrameZone);
        EXPECT_LE(WorstMiss(store, 0, placement, "EPSG:6668", c.FrameZone), std::max(c.Metres, 0.0005));
    }
}

// A sheet on the Tokyo datum loaded as the viewer loads it: moved by GSI's
// grid into JGD2011's plane of its zone, where cs2cs puts it with the same
// grid, within the 2 cm by which the grid's shift bends across a sheet
// (a tenth of the grid's own accuracy); its JGD2011 latitudes and longitudes
// those of cs2cs. Without a shift it lies hundreds of metres off.
TEST(SceneFrame, ASheetIsMovedFromTheTokyoDatumByGsisGrid)
{
    const test::TempDir dir;
    const fs::path file = test::Memgen(dir, "533945.mem", {"--code", "533945", "--rows", "200"});
    MeshStore store;
    mesh::MeshLoad load(store, 0, file.string(), ModuleShift());
    load.Read();
    LoadAll(load);
    const block::BlockGeo& geo = store.Geos[0];
    ASSERT_TRUE(geo.Known);
    ASSERT_TRUE(geo.Placed());
    EXPECT_EQ(load.Notice(), "");
    const int zone = geo.Zone;
    const block::Placement placement = block::PlacementOf(geo, store.GridRows[0], store.GridColumns[0], zone);
    EXPECT_FALSE(placement.Identity);
    EXPECT_LE(WorstMiss(store, 0, placement, "EPSG:4301", zone), 0.03);

    // Every point as the loader projected it, placed: one of them checked
    // against its lattice position.
    const block::LatLon own = geo.OwnAt(17, 123);
    const block::PlaneXZ ownPlane = block::OwnPlaneOf(geo, own);
    const block::MeshPoint& point = store.Points[0][17 * 200 + 123];
    EXPECT_NEAR(point.x, ownPlane.X, 2e-3);
    EXPECT_NEAR(point.z, ownPlane.Z, 2e-3);

    std::vector<test::LatLon> tokyo;
    std::vector<block::LatLon> ours;
    for (const auto& [row, column] : Positions(store, 0)) {
        const block::LatLon p = geo.OwnAt(row, column);
        tokyo.push_back({p.Latitude, p.Longitude});
        ours.push_back(geo.Jgd2011At(row, column));
    }
    const std::vector<test::LatLon> peer = test::Cs2cs("EPSG:4301", "EPSG:6668", tokyo, test::ProjDataEntry(test::DatumDir()));
    for (std::size_t i = 0; i < peer.size(); ++i) {
        // 1e-7 degrees: a centimetre.
        EXPECT_NEAR(ours[i].Latitude, peer[i].Latitude, 1e-7);
        EXPECT_NEAR(ours[i].Longitude, peer[i].Longitude, 1e-7);
    }

    // The same sheet without its shift: on its Tokyo latitudes and longitudes.
    MeshStore unshifted;
    mesh::MeshLoad plain(unshifted, 0, file.string(), [](dem::DemDatum, std::size_t, double*, double*) { return false; });
    LoadAll(plain);
    EXPECT_FALSE(unshifted.Geos[0].Placed());
    EXPECT_NE(plain.Notice(), "");
    const block::Placement off = block::PlacementOf(unshifted.Geos[0], unshifted.GridRows[0], unshifted.GridColumns[0], zone);
    EXPECT_GT(WorstMiss(unshifted, 0, off, "EPSG:4301", zone), 300.0);
}

// The frame is the zone of the first block loaded; it stays while any block
// is loaded, even when that one goes, and is chosen again once none is.
TEST(SceneFrame, TheFrameIsTheFirstBlocksZoneWhileAnyIsLoaded)
{
    const test::TempDir dir;
    MeshStore store;
    block::SceneFrame frame;
    frame.Update(store);
    EXPECT_EQ(frame.Zone(), 0);

    LoadTile(store, 3, dir, "53384500");  // zone 8, the first loaded
    LoadTile(store, 0, dir, "53394500");  // zone 9, in a lower slot
    frame.Update(store);
    EXPECT_EQ(frame.Zone(), 8);
    EXPECT_TRUE(frame.Of(3).Identity);
    EXPECT_FALSE(frame.Of(0).Identity);

    block::RemoveBlock(store, 3);
    frame.Update(store);
    EXPECT_EQ(frame.Zone(), 8);
    EXPECT_FALSE(frame.Of(0).Identity);

    block::RemoveBlock(store, 0);
    frame.Update(store);
    EXPECT_EQ(frame.Zone(), 0);
    LoadTile(store, 0, dir, "53394500");
    frame.Update(store);
    EXPECT_EQ(frame.Zone(), 9);
    EXPECT_TRUE(frame.Of(0).Identity);
}

// Frame positions and JGD2011 latitudes and longitudes, both ways, against
// cs2cs's inverse of the zone's plane.
TEST(SceneFrame, FramePositionsAreLatitudesAndLongitudesAsPROJHasThem)
{
    const test::TempDir dir;
    MeshStore store;
    LoadTile(store, 0, dir, "53394500");
    block::SceneFrame frame;
    frame.Update(store);
    ASSERT_EQ(frame.Zone(), 9);
    const std::vector<test::LatLon> planes{{-30000.0, -12000.0}, {0.0, 0.0}, {52000.5, 81000.25}};  // northing, easting m
    const std::vector<test::LatLon> peer = test::Cs2cs("EPSG:6677", "EPSG:6668", planes, test::ProjDataEntry());
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const double x = planes[i].Longitude * UnitsPerMetre, z = -planes[i].Latitude * UnitsPerMetre;
        const block::LatLon p = frame.LatLonOf(x, z);
        EXPECT_NEAR(p.Latitude, peer[i].Latitude, 1e-9);
        EXPECT_NEAR(p.Longitude, peer[i].Longitude, 1e-9);
        const block::PlaneXZ back = frame.PlaneOf(p);
        EXPECT_NEAR(back.X, x, 1e-5);
        EXPECT_NEAR(back.Z, z, 1e-5);
    }
}

}  // namespace
