// korvale-convert's GeoTIFF outputs and XML inputs, run as a user runs it and
// compared with GDAL's own reading of the same sheets and GDAL's programs
// (gdalbuildvrt, gdalwarp) run beside it: each output, the mosaic, the warp
// and its transformation, parallel runs, bad inputs one line each, tiles and
// zips, and mosaics that must be refused.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "block/Export.h"
#include "block/GridLoad.h"
#include "dem/XmlDem.h"
#include "gdalpeer/GdalPeer.h"
#include "geo/GeoConv.h"
#include "gis/GisLoader.h"
#include "mesh/MeshSheet.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

// The product is formed in float because sea points are found below by exact comparison with
// values GDAL has read; a literal -999.9f need not have the same bits.
constexpr float GdalSea = -9999 * 0.1f;  // GDAL's reading of a sea point
// Four sheets that form a square of two by two: the fifth digit (3 or 4) counts northwards and the
// sixth (5 or 6) eastwards, so their mosaic is two sheets wide and two high.
const char* const Square[] = {"533935", "533936", "533945", "533946"};

fs::path Sample(const std::string& name) { return SourceDir() / "samples" / name; }

// The names of the entries of dir, hidden ones (temporary files) included.
std::set<std::string> EntriesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The program runs with dir as its working directory, so relative names in args, such as "out",
// are looked up and created there.
RunResult Convert(const std::vector<std::string>& args, const fs::path& dir,
                  const std::vector<std::string>& environment = {})
{
    return RunProgram("korvale-convert", args, dir, environment);
}

