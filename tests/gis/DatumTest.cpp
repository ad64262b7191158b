// The shipped datum grid: PROJ takes the grid transformations with it on its
// search path (checked against cs2cs run with the grid), warps equal gdalwarp
// run with the same grid, the transformation is named, and without the grid
// the warp says so and equals gdalwarp without it. In northern Honshu the
// transformation to JGD2011 says what holds without GSI's PatchJGD grid.
#include <gtest/gtest.h>
#include <proj.h>

#include "GisFixture.h"
#include "gdalpeer/GdalPeer.h"

namespace korvale::test {
namespace {

using gis::FileFormat;
using Point = LatLon;
constexpr Point TokyoStation{35.681236, 139.767125};  // on the Tokyo datum

// The operation PROJ uses at a point from EPSG:4301 to target, with the datum
// grid's directory ahead of PROJ's own search path or not: its name and EPSG
// code as "NAME (EPSG:CODE)", its accuracy, the point.
struct Used {
    std::string Name;
    double Accuracy;
    Point Result;
};
Used OperationAt(const std::string& target, const Point& at, const std::filesystem::path& grid)
{
    PJ_CONTEXT* ctx = proj_context_create();
    const std::vector<std::string> paths = ProjSearchPath(grid);
    std::vector<const char*> texts;
    for (const std::string& p : paths) texts.push_back(p.c_str());
    proj_context_set_search_paths(ctx, static_cast<int>(texts.size()), texts.data());
    PJ* op = proj_create_crs_to_crs(ctx, "EPSG:4301", target.c_str(), nullptr);
    const PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(at.Latitude, at.Longitude, 0, 0));
    PJ* last = proj_trans_get_last_used_operation(op);
    Used used{proj_get_name(last), proj_coordoperation_get_accuracy(ctx, last), {out.v[0], out.v[1]}};
    if (const char* code = proj_get_id_code(last, 0)) used.Name += std::string(" (EPSG:") + code + ")";
    proj_destroy(last);
    proj_destroy(op);
    proj_context_destroy(ctx);
    return used;
}

// cs2cs's answer for the point.
Point Cs2cs(const std::string& target, const Point& at, const std::string& projData)
{
    return test::Cs2cs("EPSG:4301", target, {at}, projData).at(0);
}

TEST(Datum, ProjTakesTheShippedGridFromTheTokyoDatum)
{
    struct Case {
        const char* Target;
        const char* Name;  // EPSG's name of the grid transformation
    };
    const Case cases[] = {{"EPSG:4612", "Tokyo to JGD2000 (2) (EPSG:6712)"},
                          {"EPSG:6668", "Tokyo to JGD2011 (2) (EPSG:6740)"}};
    const std::string withGrid = ProjDataEntry(DatumDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        const Used used = OperationAt(c.Target, TokyoStation, DatumDir());
        EXPECT_EQ(used.Name, c.Name);
        EXPECT_EQ(used.Accuracy, 0.2);
        const Point peer = Cs2cs(c.Target, TokyoStation, withGrid);
        EXPECT_NEAR(used.Result.Latitude, peer.Latitude, 1e-9);
        EXPECT_NEAR(used.Result.Longitude, peer.Longitude, 1e-9);
        // Without the grid PROJ falls back, about 0.2 m away here.
        const Point fallback = Cs2cs(c.Target, TokyoStation, ProjDataEntry());
        EXPECT_GT(std::abs(fallback.Latitude - peer.Latitude) + std::abs(fallback.Longitude - peer.Longitude), 1e-6);
    }
}

// Our warp of a sheet against gdalwarp over GDAL's reading of it, both with
// the same search path for PROJ.
void ExpectWarpEqualsGdalwarp(const std::filesystem::path& sheet, const std::string& crs, const std::string& projData,
                              const gis::Outcome& outcome, const std::filesystem::path& ours, const TempDir& dir)
{
    ASSERT_TRUE(outcome.Ok()) << outcome.Error;
    const RunResult peer = RunPeer("gdalwarp", {"-q", "-overwrite", "-t_srs", crs, "-r", "bilinear", "-dstnodata",
                                                "-9999", sheet.string(), "peer.tif"},
                                   dir.Path(), {projData});
    ASSERT_EQ(peer.Status, 0) << peer.Err;
    const GdalRaster theirs = ReadWithGdal(dir / "peer.tif");
    const GdalRaster warped = ReadWithGdal(ours);
    ASSERT_EQ(warped.Columns, theirs.Columns);
    ASSERT_EQ(warped.Rows, theirs.Rows);
    EXPECT_EQ(warped.Geo, theirs.Geo);
    EXPECT_EQ(warped.NoData, -9999.0);
    std::size_t valid = 0;
    for (std::size_t i = 0; i < theirs.Values.size(); ++i) {
        // The inputs differ by GDAL's float rounding only.
        ASSERT_NEAR(warped.Values[i], theirs.Values[i], 1e-3) << i;
        valid += theirs.Values[i] != -9999.0f;
    }
    EXPECT_GT(valid, theirs.Values.size() / 2);
}

TEST(Datum, WarpsEqualGdalwarpWithTheGridAndNameTheirTransformation)
{
    struct Case {
        const char* Sheet;  // mesh code
        const char* Crs;
        const char* Datum;  // the geographic CRS of the target's datum
        bool Shifted2011;   // JGD2011 in the prefectures the 2011 earthquake moved (Tokyo among them)
    };
    const Case cases[] = {
        {"533945", "EPSG:6677", "EPSG:6668", true},   // Tokyo, JGD2011 zone IX
        {"533945", "EPSG:2451", "EPSG:4612", false},  // Tokyo, JGD2000 zone IX
        {"523504", "EPSG:6674", "EPSG:6668", false},  // Osaka, JGD2011 zone VI
    };
    const TempDir dir;
    const std::string withGrid = ProjDataEntry(DatumDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Sheet) + " " + c.Crs);
        const std::filesystem::path sheet = Memgen(dir, std::string(c.Sheet) + ".mem", {"--code", c.Sheet});
        const dem::DemGrid grid = mesh::ReadMeshSheet(sheet.string(), {dem::SeaHeights::Keep}).Grid;
        const auto target = dir / "warped.tif";
        const gis::Outcome outcome = Gis().WriteGrid(grid, target.string(), Options(FileFormat::GeoTiff, c.Crs));
        ExpectWarpEqualsGdalwarp(sheet, c.Crs, withGrid, outcome, target, dir);
        EXPECT_EQ(ReadWithGdal(target).Epsg, std::stoi(std::string(c.Crs).substr(5)));
        const Used used = OperationAt(c.Datum, TokyoStation, DatumDir());
        if (!c.Shifted2011) {
            EXPECT_EQ(outcome.Transformation, "datum transformation " + used.Name + ", stated accuracy 0.2 m");
            EXPECT_EQ(outcome.DatumWarnings, std::vector<std::string>{});
            continue;
        }
        // PROJ takes the same grid transformation there, but its area of use
        // leaves the region out; the accuracy told is what holds instead.
        const std::string& said = outcome.Transformation;
        EXPECT_EQ(said.rfind("datum transformation " + used.Name + ", outside its area of use here", 0), 0u) << said;
        EXPECT_NE(said.find("JGD2000 to JGD2011 (1) (EPSG:6713)"), std::string::npos) << said;  // PatchJGD
        EXPECT_NE(said.find("up to 5 m"), std::string::npos) << said;
        EXPECT_EQ(said.find("stated accuracy"), std::string::npos) << said;
        ASSERT_EQ(outcome.DatumWarnings.size(), 1u);
        EXPECT_EQ(outcome.DatumWarnings[0].rfind("datum grid touhokutaiheiyouoki2011.gsb not found", 0), 0u);
    }
}

