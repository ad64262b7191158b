// Where the scene says its points lie and what it reads between them, against
// PROJ: a picked point's JGD2011 latitude and longitude (a tile's, a Tokyo
// sheet's through GSI's grid) as cs2cs has them from the point's own plane
// coordinates; a profile's heights from tiles whose every cell is known, its
// length as geod measures the geodesic; and the relief a block is draped
// with reaching into the blocks loaded beside it.
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block/GridLoad.h"
#include "block/MeshScene.h"
#include "block/scene/SceneColors.h"
#include "block/scene/SceneFrame.h"
#include "block/scene/SceneHeights.h"
#include "block/scene/SceneProfile.h"
#include "demgen/DemTile.h"
#include "gdalpeer/GdalPeer.h"
#include "gis/GisLoader.h"
#include "plot/Camera.h"
#include "mesh/MeshLoader.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"
#include "SceneLoads.h"

namespace {

namespace fs = std::filesystem;
using namespace korvale;
using block::MeshStore;
using test::LoadAll;
using test::LoadTile;

constexpr double MetresPerUnit = plot::MetresPerSceneUnit;

// cs2cs's JGD2011 latitudes and longitudes of stored points: a tile's from
// their own plane coordinates in its zone (northing first, as the EPSG plane
// systems of Japan have their axes); a Tokyo sheet's from the Tokyo latitude
// and longitude of their grid position, through GSI's grid (its plane
// coordinates are the sheet's own, not a Tokyo plane of PROJ's).
std::vector<test::LatLon> PeerOfPoints(const MeshStore& store, int slot, const std::vector<int>& points)
{
    const auto s = static_cast<std::size_t>(slot);
    const block::BlockGeo& geo = store.Geos[s];
    const block::BlockView view = block::ViewOfSlot(store, slot);
    std::vector<test::LatLon> from;
    for (const int q : points) {
        const block::MeshPoint& p = store.Points[s][static_cast<std::size_t>(q)];
        if (geo.Datum == dem::DemDatum::Tokyo) {
            const int row = view.RowOf(q);
            const block::LatLon own = geo.OwnAt(row, view.ColumnOf(q, row));
            from.push_back({own.Latitude, own.Longitude});
        } else {
            from.push_back({-static_cast<double>(p.z) * MetresPerUnit, static_cast<double>(p.x) * MetresPerUnit});
        }
    }
    const std::string crs = geo.Datum == dem::DemDatum::Tokyo ? "EPSG:4301" : "EPSG:" + std::to_string(6668 + geo.Zone);
    return test::Cs2cs(crs, "EPSG:6668", from, test::ProjDataEntry(test::DatumDir()));
}

// A picked point's position, JGD2011 as cs2cs has it: within 5e-7 degrees
// (5 cm), the points being stored as floats.
TEST(SceneGeo, APickedPointLiesWhereCs2csPutsIt)
{
    const test::TempDir dir;
    MeshStore store;
    LoadTile(store, 0, dir, "53394500");
    const fs::path sheet = test::Memgen(dir, "533945.mem", {"--code", "533945", "--rows", "200"});
    mesh::MeshLoad load(store, 1, sheet.string(), [](dem::DemDatum datum, std::size_t n, double* lon, double* lat) {
        return gis::ShiftToJgd2011(test::BinDir(), datum, n, lon, lat);
    });
    load.Read();
    LoadAll(load);
    ASSERT_TRUE(store.Geos[1].Placed());

    for (const int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        const int count = store.ConvertedCounts[static_cast<std::size_t>(slot)];
        const std::vector<int> points{0, count / 3, count / 2 + 17, count - 1};
        const std::vector<test::LatLon> peer = PeerOfPoints(store, slot, points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto ours = block::PositionOfPoint(store, slot, points[i]);
            ASSERT_TRUE(ours);
            EXPECT_NEAR(ours->Latitude, peer[i].Latitude, 5e-7) << points[i];
            EXPECT_NEAR(ours->Longitude, peer[i].Longitude, 5e-7) << points[i];
            const float y = store.Points[static_cast<std::size_t>(slot)][static_cast<std::size_t>(points[i])].y;
            EXPECT_DOUBLE_EQ(ours->Height, static_cast<double>(block::DrawnHeight(y)) * MetresPerUnit);
        }
    }
    EXPECT_FALSE(block::PositionOfPoint(store, 0, store.ConvertedCounts[0]));
    EXPECT_FALSE(block::PositionOfPoint(store, 2, 0));
}

// The tile 53394500: 150 rows of 0.2" from 35°40'N, 225 columns of 0.2" from
// 139°37'30"E; its cells' centres half a cell in.
constexpr double TileSouth = 35.0 + 40.0 / 60.0, TileWest = 139.625, Cell = 0.2 / 3600.0;

// Heights on a slope, centimetres, by column and row from the north-west:
// bilinear between cell centres gives the slope itself.
std::optional<std::int64_t> Slope(int column, int row) { return 100000 + 300 * column - 500 * row; }
// The slope's metres at a latitude and longitude of the tile or, from column
// 225 on, of the tile east of it (columns continue there).
double SlopeAt(double latitude, double longitude)
{
    const double column = (longitude - TileWest) / Cell - 0.5;
    const double rowFromNorth = (TileSouth + 150 * Cell - latitude) / Cell - 0.5;
    return (100000.0 + 300.0 * column - 500.0 * rowFromNorth) / 100.0;
}

// A geod answer: the geodesic's length between two points, metres.
double GeodDistance(const test::TempDir& dir, double lat1, double lon1, double lat2, double lon2)
{
    std::ostringstream line;
    line.precision(12);
    line << lat1 << ' ' << lon1 << ' ' << lat2 << ' ' << lon2 << '\n';
    test::WriteFileBytes(dir / "geod.in", line.str());
    const test::RunResult run =
        test::RunPeer("geod", {"+ellps=GRS80", "-I", "+units=m", "-f", "%.6f", (dir / "geod.in").string()}, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::istringstream out(run.Out);
    double forward = 0.0, back = 0.0, metres = 0.0;
    out >> forward >> back >> metres;
    return metres;
}

// A line across two tiles side by side, from the first's west to the
// second's east: every sample's height is the cells' bilinear value there
// (the slope runs on across the seam), the length is geod's to the
// millimetre, the rise and fall those of the slope's ends.
TEST(SceneGeo, AProfileReadsTheCellsOfEveryBlockItCrossesAndMeasuresTheGeodesic)
{
    const test::TempDir dir;
    MeshStore store;
    LoadTile(store, 0, dir, "53394500", Slope);
    LoadTile(store, 1, dir, "53394501", [](int column, int row) { return Slope(column + 225, row); });
    block::SceneFrame frame;
    frame.Update(store);
    ASSERT_EQ(frame.Zone(), 9);

    struct Case {
        double Lat1, Lon1, Lat2, Lon2;
    };
    const Case cases[] = {
        {TileSouth + 40.5 * Cell, TileWest + 10.5 * Cell, TileSouth + 100.5 * Cell, TileWest + 400.5 * Cell},
        {TileSouth + 140.2 * Cell, TileWest + 220.0 * Cell, TileSouth + 3.7 * Cell, TileWest + 231.0 * Cell},
    };
    for (const Case& c : cases) {
        const block::PlaneXZ a = frame.PlaneOf({c.Lat1, c.Lon1}), b = frame.PlaneOf({c.Lat2, c.Lon2});
        const plot::Profile profile = block::ProfileBetween(store, frame, a, b);
        ASSERT_GT(profile.Samples.size(), 10u);
        EXPECT_NEAR(profile.Length, GeodDistance(dir, c.Lat1, c.Lon1, c.Lat2, c.Lon2), 0.001);
        EXPECT_DOUBLE_EQ(profile.Samples.back().Distance, profile.Length);
        // Samples every half cell at most.
        for (std::size_t i = 1; i < profile.Samples.size(); ++i)
            EXPECT_LE(profile.Samples[i].Distance - profile.Samples[i - 1].Distance, 3.1);
        for (const plot::ProfileSample& s : profile.Samples) {
            ASSERT_TRUE(std::isfinite(s.Height)) << s.Distance;
            // Cell values are stored as floats of tenths of a metre.
            EXPECT_NEAR(s.Height, SlopeAt(s.Latitude, s.Longitude), 0.01) << s.Distance;
        }
        const double ends = profile.Samples.back().Height - profile.Samples.front().Height;
        EXPECT_NEAR(profile.Rise - profile.Fall, ends, 1e-6);
        EXPECT_NEAR(std::max(ends, 0.0), profile.Rise, 0.05);
    }

    // Beyond the blocks there is no height, and the line says so.
    const block::PlaneXZ inside = frame.PlaneOf({TileSouth + 75.5 * Cell, TileWest + 100.5 * Cell});
    const block::PlaneXZ outside = frame.PlaneOf({TileSouth - 40.0 * Cell, TileWest + 100.5 * Cell});
    const plot::Profile off = block::ProfileBetween(store, frame, inside, outside);
    EXPECT_TRUE(std::isfinite(off.Samples.front().Height));
    EXPECT_TRUE(std::isnan(off.Samples.back().Height));
}

// The CSV of a profile: C-locale numbers, an empty height where there is
// none, CR LF after each line.
TEST(SceneGeo, AProfilesCsvIsItsSamplesInTheCLocale)
{
    plot::Profile profile;
    profile.Samples = {{0.0, 12.345678, 35.1234567891, 139.5, {}},
                       {2.5, std::nan(""), 35.2, 139.6, {}},
                       {1234.5678, -3.0, 35.3, 139.7, {}}};
    EXPECT_EQ(plot::ProfileCsv(profile),
              "distance_m,height_m,latitude,longitude\r\n"
              "0.000,12.346,35.123456789,139.500000000\r\n"
              "2.500,,35.200000000,139.600000000\r\n"
              "1234.568,-3.000,35.300000000,139.700000000\r\n");
}

// A relief drape reaches across a block's edge into the block loaded beside
// it: its halo holds the neighbour's cells (the finest block's where a sheet
// lies under both), the side it reads is no longer the lattice's edge, and
// the cells at that edge take other colours while those far from it keep
// theirs.
TEST(SceneGeo, AReliefDrapeReachesIntoTheBlockBesideIt)
{
    const test::TempDir dir;
    MeshStore alone, both;
    LoadTile(alone, 0, dir, "53394500");
    LoadTile(both, 0, dir, "53394500");
    LoadTile(both, 1, dir, "53394501");

    block::SceneColors aloneColours, bothColours;
    const std::vector<block::SceneColors::Job> aloneJobs = aloneColours.Jobs(alone, block::ColourKind::Hillshade, 4);
    const std::vector<block::SceneColors::Job> bothJobs = bothColours.Jobs(both, block::ColourKind::Hillshade, 4);
    ASSERT_EQ(aloneJobs.size(), 1u);
    ASSERT_EQ(bothJobs.size(), 2u);
    const block::SceneColors::Job& a = aloneJobs[0];
    const block::SceneColors::Job& b = bothJobs[0];
    ASSERT_EQ(b.Tab, 0);
    EXPECT_TRUE(a.Edges.East);
    EXPECT_FALSE(b.Edges.East);
    EXPECT_TRUE(b.Edges.West);
    ASSERT_GE(b.Halo, 1);

    // The halo's first column east of the block: the neighbour's west column.
    const int stride = b.Columns + 2 * b.Halo;
    for (const int row : {0, 75, 149}) {
        const float halo = b.Heights[static_cast<std::size_t>(b.Rows - 1 - row + b.Halo) * static_cast<std::size_t>(stride) +
                                     static_cast<std::size_t>(b.Columns + b.Halo)];
        const auto cell = block::CellHeight(both, 1, row, 0);
        ASSERT_TRUE(cell);
        EXPECT_NEAR(halo, *cell, 1e-3) << row;
    }

    const block::SceneColors::Result aloneMade = block::SceneColors::Make(a);
    const block::SceneColors::Result bothMade = block::SceneColors::Make(b);
    ASSERT_EQ(aloneMade.Colors.size(), bothMade.Colors.size());
    int eastChanged = 0, farChanged = 0;
    const block::BlockView view = block::ViewOfSlot(both, 0);
    for (int q = 0; q < view.PointCount; ++q) {
        const int column = view.ColumnOf(q, view.RowOf(q));
        const bool same = aloneMade.Colors[3 * static_cast<std::size_t>(q)] == bothMade.Colors[3 * static_cast<std::size_t>(q)];
        if (column == view.Columns - 1) eastChanged += same ? 0 : 1;
        if (column < view.Columns - 10) farChanged += same ? 0 : 1;
    }
    EXPECT_GT(eastChanged, 0);
    EXPECT_EQ(farChanged, 0);

    // With a sheet under both tiles, loaded first: the halo is still the
    // tile's beside it, the finest block there, not the sheet's.
    MeshStore layered;
    const fs::path sheet = test::Memgen(dir, "533945.mem", {"--code", "533945", "--rows", "200"});
    mesh::MeshLoad load(layered, 0, sheet.string(), [](dem::DemDatum datum, std::size_t n, double* lon, double* lat) {
        return gis::ShiftToJgd2011(test::BinDir(), datum, n, lon, lat);
    });
    load.Read();
    LoadAll(load);
    LoadTile(layered, 1, dir, "53394500");
    LoadTile(layered, 2, dir, "53394501");
    block::SceneColors layeredColours;
    const std::vector<block::SceneColors::Job> layeredJobs = layeredColours.Jobs(layered, block::ColourKind::Hillshade, 4);
    ASSERT_EQ(layeredJobs.size(), 3u);
    const block::SceneColors::Job& c = layeredJobs[1];
    ASSERT_EQ(c.Tab, 1);
    const int layeredStride = c.Columns + 2 * c.Halo;
    for (const int row : {0, 75, 149}) {
        const float halo = c.Heights[static_cast<std::size_t>(c.Rows - 1 - row + c.Halo) * static_cast<std::size_t>(layeredStride) +
                                     static_cast<std::size_t>(c.Columns + c.Halo)];
        EXPECT_NEAR(halo, *block::CellHeight(layered, 2, row, 0), 1e-3) << row;
    }

    // Delivered, the colours are the block's; a kind asked for anew drops them.
    bothColours.Deliver(bothMade);
    EXPECT_NE(bothColours.ColorsOf(both, 0).second, 0u);
    EXPECT_EQ(bothColours.ColorsOf(both, 0).first[0], bothMade.Colors[0]);
    EXPECT_EQ(bothColours.Outstanding(), 1);
    bothColours.Jobs(both, block::ColourKind::Bands, 4);
    EXPECT_EQ(bothColours.ColorsOf(both, 0).first, both.Colors[0].get());
}

// The ramp spans the land heights loaded, widened to round numbers; its
// lowest and highest cells take its ends' colours, the sea its own.
TEST(SceneGeo, TheRampIsFittedToTheHeightsLoaded)
{
    const test::TempDir dir;
    MeshStore store;
    LoadTile(store, 0, dir, "53394500", Slope);  // 255 m in the south-west corner to 1672 m in the north-east
    block::SceneColors colours;
    const std::vector<block::SceneColors::Job> jobs = colours.Jobs(store, block::ColourKind::Ramp, 4);
    ASSERT_EQ(jobs.size(), 1u);
    const block::HeightRange range = colours.Range();
    EXPECT_LE(range.Low, 255.0);
    EXPECT_GE(range.High, 1672.0);
    EXPECT_GT(range.Low, 100.0);
    EXPECT_LE(range.High, 1800.0);
    const block::SceneColors::Result made = block::SceneColors::Make(jobs[0]);
    const block::BlockView view = block::ViewOfSlot(store, 0);
    for (int q = 0; q < view.PointCount; q += 997) {
        const double metres = static_cast<double>(view.Points[q].y) * MetresPerUnit;
        const block::Rgb expected = block::RampColor((metres - range.Low) / (range.High - range.Low));
        // Within a step: the job reads the heights in float.
        for (int k = 0; k < 3; ++k) {
            const int want = k == 0 ? expected.R : k == 1 ? expected.G : expected.B;
            EXPECT_NEAR(made.Colors[3 * static_cast<std::size_t>(q) + static_cast<std::size_t>(k)], want, 1) << q;
        }
    }
    const block::Legend legend = block::LegendOf(block::ColourKind::Ramp, range);
    EXPECT_EQ(legend.Lines.size(), 9u);  // eight steps and the sea
    EXPECT_EQ(legend.Lines.back().Label, "海");
}

}  // namespace