// A 5 m zip of GSI's packing (tiles 00, 01, 10, 11 of mesh 5238-74) written by demgen into dir.
fs::path FourTileZip(const TempDir& dir, const std::string& product = "DEM5A", const std::vector<std::string>& extra = {})
{
    // The seed is fixed, so repeated calls with the same arguments ask for the same tiles.
    std::vector<std::string> args = {"zip", "--product", product, "--code", "523874", "--tiles", "00,01,10,11",
                                     "--seed", "5", "--sea", "0.3"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Here -o names a directory and demgen chooses the file name itself, which the returned path
    // has to match; in Demgen below -o names the file.
    args.insert(args.end(), {"-o", dir.Path().string()});
    const RunResult run = RunProgram("demgen", args, dir.Path());
    // EXPECT and not ASSERT, since a fatal assertion can stand only in a function that returns
    // void. A failed demgen is thus reported here and the caller goes on with a path that may not
    // exist.
    EXPECT_EQ(run.Status, 0) << run.Err;
    return dir / ("FG-GML-5238-74-" + product + ".zip");
}

fs::path Demgen(const TempDir& dir, const std::vector<std::string>& args, const std::string& name)
{
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", (dir / name).string()});
    const RunResult run = RunProgram("demgen", all, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    return dir / name;
}

TEST(ConvertGis, TifOfASheetIsGdalsReadingWithTheSeaAsAsked)
{
    struct Case {
        const char* Sea;  // --sea, or none
        float SeaValue;   // what a sea point and a coastal sheet's missing row become
        float LeftOut;
    };
    const Case cases[] = {
        {nullptr, dem::NoData, dem::NoData},
        {"zero", 0.0f, 0.0f},
        {"keep", GdalSea, dem::NoData},
    };
    const GdalRaster jdem = ReadWithGdal(Sample("533945.mem"), "JDEM");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sea ? c.Sea : "default");
        const TempDir dir;
        std::vector<std::string> args = {"--tif", "--output-dir", "out"};
        if (c.Sea) args.insert(args.end(), {"--sea", c.Sea});
        args.insert(args.end(), {Sample("533945.mem").string(), Sample("533925.mem").string()});
        const RunResult run = Convert(args, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(NamesIn(dir / "out"), (std::set<std::string>{"533945.tif", "533925.tif", "korvale-manifest.tsv"}));

        const GdalRaster tif = ReadWithGdal(dir / "out" / "533945.tif");
        EXPECT_EQ(tif.Driver, "GTiff");
        EXPECT_EQ(tif.Epsg, 4301);
        EXPECT_TRUE(tif.HasNoData);
        EXPECT_EQ(tif.NoData, -9999.0);
        EXPECT_EQ(tif.Compression, "DEFLATE");
        EXPECT_EQ(tif.Geo, jdem.Geo);  // to the bit
        ASSERT_EQ(tif.Values.size(), jdem.Values.size());
        for (std::size_t i = 0; i < jdem.Values.size(); ++i) {
            const float expected = jdem.Values[i] == GdalSea ? c.SeaValue : jdem.Values[i];
            ASSERT_TRUE(WithinOneStep(tif.Values[i], expected)) << i << ": " << tif.Values[i] << " " << expected;
        }
        // The coastal sample leaves out its 60 southernmost rows, all sea.
        const GdalRaster coast = ReadWithGdal(dir / "out" / "533925.tif");
        EXPECT_EQ(coast.Geo, ReadWithGdal(Sample("533925.mem"), "JDEM", false).Geo);
        for (int row = 140; row < 200; ++row) ASSERT_EQ(coast.At(row, 77), c.LeftOut) << row;
    }
}

// gdalbuildvrt places the four sheets and serves as the reference for our mosaic, once as a plain
// GeoTIFF and once as a COG. The end of the test looks at overviews, which depend on the size of
// the raster.
TEST(ConvertGis, MergeEqualsGdalbuildvrtAndCogsAreCogs)
{
    const TempDir dir;
    std::vector<std::string> args = {"-q", "peer.vrt"};
    for (const char* code : Square) args.push_back(Sample(std::string(code) + ".mem").string());
    const RunResult peer = RunPeer("gdalbuildvrt", args, dir.Path());
    ASSERT_EQ(peer.Status, 0) << peer.Err;
    const GdalRaster vrt = ReadWithGdal(dir / "peer.vrt");
    // Two sheets of 200 columns side by side. gdalbuildvrt can skip an input it does not accept,
    // and a narrower reference would then prove little.
    ASSERT_EQ(vrt.Columns, 400);

    for (const bool cog : {false, true}) {
        SCOPED_TRACE(cog ? "COG" : "GeoTIFF");
        // "keep" is needed because the reference holds GDAL's sea heights; the default would turn
        // them into NoData. Both rounds write the same mosaic.tif, so the second also has to
        // replace a file that exists.
        std::vector<std::string> ours = {"--merge", "mosaic.tif", "--sea", "keep"};
        if (cog) ours.push_back("--cog");
        // In another order than the peer's: the place of each comes from its lattice.
        for (const char* code : {"533946", "533935", "533945", "533936"})
            ours.push_back(Sample(std::string(code) + ".mem").string());
        const RunResult run = Convert(ours, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        const GdalRaster mosaic = ReadWithGdal(dir / "mosaic.tif");
        ASSERT_EQ(mosaic.Columns, vrt.Columns);
        ASSERT_EQ(mosaic.Rows, vrt.Rows);
        EXPECT_EQ(mosaic.Layout, cog ? "COG" : "");
        EXPECT_EQ(mosaic.Epsg, 4301);
        // Near and not equal: the two programs may work out the common corner by different
        // floating-point steps. The tolerance is in degrees and far below the size of a cell.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(mosaic.Geo[i], vrt.Geo[i], 1e-12) << i;
        for (std::size_t i = 0; i < vrt.Values.size(); ++i)
            ASSERT_TRUE(WithinOneStep(mosaic.Values[i], vrt.Values[i])) << i;
    }
    // No GeoTIFF per sheet beside the mosaic.
    EXPECT_EQ(EntriesIn(dir.Path()), (std::set<std::string>{"peer.vrt", "mosaic.tif"}));

    // Per sheet, a COG of one 512 block has no overviews; a mosaic 600 cells wide has.
    std::vector<std::string> row = {"--merge", "wide.tif", "--cog"};
    // Three neighbours in one row, 200 columns each, give 600 columns, which is more than one
    // block of 512.
    for (const char* code : {"533944", "533945", "533946"})
        row.push_back(Memgen(dir, std::string(code) + ".mem", {"--code", code, "--seed", "3"}).string());
    ASSERT_EQ(Convert(row, dir.Path()).Status, 0);
    const GdalRaster wide = ReadWithGdal(dir / "wide.tif");
    EXPECT_EQ(wide.Layout, "COG");
    EXPECT_EQ(wide.Columns, 600);
    EXPECT_GE(wide.Overviews, 1);
    // Uses a sheet generated just above. Its 200 columns fit into one block, so no smaller copy of
    // it is expected.
    ASSERT_EQ(Convert({"--cog", "--output-dir", "one", (dir / "533944.mem").string()}, dir.Path()).Status, 0);
    const GdalRaster one = ReadWithGdal(dir / "one" / "533944.tif");
    EXPECT_EQ(one.Layout, "COG");
    EXPECT_EQ(one.Overviews, 0);
}

TEST(ConvertGis, CodecsReadBackAsGdalReadsThemZstdExactLercWithinItsBound)
{
    // Each output made with each codec, read by GDAL against the same
    // output made with DEFLATE: XML tiles (heights in steps of 0.01 m) and
    // sheets (0.1 m), per input, as a GeoTIFF mosaic and as a COG mosaic.
    const TempDir dir;
    const fs::path zip = FourTileZip(dir);
    std::vector<std::string> sheets;
    for (const char* code : {"533944", "533945", "533946"})
        sheets.push_back(Memgen(dir, std::string(code) + ".mem", {"--code", code, "--seed", "3", "--sea", "0.2"}).string());
    struct Case {
        const char* What;
        std::vector<std::string> Args;  // the output into OUT
        std::string File;               // the output to read, under OUT
        double Step;
    };
    const Case cases[] = {
        {"a tile's --tif", {"--tif", "--output-dir", "OUT", zip.string()}, "fg-gml-5238-74-11-dem5a-20161001.tif", 0.01},
        {"a sheet's --cog", {"--cog", "--output-dir", "OUT", sheets[1]}, "533945.tif", 0.1},
        {"tiles --merge", {"--merge", "OUT/m.tif", zip.string()}, "m.tif", 0.01},
        {"sheets --merge --cog", {"--merge", "OUT/m.tif", "--cog", sheets[0], sheets[1], sheets[2]}, "m.tif", 0.1},
    };
    const std::map<std::string, std::string> compression = {
        {"deflate", "DEFLATE"}, {"zstd", "ZSTD"}, {"lerc", "LERC_ZSTD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::map<std::string, fs::path> made;
        for (const auto& [codec, name] : compression) {
            fs::create_directories(dir / codec);
            std::vector<std::string> args = {"--codec", codec};
            for (const std::string& arg : c.Args) args.push_back(arg == "OUT" ? codec : arg.rfind("OUT/", 0) == 0 ? codec + arg.substr(3) : arg);
            const RunResult run = Convert(args, dir.Path());
            ASSERT_EQ(run.Status, 0) << codec << ": " << run.Err;
            made[codec] = dir / codec / c.File;
            EXPECT_EQ(ReadWithGdal(made[codec]).Compression, name);
        }
        const GdalRaster deflate = ReadWithGdal(made["deflate"]), zstd = ReadWithGdal(made["zstd"]),
                         lerc = ReadWithGdal(made["lerc"]);
        ASSERT_EQ(zstd.Values, deflate.Values);
        EXPECT_EQ(zstd.Geo, deflate.Geo);
        EXPECT_EQ(lerc.Geo, deflate.Geo);
        EXPECT_EQ(lerc.Epsg, deflate.Epsg);
        EXPECT_EQ(lerc.Overviews, deflate.Overviews);
        ASSERT_EQ(lerc.Values.size(), deflate.Values.size());
        const double bound = c.Step / 2;
        int heights = 0;
        for (std::size_t i = 0; i < deflate.Values.size(); ++i) {
            const float exact = deflate.Values[i], lossy = lerc.Values[i];
            if (exact == dem::NoData) {
                ASSERT_EQ(lossy, dem::NoData) << i;
                continue;
            }
            ++heights;
            // Within the bound (and float's rounding of it), the same step.
            ASSERT_LE(std::abs(static_cast<double>(lossy) - exact), bound * (1 + 1e-6)) << i;
            ASSERT_EQ(std::llround(lossy / c.Step), std::llround(exact / c.Step)) << i << ": " << lossy << " " << exact;
        }
        EXPECT_GT(heights, 1000);
        // The file says how far its heights may be off.
        const RunResult info = RunPeer("gdalinfo", {made["lerc"].string()}, dir.Path());
        EXPECT_NE(info.Out.find("HEIGHT_ERROR_BOUND=" + std::string(c.Step == 0.1 ? "0.05" : "0.005")), std::string::npos)
            << info.Out;
        EXPECT_NE(info.Out.find("exact only after rounding to " + std::string(c.Step == 0.1 ? "0.1" : "0.01") + " m"),
                  std::string::npos);
    }
    EXPECT_EQ(Convert({"--txt", "--codec", "zstd", sheets[0]}, dir.Path()).Status, 2);
    EXPECT_EQ(Convert({"--tif", "--codec", "lzw", sheets[0]}, dir.Path()).Status, 2);
}

TEST(ConvertGis, CrsEqualsGdalwarpWithTheShippedGridAndTheTransformationIsToldOnce)
{
    const TempDir dir;
    const RunResult run = Convert({"--tif", "--crs", "EPSG:6677", "--sea", "keep", "--output-dir", "out",
                                   Sample("533945.mem").string(), Sample("533946.mem").string()},
                                  dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Tokyo to JGD2011 by GSI's grid, whose area of use leaves out Tokyo, one
    // of the prefectures the 2011 earthquake moved; the PatchJGD grid for
    // them is not there. Each line once for both sheets.
    const auto lines = SplitLines(run.Err);
    ASSERT_EQ(lines.size(), 2u) << run.Err;
    EXPECT_EQ(lines[0].rfind("korvale-convert: datum transformation Tokyo to JGD2011 (2) (EPSG:6740), outside its "
                             "area of use here",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("korvale-convert: warning: datum grid touhokutaiheiyouoki2011.gsb not found", 0), 0u)
        << lines[1];

    for (const char* code : {"533945", "533946"}) {
        SCOPED_TRACE(code);
        const RunResult peer = RunPeer("gdalwarp", {"-q", "-overwrite", "-t_srs", "EPSG:6677", "-r", "bilinear",
                                                    "-dstnodata", "-9999", Sample(std::string(code) + ".mem").string(),
                                                    "peer.tif"},
                                       dir.Path(), {ProjDataEntry(DatumDir())});
        ASSERT_EQ(peer.Status, 0) << peer.Err;
        const GdalRaster theirs = ReadWithGdal(dir / "peer.tif");
        const GdalRaster ours = ReadWithGdal(dir / "out" / (std::string(code) + ".tif"));
        EXPECT_EQ(ours.Epsg, 6677);
        ASSERT_EQ(ours.Columns, theirs.Columns);
        ASSERT_EQ(ours.Rows, theirs.Rows);
        EXPECT_EQ(ours.Geo, theirs.Geo);
        std::size_t valid = 0;
        for (std::size_t i = 0; i < theirs.Values.size(); ++i) {
            ASSERT_NEAR(ours.Values[i], theirs.Values[i], 1e-3) << i;  // inputs differ by GDAL's float rounding
            valid += theirs.Values[i] != -9999.0f;
        }
        EXPECT_GT(valid, theirs.Values.size() / 2);
    }
}

TEST(ConvertGis, ACrsThatIsNotA2DGeographicOrProjectedOneIsAUsageErrorAndNothingIsWritten)
{
    struct Case {
        const char* Crs;
        const char* Told;  // after "option '--crs': "; null when the CRS is taken
        int Epsg = 0;      // of the output when taken
    };
    const Case cases[] = {
        {"EPSG:4326+5773", "'EPSG:4326+5773' is a compound CRS (WGS 84 + EGM96 height); "},
        {"EPSG:5773", "'EPSG:5773' is a vertical CRS (EGM96 height (EPSG:5773)); "},
        {"EPSG:4978", "'EPSG:4978' is a geocentric CRS (WGS 84 (EPSG:4978)); "},
        {"EPSG:4979", "'EPSG:4979' is a 3D geographic CRS (WGS 84 (EPSG:4979)); "},
        {"EPSG:999999", "cannot read the CRS 'EPSG:999999'"},
        {"EPSG:6678", nullptr, 6678},  // JGD2011 zone X
        {"EPSG:6668", nullptr, 6668},  // JGD2011 geographic
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Crs);
        fs::remove_all(dir / "out");
        const RunResult run = Convert({"--tif", "--txt", "--crs", c.Crs, "--output-dir", "out",
                                       Sample("533945.mem").string()},
                                      dir.Path());
        if (!c.Told) {
            ASSERT_EQ(run.Status, 0) << run.Err;
            EXPECT_EQ(ReadWithGdal(dir / "out" / "533945.tif").Epsg, c.Epsg);
            continue;
        }
        // Found before any input is read: a usage error, not even the output directory made.
        EXPECT_EQ(run.Status, 2);
        const auto lines = SplitLines(run.Err);
        ASSERT_EQ(lines.size(), 2u) << run.Err;
        EXPECT_EQ(lines[0].rfind(std::string("korvale-convert: option '--crs': ") + c.Told, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "Try 'korvale-convert --help'.");
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// Sheets and a tile in Sendai, where the 2011 earthquake moved the ground by
// metres and JGD2011 differs from JGD2000 by GSI's PatchJGD correction, and a
// sheet in Osaka, outside the prefectures it corrects.
struct ShiftedArea {
    TempDir Dir;
    fs::path Sheet = Memgen(Dir, "574036.mem", {"--code", "574036"});
    fs::path NextSheet = Memgen(Dir, "574037.mem", {"--code", "574037"});
    fs::path Tile = Demgen(Dir, {"tile", "--product", "DEM5A", "--code", "57403600", "--datum", "jgd2000"},
                           "FG-GML-5740-36-00-DEM5A-20001001.xml");
    fs::path Osaka = Memgen(Dir, "523504.mem", {"--code", "523504"});
};
constexpr const char* TileTif = "fg-gml-5740-36-00-dem5a-20001001.tif";

TEST(ConvertGis, WithoutThePatchGridTheTransformationInTheShiftedAreaSaysWhatHoldsAndWhereTheGridGoes)
{
    const ShiftedArea area;
    const RunResult run = Convert({"--tif", "--crs", "EPSG:6668", "--output-dir", "out", area.Sheet.string(),
                                   area.NextSheet.string(), area.Tile.string()},
                                  area.Dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(NamesIn(area.Dir / "out"), (std::set<std::string>{"574036.tif", "574037.tif", TileTif, "korvale-manifest.tsv"}));
    // Each line once in the run: the sheets', then the tile's.
    const auto lines = SplitLines(run.Err);
    ASSERT_EQ(lines.size(), 4u) << run.Err;
    struct Told {
        const char* Taken;     // what PROJ takes, whose area of use leaves the region out
        const char* Instead;   // the operation made for the region, with the PatchJGD grid
    };
    const Told told[] = {{"Tokyo to JGD2011 (2) (EPSG:6740)", "Tokyo to JGD2011 (1) (EPSG:6714)"},
                         {"JGD2000 to JGD2011 (2) (EPSG:6698)", "JGD2000 to JGD2011 (1) (EPSG:6713)"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(told[i].Taken);
        const std::string& transformation = lines[2 * i];
        const std::string& warning = lines[2 * i + 1];
        EXPECT_EQ(transformation.rfind(std::string("korvale-convert: datum transformation ") + told[i].Taken +
                                           ", outside its area of use here",
                                       0),
                  0u)
            << transformation;
        EXPECT_NE(transformation.find(told[i].Instead), std::string::npos) << transformation;
        EXPECT_NE(transformation.find("accuracy there up to 5 m"), std::string::npos) << transformation;
        EXPECT_EQ(transformation.find("0.2 m"), std::string::npos) << transformation;
        EXPECT_EQ(warning.rfind("korvale-convert: warning: datum grid touhokutaiheiyouoki2011.gsb not found", 0), 0u)
            << warning;
        for (const std::string& place : {DatumDir().string(), std::string("PROJ's user data directory"),
                                         std::string("PROJ_DATA"), std::string(told[i].Instead)})
            EXPECT_NE(warning.find(place), std::string::npos) << place << " in " << warning;
    }

    // Outside the region nothing is said but the grid transformation.
    const RunResult osaka = Convert({"--tif", "--crs", "EPSG:6668", "--output-dir", "out", area.Osaka.string()},
                                    area.Dir.Path());
    ASSERT_EQ(osaka.Status, 0) << osaka.Err;
    EXPECT_EQ(osaka.Err,
              "korvale-convert: datum transformation Tokyo to JGD2011 (2) (EPSG:6740), stated accuracy 0.2 m\n");
}

// The center of cell (row, column) of a lattice, row 0 the northernmost.
LatLon CellCenter(const dem::GeoTransform& geo, int row, int column)
{
    return {geo.North - (row + 0.5) * geo.RowStep, geo.West + (column + 0.5) * geo.ColumnStep};
}

// ours is before shifted by shift (degrees) and otherwise the same cell for cell.
void ExpectShifted(const GdalRaster& ours, const GdalRaster& before, const LatLon& shift)
{
    ASSERT_EQ(ours.Columns, before.Columns);
    ASSERT_EQ(ours.Rows, before.Rows);
    EXPECT_NEAR(ours.Geo[0], before.Geo[0] + shift.Longitude, 1e-9);  // about 0.1 mm
    EXPECT_NEAR(ours.Geo[3], before.Geo[3] + shift.Latitude, 1e-9);
    EXPECT_NEAR(ours.Geo[1], before.Geo[1], 1e-12);
    EXPECT_NEAR(ours.Geo[5], before.Geo[5], 1e-12);
    for (std::size_t i = 0; i < before.Values.size(); ++i)
        ASSERT_NEAR(ours.Values[i], before.Values[i], 1e-3) << i;  // the same source points up to rounding
}

std::size_t ValidCells(const GdalRaster& raster)
{
    return static_cast<std::size_t>(std::count_if(raster.Values.begin(), raster.Values.end(),
                                                  [](float v) { return v != -9999.0f; }));
}

TEST(ConvertGis, WithThePatchGridTheWarpIsShiftedAsCs2csShiftsTheCellCenters)
{
    const ShiftedArea area;
    const TempDir& dir = area.Dir;
    // A PatchJGD grid of a constant shift (37 m north, 44 m west) over the
    // sheet and tile, and one over the sheet's northern part only.
    fs::create_directories(dir / "grid");
    fs::create_directories(dir / "half");
    WriteShiftGrid(dir / "grid" / "touhokutaiheiyouoki2011.gsb", 140.5, 38.0, 141.5, 38.75, 30, 1.2f, -1.8f);
    WriteShiftGrid(dir / "half" / "touhokutaiheiyouoki2011.gsb", 140.5, 38.3, 141.5, 38.75, 30, 1.2f, -1.8f);
    const std::vector<std::string> inputs = {area.Sheet.string(), area.Tile.string(), area.Osaka.string()};
    const auto convert = [&](const std::string& out, const std::vector<std::string>& environment,
                             const std::string& program = "korvale-convert") {
        std::vector<std::string> args = {"--tif", "--crs", "EPSG:6668", "--output-dir", out};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return RunProgram(program, args, dir.Path(), environment);
    };
    const RunResult before = convert("before", {});
    ASSERT_EQ(before.Status, 0) << before.Err;
    // The grid on PROJ_DATA: Tokyo to JGD2011 by both grids, JGD2000 to
    // JGD2011 by the patch, Osaka as before; no warning.
    const RunResult after = convert("after", {ProjDataEntry(dir / "grid")});
    ASSERT_EQ(after.Status, 0) << after.Err;
    const auto lines = SplitLines(after.Err);
    ASSERT_EQ(lines.size(), 3u) << after.Err;
    EXPECT_EQ(lines[0],
              "korvale-convert: datum transformation Tokyo to JGD2011 (1) (EPSG:6714), stated accuracy 0.3 m");
    EXPECT_EQ(lines[1],
              "korvale-convert: datum transformation JGD2000 to JGD2011 (1) (EPSG:6713), stated accuracy 0.2 m");
    EXPECT_EQ(lines[2], SplitLines(before.Err).back());  // Osaka's
    EXPECT_EQ(lines[2].find("outside"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes(dir / "after" / "523504.tif") == ReadFileBytes(dir / "before" / "523504.tif"));

    // The shift cs2cs gives the sheet's and the tile's cell centers. From the
    // Tokyo datum PROJ itself would take EPSG:6740 there and leave the patch
    // out; EPSG:6714 is 6712 followed by 6713, run here one after the other.
    const dem::GeoTransform sheet = mesh::ReadMeshSheet(area.Sheet.string(), {}).Grid.Geo;
    const dem::GeoTransform tile = dem::ReadDemTile({area.Tile, {}}).Geo;
    const std::vector<LatLon> sheetCenters = {CellCenter(sheet, 0, 0), CellCenter(sheet, 100, 60),
                                              CellCenter(sheet, 199, 199)};
    const std::vector<LatLon> tileCenters = {CellCenter(tile, 0, 0), CellCenter(tile, 149, 224)};
    const std::string withTky2jgd = ProjDataEntry(DatumDir()), withPatch = ProjDataEntry(dir / "grid");
    const std::vector<LatLon> sheetBefore = Cs2cs("EPSG:4301", "EPSG:6668", sheetCenters, withTky2jgd);
    const std::vector<LatLon> sheetAfter =
        Cs2cs("EPSG:4612", "EPSG:6668", Cs2cs("EPSG:4301", "EPSG:4612", sheetCenters, withTky2jgd), withPatch);
    const std::vector<LatLon> tileAfter = Cs2cs("EPSG:4612", "EPSG:6668", tileCenters, withPatch);
    const auto shiftOf = [](const std::vector<LatLon>& from, const std::vector<LatLon>& to) {
        LatLon shift{to[0].Latitude - from[0].Latitude, to[0].Longitude - from[0].Longitude};
        for (std::size_t i = 1; i < from.size(); ++i) {  // one shift for all, as the grid says
            EXPECT_NEAR(to[i].Latitude - from[i].Latitude, shift.Latitude, 1e-9) << i;
            EXPECT_NEAR(to[i].Longitude - from[i].Longitude, shift.Longitude, 1e-9) << i;
        }
        return shift;
    };
    const LatLon sheetShift = shiftOf(sheetBefore, sheetAfter), tileShift = shiftOf(tileCenters, tileAfter);
    EXPECT_GT(std::abs(sheetShift.Latitude), 1e-4);  // the patch is there at all: tens of metres
    {
        SCOPED_TRACE("sheet");
        ExpectShifted(ReadWithGdal(dir / "after" / "574036.tif"), ReadWithGdal(dir / "before" / "574036.tif"),
                      sheetShift);
    }
    {
        SCOPED_TRACE("tile");
        ExpectShifted(ReadWithGdal(dir / "after" / TileTif), ReadWithGdal(dir / "before" / TileTif), tileShift);
    }

    // The same bytes with the grid in the datum directory beside the module.
    const fs::path program = dir / "program";
    fs::create_directories(program / "datum");
    fs::copy_file(BinDir() / "korvale-convert", program / "korvale-convert");
    fs::copy_file(BinDir() / gis::GisModuleFileName(), program / gis::GisModuleFileName());
    fs::copy_file(DatumDir() / "tky2jgd.gsb", program / "datum" / "tky2jgd.gsb");
    fs::copy_file(dir / "grid" / "touhokutaiheiyouoki2011.gsb", program / "datum" / "touhokutaiheiyouoki2011.gsb");
    const RunResult beside = convert("beside", {}, (program / "korvale-convert").string());
    ASSERT_EQ(beside.Status, 0) << beside.Err;
    EXPECT_EQ(beside.Err, after.Err);
    for (const std::string& name : {std::string("574036.tif"), std::string(TileTif), std::string("523504.tif")})
        EXPECT_TRUE(ReadFileBytes(dir / "beside" / name) == ReadFileBytes(dir / "after" / name)) << name;

    // A grid over part of the sheet shifts that part; where it holds no value
    // the patch shifts nothing, and no cell is lost.
    const RunResult half = convert("half", {ProjDataEntry(dir / "half")});
    ASSERT_EQ(half.Status, 0) << half.Err;
    EXPECT_EQ(SplitLines(half.Err).at(0), lines[0]);  // the tile, outside that grid, is not shifted
    const GdalRaster halfSheet = ReadWithGdal(dir / "half" / "574036.tif");
    const GdalRaster shifted = ReadWithGdal(dir / "after" / "574036.tif");
    const GdalRaster unshifted = ReadWithGdal(dir / "before" / "574036.tif");
    EXPECT_NEAR(halfSheet.Geo[0], shifted.Geo[0], 1e-9);  // its north-west corner is in the grid
    EXPECT_NEAR(halfSheet.Geo[3], shifted.Geo[3], 1e-9);
    const double lost = static_cast<double>(ValidCells(unshifted)) - static_cast<double>(ValidCells(halfSheet));
    EXPECT_LT(std::abs(lost), 2.0 * unshifted.Columns) << ValidCells(unshifted) << " " << ValidCells(halfSheet);
}

TEST(ConvertGis, EveryNumberOfJobsGivesTheSameBytesAndMessages)
{
    const TempDir dir;
    fs::create_directories(dir / "in" / "sub");
    for (const char* code : Square) fs::copy_file(Sample(std::string(code) + ".mem"), dir / "in" / (std::string(code) + ".mem"));
    for (const char* name : {"533925.mem", "FG-GML-5339-36-DEM5A.zip"}) fs::copy_file(Sample(name), dir / "in" / name);
    fs::copy_file(Sample("533935.mem"), dir / "in" / "sub" / "533936.mem");  // a NAME twice
    WriteFileBytes(dir / "in" / "bad.mem", "533945 too short\r\n");
    FourTileZip(dir);

    std::string firstErr;
    std::map<std::string, std::string> firstBytes;
    for (const char* jobs : {"1", "8", "3"}) {
        SCOPED_TRACE(jobs);
        const std::string out = std::string("out") + jobs;
        const RunResult run = Convert({"--txt", "--csv", "--tif", "--jobs", jobs, "--output-dir", out, "in",
                                       "FG-GML-5238-74-DEM5A.zip"},
                                      dir.Path());
        EXPECT_EQ(run.Status, 1);
        std::map<std::string, std::string> bytes;
        for (const std::string& name : NamesIn(dir / out)) bytes[name] = ReadFileBytes(dir / out / name);
        if (firstErr.empty()) {
            firstErr = run.Err;
            firstBytes = bytes;
            // sheets and tiles, with txt, csv and tif each, and the manifest
            EXPECT_EQ(bytes.size(), 3u * (4 + 1 + 4 + 4) + 1) << run.Err;
            continue;
        }
        EXPECT_EQ(run.Err, firstErr);
        EXPECT_TRUE(bytes == firstBytes);
    }
    // In input order: the coastal sheet's warning, the bad sheet, the NAME met twice.
    const auto lines = SplitLines(firstErr);
    ASSERT_EQ(lines.size(), 3u) << firstErr;
    EXPECT_EQ(lines[0].rfind("korvale-convert: warning: in/533925.mem: the record numbers show rows left out", 0), 0u);
    EXPECT_EQ(lines[1].rfind("korvale-convert: in/bad.mem: ", 0), 0u);
    EXPECT_EQ(lines[2], "korvale-convert: warning: in/sub/533936.mem: its output replaced that of in/533936.mem");
    // The later input's outputs stand (sub/533936.mem holds the sheet 533935).
    EXPECT_TRUE(firstBytes["533936.csv"] == firstBytes["533935.csv"]);
    EXPECT_TRUE(firstBytes["533936.tif"] == firstBytes["533935.tif"]);
}

TEST(ConvertGis, EachBadInputIsOneErrorLineAndTheOthersConvert)
{
    const TempDir dir;
    const fs::path tile = Demgen(dir, {"tile", "--product", "DEM5A", "--code", "52387400"}, "FG-GML-5238-74-00-DEM5A-20161001.xml");
    const std::string xml = ReadFileBytes(tile);
    WriteFileBytes(dir / "FG-GML-5238-74-01-DEM5A-20161001.xml", xml.substr(0, xml.size() / 2));  // cut in its tuples
    WriteFileBytes(dir / "other.xml", "<?xml version=\"1.0\"?>\n<Dataset xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\"><BldA/></Dataset>\n");
    Demgen(dir, {"nest", (dir / "other.xml").string()}, "nodem.zip");
    Demgen(dir, {"nest", tile.string(), (dir / "FG-GML-5238-74-01-DEM5A-20161001.xml").string()}, "halfbad.zip");
    const std::string zip = ReadFileBytes(dir / "halfbad.zip");
    WriteFileBytes(dir / "cut.zip", zip.substr(0, zip.size() - 30));
    std::string zeroRows = ReadFileBytes(Sample("533945.mem"));
    zeroRows.replace(142, 3, "  0");
    WriteFileBytes(dir / "zero.mem", zeroRows);

    struct Case {
        std::vector<std::string> Args;  // before the good sheet
        std::vector<std::string> Named;  // what each error line names, in order
        std::set<std::string> Out;       // besides the good sheet's 533945.tif
        bool Merge = false;              // the mosaic m.tif of the good sheet instead
    };
    const Case cases[] = {
        {{"--tif", "zero.mem"}, {"zero.mem"}, {}},
        {{"--tif", "FG-GML-5238-74-01-DEM5A-20161001.xml"}, {"FG-GML-5238-74-01-DEM5A-20161001.xml"}, {}},
        {{"--tif", "other.xml"}, {"other.xml"}, {}},
        {{"--tif", "nodem.zip"}, {"nodem.zip"}, {}},
        {{"--tif", "cut.zip"}, {"cut.zip"}, {}},
        {{"--tif", "halfbad.zip"}, {"halfbad.zip/FG-GML-5238-74-01-DEM5A-20161001.xml"},
         {"fg-gml-5238-74-00-dem5a-20161001.tif"}},
        {{"--tif", "--merge", "m.tif", "zero.mem"}, {"zero.mem"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.back());
        fs::remove_all(dir / "out");
        std::vector<std::string> args = {"--output-dir", "out"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back(Sample("533945.mem").string());
        const RunResult run = Convert(args, dir.Path());
        EXPECT_EQ(run.Status, 1);
        const auto lines = SplitLines(run.Err);
        ASSERT_EQ(lines.size(), c.Named.size()) << run.Err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string prefix = "korvale-convert: " + c.Named[i] + ": ";
            EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
            EXPECT_GT(lines[i].size(), prefix.size() + 5) << lines[i];
        }
        std::set<std::string> out = c.Out;
        if (!c.Merge) out.insert({"533945.tif", "korvale-manifest.tsv"});
        EXPECT_EQ(EntriesIn(dir / "out"), out);
        EXPECT_EQ(fs::exists(dir / "m.tif"), c.Merge);
    }

    // A CRS the sheet does not fit: one line per output, nothing left.
    for (const char* crs : {"+proj=ortho +lat_0=-35 +lon_0=-40"}) {
        SCOPED_TRACE(crs);
        fs::remove_all(dir / "out");
        const RunResult run = Convert({"--tif", "--crs", crs, "--output-dir", "out", Sample("533945.mem").string(),
                                       Sample("533946.mem").string()},
                                      dir.Path());
        EXPECT_EQ(run.Status, 1);
        const auto lines = SplitLines(run.Err);
        ASSERT_EQ(lines.size(), 2u) << run.Err;
        EXPECT_NE(lines[0].find("533945.mem: out/533945.tif: "), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("533946.mem: out/533946.tif: "), std::string::npos) << lines[1];
        EXPECT_EQ(EntriesIn(dir / "out"), std::set<std::string>{});
    }
}

// The lattice of a third-level mesh code "pquvrwxy" in degrees: 30" x 45" from
// the south-west corner of the second-level mesh.
dem::GeoTransform MeshCorner(const std::string& code, int columns, int rows)
{
    // For "52387401" this gives south = 52 / 1.5 + 7 * 5 / 60 + 0 = 35.25 and west = 100 + 38 + 4
    // * 7.5 / 60 + 1 * 45 / 3600 = 138.5125 degrees.
    const auto digit = [&](std::size_t i) { return code[i] - '0'; };
    const double south = (digit(0) * 10 + digit(1)) / 1.5 + digit(4) * 5.0 / 60 + digit(6) * 30.0 / 3600;
    const double west = 100 + digit(2) * 10 + digit(3) + digit(5) * 7.5 / 60 + digit(7) * 45.0 / 3600;
    // The corner returned is the north-western one, hence the 30" added to the south edge. Both
    // steps are positive; with 225 columns and 150 rows each is 0.2".
    return {west, 45.0 / 3600 / columns, south + 30.0 / 3600, 30.0 / 3600 / rows};
}

TEST(ConvertGis, TilesAndZipsLandOnTheirMeshesAndMosaicAsGdalbuildvrt)
{
    const TempDir dir;
    const fs::path zip = FourTileZip(dir, "DEM5A", {"--classes", "bottom"});
    const RunResult run = Convert({"--tif", "--output-dir", "out", zip.string()}, dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    const dem::DemListing listing = dem::ListDemTiles(zip);
    ASSERT_EQ(listing.Tiles.size(), 4u);
    std::vector<std::string> vrtArgs = {"-q", "peer.vrt"};
    for (const dem::DemTileInfo& tile : listing.Tiles) {
        std::string name = tile.Path.Entries.back();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const fs::path tif = dir / "out" / (name.substr(0, name.size() - 4) + ".tif");
        SCOPED_TRACE(tif.string());
        const GdalRaster ours = ReadWithGdal(tif);
        EXPECT_EQ(ours.Epsg, 6668);
        EXPECT_EQ(ours.NoData, -9999.0);
        ASSERT_EQ(ours.Columns, 225);
        ASSERT_EQ(ours.Rows, 150);
        const dem::GeoTransform corner = MeshCorner(tile.Code, 225, 150);
        EXPECT_NEAR(ours.Geo[0], corner.West, 1e-12);
        EXPECT_NEAR(ours.Geo[3], corner.North, 1e-12);
        EXPECT_NEAR(ours.Geo[1], corner.ColumnStep, 1e-16);
        EXPECT_NEAR(-ours.Geo[5], corner.RowStep, 1e-16);
        EXPECT_EQ(ours.Values, dem::ReadDemTile(tile.Path).Heights);
        vrtArgs.push_back(tif.string());
    }

    // The listing and CSV of each tile are the viewer's, named after the tile's XML file.
    ASSERT_EQ(Convert({"--txt", "--csv", "--output-dir", "listing", zip.string()}, dir.Path()).Status, 0);
    auto store = std::make_unique<block::MeshStore>();
    for (const dem::DemTileInfo& tile : listing.Tiles) {
        block::GridLoad load(*store, 0, tile.Path);
        load.Start();
        while (load.ConvertNextRow()) {
        }
        const block::BlockView block = block::ViewOfSlot(*store, 0);
        const std::string name = block::OutputName(tile.Path.Entries.back(), "");
        EXPECT_TRUE(ReadFileBytes(dir / "listing" / (name + ".txt")) == block::TextExportBytes(load.InfoLines(), block));
        EXPECT_TRUE(ReadFileBytes(dir / "listing" / (name + ".csv")) == block::CsvExportBytes(block));
    }

    // The mosaic of the zip equals gdalbuildvrt over the four GeoTIFFs.
    const RunResult peer = RunPeer("gdalbuildvrt", vrtArgs, dir.Path());
    ASSERT_EQ(peer.Status, 0) << peer.Err;
    ASSERT_EQ(Convert({"--merge", "m.tif", zip.string()}, dir.Path()).Status, 0);
    const GdalRaster vrt = ReadWithGdal(dir / "peer.vrt");
    const GdalRaster mosaic = ReadWithGdal(dir / "m.tif");
    ASSERT_EQ(mosaic.Columns, 450);
    ASSERT_EQ(mosaic.Rows, 300);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(mosaic.Geo[i], vrt.Geo[i], 1e-12) << i;
    EXPECT_EQ(mosaic.Values, vrt.Values);

    // --sea zero: only sea without a height becomes 0 m; sea bottoms keep theirs.
    const fs::path bottom = Demgen(dir, {"tile", "--product", "DEM5A", "--code", "52387400", "--classes", "bottom",
                                         "--sea", "0.4"},
                                   "bottom.xml");
    const fs::path open = Demgen(dir, {"tile", "--product", "DEM5A", "--code", "52387400", "--sea", "0.4", "--start",
                                      "0,0", "--tuples", "33750"},
                                "sea.xml");
    ASSERT_EQ(Convert({"--tif", "--sea", "zero", "--output-dir", "zero", open.string(), bottom.string()}, dir.Path()).Status, 0);
    std::size_t seaCells = 0, bottoms = 0;
    for (const fs::path& tile : {open, bottom}) {
        const dem::DemGrid grid = dem::ReadDemTile({tile, {}});
        std::string name = tile.filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const GdalRaster zero = ReadWithGdal(dir / "zero" / (name.substr(0, name.size() - 4) + ".tif"));
        ASSERT_EQ(zero.Values.size(), grid.Heights.size());
        for (std::size_t i = 0; i < grid.Heights.size(); ++i) {
            const bool sea = grid.Classes[i] == dem::CellClass::Sea && grid.Heights[i] == dem::NoData;
            seaCells += sea;
            bottoms += grid.Classes[i] == dem::CellClass::SeaBottom;
            ASSERT_EQ(zero.Values[i], sea ? 0.0f : grid.Heights[i]) << i;
        }
    }
    EXPECT_GT(seaCells, 0u);
    EXPECT_GT(bottoms, 0u);

    // A JGD2000 tile is written in its own CRS.
    const fs::path old = Demgen(dir, {"tile", "--product", "DEM5A", "--code", "52387400", "--datum", "jgd2000"},
                                "FG-GML-5238-74-00-DEM5A-20001001.xml");
    ASSERT_EQ(Convert({"--tif", old.string()}, dir.Path()).Status, 0);
    EXPECT_EQ(ReadWithGdal(dir / "fg-gml-5238-74-00-dem5a-20001001.tif").Epsg, 4612);
}

// Each case pairs inputs that cannot share one raster: two products, a sheet with a tile, and two
// sheets of the same kind whose rows differ in number. The single error line starts with the
// mosaic's name, since the combination fails and not one input.
TEST(ConvertGis, MosaicsOfMixedProductsOrLatticesAreRefusedAndLeaveNoFile)
{
    const TempDir dir;
    const fs::path dem5a = FourTileZip(dir, "DEM5A");
    const fs::path dem5b = Demgen(dir, {"tile", "--product", "DEM5B", "--code", "52387422"},
                                  "FG-GML-5238-74-22-DEM5B-20161001.xml");
    // 150 rows where the sample sheet has 200, so the rows of the two do not lie on a common
    // lattice.
    const fs::path rows150 = Memgen(dir, "533944.mem", {"--code", "533944", "--rows", "150"});
    struct Case {
        std::vector<std::string> Inputs;
        std::vector<std::string> Named;  // in the one error line
    };
    const Case cases[] = {
        {{dem5a.string(), dem5b.string()}, {"DEM5A", "DEM5B", dem5b.filename().string()}},
        {{Sample("533945.mem").string(), dem5b.string()}, {"MEM", "DEM5B"}},
        {{Sample("533945.mem").string(), rows150.string()}, {rows150.filename().string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named.front());
        std::vector<std::string> args = {"--merge", "m.tif"};
        args.insert(args.end(), c.Inputs.begin(), c.Inputs.end());
        // The inputs lie in the same directory, so the listing from before the run is the
        // reference; a mosaic or temporary file left behind would make the second listing differ.
        const std::set<std::string> before = EntriesIn(dir.Path());
        const RunResult run = Convert(args, dir.Path());
        EXPECT_EQ(run.Status, 1);
        const auto lines = SplitLines(run.Err);
        ASSERT_EQ(lines.size(), 1u) << run.Err;
        EXPECT_EQ(lines[0].rfind("korvale-convert: m.tif: ", 0), 0u) << lines[0];
        for (const std::string& named : c.Named) EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
        EXPECT_EQ(EntriesIn(dir.Path()), before);
    }
}

TEST(ConvertGis, WithoutTheModuleGeoTiffIsRefusedAndTheListingNeedsNoGdal)
{
    const TempDir dir;
    fs::copy_file(BinDir() / "korvale-convert", dir / "korvale-convert");
    const auto alone = [&](const std::vector<std::string>& args) {
        return RunProgram((dir / "korvale-convert").string(), args, dir.Path());
    };
    const RunResult tif = alone({"--tif", Sample("533945.mem").string()});
    EXPECT_EQ(tif.Status, 1);
    const auto lines = SplitLines(tif.Err);
    ASSERT_EQ(lines.size(), 1u) << tif.Err;
    EXPECT_EQ(lines[0].rfind("korvale-convert: ", 0), 0u);
    EXPECT_NE(lines[0].find(gis::GisModuleFileName()), std::string::npos) << lines[0];
    const RunResult listing = alone({"--txt", "--csv", Sample("533945.mem").string()});
    EXPECT_EQ(listing.Status, 0) << listing.Err;
    EXPECT_TRUE(fs::exists(dir / "533945.txt"));
    EXPECT_TRUE(fs::exists(dir / "533945.csv"));

#if defined(__linux__) && defined(__GLIBC__)
    // The listing of a sheet loads neither GDAL nor expat (the dynamic loader
    // names every library it opens); a tile's GeoTIFF loads both. Built with
    // expat linked (KORVALE_LATE_LIBS off), every start loads it. The zip
    // reader is the program's own, on zlib: libzip is never loaded.
    struct Case {
        std::vector<std::string> Args;
        bool Loaded;
    };
    const Case cases[] = {
        {{"--txt", "--csv", "--output-dir", "traced", Sample("533945.mem").string()}, false},
        {{"--tif", "--output-dir", "traced", Sample("FG-GML-5339-36-DEM5A.zip").string()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.front());
        const RunResult traced = Convert(c.Args, dir.Path(), {"LD_DEBUG=libs"});
        ASSERT_EQ(traced.Status, 0);
        for (const char* library : {"libgdal.so", "libexpat.so"}) {
            const bool openedLate = std::string_view(library) == "libgdal.so" || KORVALE_TEST_LATE_LIBS;
            EXPECT_EQ(traced.Err.find(library) != std::string::npos, openedLate ? c.Loaded : true) << library;
        }
        EXPECT_EQ(traced.Err.find("libzip.so"), std::string::npos);
    }
#endif
}

}  // namespace
}  // namespace korvale::test