TEST(Datum, WithoutTheGridTheWarpSaysSoAndFallsBackAsGdalDoes)
{
    // The module as installed, but with no datum directory beside it; in a
    // process of its own, as GDAL and PROJ keep the grid they once found.
    const TempDir lonely;
    std::filesystem::copy_file(BinDir() / gis::GisModuleFileName(), lonely / gis::GisModuleFileName());
    const TempDir dir;
    const RunResult run = RunProgram(KORVALE_GIS_PROBE, {lonely.Path().string(), Sample("533945").string(),
                                                         "warped.tif", "EPSG:6677"}, dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    ExpectWarpEqualsGdalwarp(Sample("533945"), "EPSG:6677", ProjDataEntry(), gis::Outcome{}, dir / "warped.tif", dir);

    // The transformation, then a line for each grid not found.
    const std::string& said = run.Out;
    ASSERT_EQ(SplitLines(said).size(), 3u) << said;
    EXPECT_EQ(said.rfind("datum transformation ", 0), 0u) << said;
    EXPECT_NE(said.find("datum grid touhokutaiheiyouoki2011.gsb not found"), std::string::npos) << said;
    EXPECT_NE(said.find("datum grid tky2jgd.gsb not found"), std::string::npos) << said;
    EXPECT_NE(said.find((lonely / "datum").string()), std::string::npos) << said;
    // What it would have been with the grid, and what PROJ takes without it.
    EXPECT_NE(said.find(OperationAt("EPSG:6668", TokyoStation, DatumDir()).Name), std::string::npos)
        << said;
    const std::string fallback = OperationAt("EPSG:6668", TokyoStation, {}).Name;
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 3) {
        end = fallback.find(" + ", start);
        EXPECT_NE(said.find(fallback.substr(start, end - start)), std::string::npos) << said;
    }
    // The 3-parameter transformation, as plain GDAL and PROJ take it.
    EXPECT_NE(said.find("(EPSG:15483)"), std::string::npos) << said;
}

// From the programs' directory the module is found beside them, else where an
// installation puts it; from the module its grid in datum/ beside it, else
// where an installation puts it. Each layout in a process of its own; which
// grid directory was taken, the PatchJGD warning names.
TEST(Datum, TheModuleAndItsGridAreFoundBesideFirstThenWhereInstalled)
{
    namespace fs = std::filesystem;
    const fs::path installed = (fs::path("bin") / KORVALE_GIS_DIR_FROM_PROGRAM).lexically_normal();
    const fs::path share = (installed / KORVALE_DATUM_DIR_FROM_GIS).lexically_normal();
    struct Case {
        const char* What;
        std::vector<fs::path> Modules, Grids;  // where copies of them lie
        fs::path Taken;                        // the grid's directory the module takes
    };
    const Case cases[] = {
        {"installed", {installed}, {share}, share},
        {"the build tree's layout beside an installation", {"bin", installed}, {"bin/datum", share}, "bin/datum"},
        {"installed, with datum/ beside the module", {installed}, {installed / "datum", share}, installed / "datum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TempDir root;
        fs::create_directories(root / "bin");
        for (const fs::path& place : c.Modules) {
            fs::create_directories(root / place);
            fs::copy_file(BinDir() / gis::GisModuleFileName(), root / place / gis::GisModuleFileName());
        }
        for (const fs::path& place : c.Grids) {
            fs::create_directories(root / place);
            fs::copy_file(DatumDir() / "tky2jgd.gsb", root / place / "tky2jgd.gsb");
        }
        const RunResult run = RunProgram(KORVALE_GIS_PROBE, {(root / "bin").string(), Sample("533945").string(),
                                                             "warped.tif", "EPSG:6668"}, root.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out.find("tky2jgd.gsb not found"), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("put it in " + (root / c.Taken).string() + " (the GIS module's datum directory)"),
                  std::string::npos)
            << run.Out;
    }
}

}  // namespace
}  // namespace korvale::test
