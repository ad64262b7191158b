// Mosaics: the bundled 2 x 2 square against gdalbuildvrt over GDAL's readings
// of the four sheets, gaps and overlaps, sheets on other lattices, loaders
// that fail part-way, and strips written while the sheets are still loading.
#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include <gdal.h>
#include <gtest/gtest.h>

#include "GisFixture.h"
#include "ProbeMosaic.h"
#include "gdalpeer/GdalPeer.h"

namespace korvale::test {
namespace {

using gis::FileFormat;
using gis::MosaicSheet;

// Sea cells are found by comparing with ==, so the value is formed as a float product, about
// -999.9, and not written as a decimal literal, which could round to a neighbouring float.
constexpr float GdalSea = -9999 * 0.1f;
// The fifth digit counts sheets northward and the sixth eastward, so 533935 is the south-west
// quarter and 533946 the north-east one.
const char* const Square[] = {"533935", "533936", "533945", "533946"};

std::vector<MosaicSheet> Sheets(std::initializer_list<const char*> codes, dem::SeaHeights sea)
{
    std::vector<MosaicSheet> sheets;
    for (const char* code : codes) sheets.push_back({Sample(code).string(), SampleGrid(code, sea)});
    return sheets;
}

TEST(Mosaic, TwoByTwoEqualsGdalbuildvrtOverGdalsReadings)
{
    const TempDir dir;
    std::vector<std::string> args = {"-q", "peer.vrt"};
    for (const char* code : Square) args.push_back(Sample(code).string());
    const RunResult peer = RunPeer("gdalbuildvrt", args, dir.Path());
    ASSERT_EQ(peer.Status, 0) << peer.Err;
    const GdalRaster vrt = ReadWithGdal(dir / "peer.vrt");
    ASSERT_EQ(vrt.Columns, 400);
    ASSERT_EQ(vrt.Rows, 400);

    for (const FileFormat format : {FileFormat::GeoTiff, FileFormat::Cog}) {
        for (const dem::SeaHeights sea : {dem::SeaHeights::Keep, dem::SeaHeights::NoData}) {
            SCOPED_TRACE(static_cast<int>(format) * 10 + static_cast<int>(sea));
            const auto target = (dir / "mosaic.tif").string();
            const gis::Outcome outcome = Gis().WriteMosaic(
                Sheets({"533935", "533936", "533945", "533946"}, sea), {}, target, Options(format));
            ASSERT_TRUE(outcome.Ok()) << outcome.Error;
            const GdalRaster ours = ReadWithGdal(target);
            ASSERT_EQ(ours.Columns, vrt.Columns);
            ASSERT_EQ(ours.Rows, vrt.Rows);
            EXPECT_EQ(ours.Epsg, 4301);
            EXPECT_EQ(ours.NoData, -9999.0);
            EXPECT_EQ(ours.BlockColumns, format == FileFormat::Cog ? 512 : 256);
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(ours.Geo[static_cast<std::size_t>(i)], vrt.Geo[static_cast<std::size_t>(i)], 1e-12) << i;
            for (std::size_t i = 0; i < vrt.Values.size(); ++i) {
                const float expected = sea == dem::SeaHeights::NoData && vrt.Values[i] == GdalSea ? dem::NoData : vrt.Values[i];
                ASSERT_TRUE(WithinOneStep(ours.Values[i], expected)) << i << ": " << ours.Values[i] << " " << expected;
            }
        }
    }
}

TEST(Mosaic, WarpedEqualsGdalwarpOverGdalbuildvrtWithTheGrid)
{
    const TempDir dir;
    std::vector<std::string> args = {"-q", "peer.vrt"};
    for (const char* code : Square) args.push_back(Sample(code).string());
    ASSERT_EQ(RunPeer("gdalbuildvrt", args, dir.Path()).Status, 0);
    const RunResult peer = RunPeer("gdalwarp", {"-q", "-t_srs", "EPSG:6677", "-r", "bilinear", "-dstnodata", "-9999",
                                                "peer.vrt", "peer.tif"},
                                   dir.Path(), {ProjDataEntry(DatumDir())});
    ASSERT_EQ(peer.Status, 0) << peer.Err;
    const auto target = (dir / "mosaic.tif").string();
    const gis::Outcome outcome = Gis().WriteMosaic(Sheets({"533935", "533936", "533945", "533946"}, dem::SeaHeights::Keep),
                                                   {}, target, Options(FileFormat::Cog, "EPSG:6677", 1));
    ASSERT_TRUE(outcome.Ok()) << outcome.Error;
    EXPECT_NE(outcome.Transformation.find("(EPSG:6740)"), std::string::npos) << outcome.Transformation;
    const GdalRaster ours = ReadWithGdal(target);
    const GdalRaster theirs = ReadWithGdal(dir / "peer.tif");
    EXPECT_EQ(ours.Layout, "COG");
    EXPECT_EQ(ours.Epsg, 6677);
    ASSERT_EQ(ours.Columns, theirs.Columns);
    ASSERT_EQ(ours.Rows, theirs.Rows);
    EXPECT_EQ(ours.Geo, theirs.Geo);
    for (std::size_t i = 0; i < theirs.Values.size(); ++i)
        ASSERT_NEAR(ours.Values[i], theirs.Values[i], 1e-3) << i;  // the inputs differ by GDAL's float rounding
}

TEST(Mosaic, GapsAreNoDataAndLaterSheetsWinWhereTheyHaveHeights)
{
    const TempDir dir;
    // A diagonal: north-east and south-west, the other two quarters empty.
    auto sheets = Sheets({"533946", "533935"}, dem::SeaHeights::Zero);
    // And the north-east sheet again, a metre higher, with a hole.
    MosaicSheet again = sheets[0];
    again.Path = "again";
    for (float& h : again.Grid.Heights) h += 1.0f;
    again.Grid.Heights[again.Grid.IndexOf(10, 20)] = dem::NoData;
    sheets.push_back(again);
    const auto target = (dir / "diagonal.tif").string();
    ASSERT_TRUE(Gis().WriteMosaic(sheets, {}, target, {}).Ok());
    const GdalRaster mosaic = ReadWithGdal(target);
    ASSERT_EQ(mosaic.Columns, 400);
    ASSERT_EQ(mosaic.Rows, 400);
    const dem::DemGrid& northEast = sheets[0].Grid;
    const dem::DemGrid& southWest = sheets[1].Grid;
    for (int row = 0; row < 400; ++row) {
        for (int column = 0; column < 400; ++column) {
            const bool north = row < 200, east = column >= 200;
            float expected = dem::NoData;
            if (north && east) expected = again.Grid.Heights[again.Grid.IndexOf(row, column - 200)];
            if (row == 10 && column == 220) expected = northEast.Heights[northEast.IndexOf(10, 20)];
            if (!north && !east) expected = southWest.Heights[southWest.IndexOf(row - 200, column)];
            ASSERT_EQ(mosaic.At(row, column), expected) << row << " " << column;
        }
    }
}

TEST(Mosaic, EachBadMosaicIsOneErrorNamingTheFile)
{
    const TempDir dir;
    const auto fine = Memgen(dir, "fine.mem", {"--code", "533936", "--rows", "150"});
    const auto square = Sheets({"533935", "533945"}, dem::SeaHeights::NoData);
    auto otherLattice = square;
    otherLattice.push_back({fine.string(), mesh::ReadMeshSheet(fine.string()).Grid});
    auto noHeights = square;
    noHeights[1].Grid.Heights.clear();
    const std::string target = (dir / "m.tif").string();
    struct Case {
        const char* What;
        std::vector<MosaicSheet> Sheets;
        gis::SheetLoader Load;
        std::string Names;  // the file the error names first
        std::string Also;   // more it must say
    };
    const Case cases[] = {
        {"no sheet", {}, {}, target, "no sheet"},
        {"another lattice", otherLattice, {}, target, fine.string() + " has cells of 2.25\" x 2\""},
        {"a sheet without heights", noHeights, {}, Sample("533945").string(), "0 heights for 40000 cells"},
        // Both are wrong; the northern one is loaded first.
        {"a loader giving another sheet", square, [](std::size_t) { return SampleGrid("533946"); },
         Sample("533945").string(), "not the one it was laid out with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const gis::Outcome outcome = Gis().WriteMosaic(c.Sheets, c.Load, target, {});
        ASSERT_FALSE(outcome.Ok());
        EXPECT_EQ(outcome.Error.rfind(c.Names + ": ", 0), 0u) << outcome.Error;
        EXPECT_NE(outcome.Error.find(c.Also), std::string::npos) << outcome.Error;
        EXPECT_EQ(EntriesOf(dir.Path()), std::set<std::string>{"fine.mem"});
    }
}

TEST(Mosaic, ALoaderThatFailsPartWayLeavesNoFile)
{
    // A column of three sheets: the southernmost is loaded for the third strip,
    // after the first has gone into the file.
    const TempDir dir;
    std::vector<MosaicSheet> layouts;
    for (const char* code : {"533905", "533915", "533925"}) {
        const auto file = Memgen(dir, std::string(code) + ".mem", {"--code", code, "--seed", "29"});
        layouts.push_back({file.string(), mesh::ReadMeshSheet(file.string(), {dem::SeaHeights::NoData, false}).Grid});
    }
    WriteFileBytes(dir / "old.tif", "old");
    const std::set<std::string> before = EntriesOf(dir.Path());
    for (const FileFormat format : {FileFormat::GeoTiff, FileFormat::Cog}) {
        for (const std::string crs : {"", "EPSG:6677"}) {
            SCOPED_TRACE(crs);
            const gis::Outcome outcome = Gis().WriteMosaic(
                layouts,
                [&](std::size_t i) -> dem::DemGrid {
                    if (i == 0) throw std::runtime_error("broken.mem: the disk went away");
                    return mesh::ReadMeshSheet(layouts[i].Path).Grid;
                },
                (dir / "old.tif").string(), Options(format, crs));
            EXPECT_EQ(outcome.Error, "broken.mem: the disk went away");
            EXPECT_TRUE(outcome.Transformation.empty());
            EXPECT_EQ(EntriesOf(dir.Path()), before);
            EXPECT_EQ(ReadFileBytes(dir / "old.tif"), "old");
        }
    }
}

TEST(Mosaic, StripsReachTheFileWhileLaterSheetsAreStillUnread)
{
    // A column of six sheets, 1,200 rows: each sheet is loaded only when the
    // strips reach it, and by then the strips above are in the file.
    const TempDir dir;
    std::vector<MosaicSheet> layouts;
    std::vector<std::filesystem::path> files;
    for (int r = 0; r < 6; ++r) {
        const std::string code = "5339" + std::to_string(r) + "5";
        files.push_back(Memgen(dir, code + ".mem", {"--code", code, "--seed", "29"}));
        layouts.push_back({files.back().string(), mesh::ReadMeshSheet(files.back().string(), {dem::SeaHeights::NoData, false}).Grid});
    }
    std::vector<std::size_t> order;
    std::vector<std::uintmax_t> written;  // bytes in the output's temporary file at each load
    const auto target = dir / "column.tif";
    const gis::Outcome outcome = Gis().WriteMosaic(
        layouts,
        [&](std::size_t i) {
            order.push_back(i);
            std::uintmax_t bytes = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
                if (entry.path().filename().string().rfind(".korvale-", 0) == 0) bytes += entry.file_size();
            written.push_back(bytes);
            return mesh::ReadMeshSheet(files[i].string()).Grid;
        },
        target.string(), {});
    ASSERT_TRUE(outcome.Ok()) << outcome.Error;
    // North first: 533955 is the northernmost.
    EXPECT_EQ(order, (std::vector<std::size_t>{5, 4, 3, 2, 1, 0}));
    ASSERT_EQ(written.size(), 6u);
    EXPECT_GT(written.back(), written[1]);
    EXPECT_GT(written[4], 100000u);  // rows 0 to 767 were compressed into the file by then
    EXPECT_EQ(ReadWithGdal(target).Rows, 1200);
}

// Overview `level` of file (1 the first) as GDAL reads it, through
// gdal_translate -ovr.
GdalRaster OverviewWithGdal(const TempDir& dir, const std::filesystem::path& file, int level)
{
    // The name comes from the stem alone, so two files called m.tif in different directories share
    // one output name. That works because each result is read into memory before the next call
    // replaces it.
    const std::string name = file.stem().string() + "-ovr" + std::to_string(level) + ".tif";
    // gdal_translate counts overviews from 0, so level 1 is asked for as -ovr 0.
    const RunResult run =
        RunPeer("gdal_translate", {"-q", "-ovr", std::to_string(level - 1), file.string(), name}, dir.Path());
    // Throws because the ASSERT macros need a function returning void; the exception fails the
    // calling test with GDAL's message.
    if (run.Status != 0) throw std::runtime_error("gdal_translate -ovr: " + run.Err);
    return ReadWithGdal(dir / name);
}

// rows x columns sheets of memgen's seed from 533900 on, read with the sea
// as nodata, the sheet `missing` left out.
std::vector<MosaicSheet> MemgenSheets(const TempDir& dir, int rows, int columns, const std::string& missing,
                                      const std::string& seed)
{
    std::vector<MosaicSheet> sheets;
    for (int r = 0; r < rows; ++r) {
        for (int w = 0; w < columns; ++w) {
            const std::string code = "5339" + std::to_string(r) + std::to_string(w);
            if (code == missing) continue;
            const auto file = Memgen(dir, code + ".mem", {"--code", code, "--seed", seed, "--sea", "0.3"});
            sheets.push_back({file.string(), mesh::ReadMeshSheet(file.string(), {dem::SeaHeights::NoData}).Grid});
        }
    }
    return sheets;
}

// The sheet's north-west columns x rows cells.
void Cut(MosaicSheet& sheet, int columns, int rows)
{
    dem::DemGrid& grid = sheet.Grid;
    std::vector<float> heights;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) heights.push_back(grid.Heights[grid.IndexOf(row, column)]);
    grid.Columns = columns;
    grid.Rows = rows;
    grid.Heights = std::move(heights);
}

// What GDAL's validator of cloud-optimized GeoTIFFs says of file, with
// Debian's python3, which has GDAL's bindings.
RunResult ValidateCog(const std::filesystem::path& file)
{
    return RunPeer("/usr/bin/python3", {"-m", "osgeo_utils.samples.validate_cloud_optimized_geotiff", file.string()},
                   file.parent_path());
}

// Whether the file holds tile (column, row) of level 0.
bool HasTile(const std::filesystem::path& file, int column, int row)
{
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(file.string().c_str(), GA_ReadOnly);
    if (!dataset) throw std::runtime_error("GDAL cannot open " + file.string());
    const std::string item = "BLOCK_OFFSET_" + std::to_string(column) + "_" + std::to_string(row);
    const char* offset = GDALGetMetadataItem(GDALGetRasterBand(dataset, 1), item.c_str(), "TIFF");
    const bool has = offset != nullptr && std::string(offset) != "0";
    GDALClose(dataset);
    return has;
}

TEST(Mosaic, CogIsTheCogDriversOfTheSameMosaicLevelForLevel)
{
    // The peer: the COG driver's output of our plain GeoTIFF of the same
    // sheets, averaging the overviews itself. Memgen's sheets with sea and a
    // gap, tiles cut at the east and south edges on every level; sides that
    // halve exactly, and sides of odd length that GDAL averages weighing the
    // cells at the edges in parts; a mosaic of three strips whose
    // north-west corner is empty (that tile left out of ours).
    struct Case {
        const char* What;
        int Rows, Columns;        // sheets of 200 x 200
        std::string Missing;      // left out, a code or "corner": the north-west 3 x 3
        int EastColumns, SouthRows;  // the easternmost and southernmost sheets cut to these
        dem::DemDatum Datum;
        int Overviews;
        bool EmptyFirstTile;
    };
    const Case cases[] = {
        {"halving, Tokyo", 4, 6, "533912", 200, 200, dem::DemDatum::Tokyo, 2, false},
        {"halving, JGD2000", 4, 6, "533912", 200, 200, dem::DemDatum::Jgd2000, 2, false},
        {"halving, JGD2011", 4, 6, "533912", 200, 200, dem::DemDatum::Jgd2011, 2, false},
        {"odd sides, an empty corner", 6, 7, "corner", 175, 151, dem::DemDatum::Tokyo, 2, true},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<MosaicSheet> sheets;
        for (MosaicSheet& sheet : MemgenSheets(dir, c.Rows, c.Columns, c.Missing, "11")) {
            const std::string code = std::filesystem::path(sheet.Path).stem().string();
            const int r = code[4] - '0', w = code[5] - '0';
            if (c.Missing == "corner" && r >= c.Rows - 3 && w < 3) continue;
            sheet.Grid.Datum = c.Datum;
            Cut(sheet, w == c.Columns - 1 ? c.EastColumns : 200, r == 0 ? c.SouthRows : 200);
            sheets.push_back(std::move(sheet));
        }
        const TempDir run;
        std::filesystem::create_directory(run / "ours");
        std::filesystem::create_directory(run / "peer");
        const auto ours = run / "ours" / "m.tif", peer = run / "peer" / "m.tif";
        gis::Outcome outcome = Gis().WriteMosaic(sheets, {}, ours.string(), Options(FileFormat::Cog, "", 0));
        ASSERT_TRUE(outcome.Ok()) << outcome.Error;
        outcome = Gis().WriteMosaic(sheets, {}, (run / "plain.tif").string(), Options(FileFormat::GeoTiff));
        ASSERT_TRUE(outcome.Ok()) << outcome.Error;
        std::vector<std::string> args = {"-q", "-of", "COG", "-co", "COMPRESS=DEFLATE", "-co",
                                         "PREDICTOR=FLOATING_POINT", "-co", "RESAMPLING=AVERAGE", "plain.tif",
                                         peer.string()};
        // Ours says so where it left a tile out.
        if (c.EmptyFirstTile) args.insert(args.end() - 2, {"-mo", "SPARSE_OK=TRUE"});
        const RunResult cog = RunPeer("gdal_translate", args, run.Path());
        ASSERT_EQ(cog.Status, 0) << cog.Err;

        // What gdalinfo says of each, the file's name the same: CRS,
        // geotransform, LAYOUT=COG, compression, blocks, nodata, overviews,
        // and that tiles without a value may be missing.
        const RunResult info = RunPeer("gdalinfo", {"m.tif"}, run / "ours");
        const RunResult peerInfo = RunPeer("gdalinfo", {"m.tif"}, run / "peer");
        ASSERT_EQ(info.Status, 0) << info.Err;
        EXPECT_NE(info.Out.find("LAYOUT=COG"), std::string::npos);
        EXPECT_EQ(info.Out.find("SPARSE_OK=TRUE") != std::string::npos, c.EmptyFirstTile);
        EXPECT_NE(info.Out.find("ID[\"EPSG\"," + std::to_string(dem::EpsgOfDatum(c.Datum)) + "]]"), std::string::npos);
        EXPECT_EQ(info.Out, peerInfo.Out);
        const RunResult valid = ValidateCog(ours);
        EXPECT_EQ(valid.Status, 0) << valid.Out << valid.Err;
        EXPECT_NE(valid.Out.find("is a valid cloud optimized GeoTIFF"), std::string::npos) << valid.Out << valid.Err;
        EXPECT_EQ(HasTile(ours, 0, 0), !c.EmptyFirstTile);
        EXPECT_TRUE(HasTile(peer, 0, 0));

        const GdalRaster full = ReadWithGdal(ours), expected = ReadWithGdal(peer);
        ASSERT_EQ(full.Overviews, c.Overviews);
        for (int level = 0; level <= c.Overviews; ++level) {
            SCOPED_TRACE(level);
            const GdalRaster mine = level == 0 ? full : OverviewWithGdal(run, ours, level);
            const GdalRaster driver = level == 0 ? expected : OverviewWithGdal(run, peer, level);
            ASSERT_EQ(mine.Columns, driver.Columns);
            ASSERT_EQ(mine.Rows, driver.Rows);
            int noData = 0;
            for (std::size_t i = 0; i < driver.Values.size(); ++i) {
                noData += driver.Values[i] == dem::NoData;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(mine.Values[i]), std::bit_cast<std::uint32_t>(driver.Values[i]))
                    << i << ": " << mine.Values[i] << " " << driver.Values[i];
            }
            EXPECT_GT(noData, 0);
        }
    }
}

// Sheets of memgen's seed on rows x columns, the easternmost and
// southernmost cut to eastColumns and southRows cells, the north-west 3 x 3
// left out when emptyCorner.
std::vector<MosaicSheet> CutSheets(const TempDir& dir, int rows, int columns, int eastColumns, int southRows,
                                   bool emptyCorner)
{
    std::vector<MosaicSheet> sheets;
    for (MosaicSheet& sheet : MemgenSheets(dir, rows, columns, "", "23")) {
        const std::string code = std::filesystem::path(sheet.Path).stem().string();
        const int r = code[4] - '0', w = code[5] - '0';
        if (emptyCorner && r >= rows - 3 && w < 3) continue;
        Cut(sheet, w == columns - 1 ? eastColumns : 200, r == 0 ? southRows : 200);
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

gis::WriteOptions PartOptions(FileFormat format, gis::Codec codec, int threads, int k = 1, int n = 1)
{
    gis::WriteOptions options = Options(format, "", threads);
    options.Compression = codec;
    options.PartK = k;
    options.PartN = n;
    return options;
}

TEST(Mosaic, PartsJoinedAreTheWholeMosaicsBytes)
{
    // 6 x 7 sheets, sides of odd length (1,351 x 1,175 cells: the overviews'
    // cells straddle the bands), an empty north-west corner: 3 rows of COG
    // tiles, 5 of GeoTIFF tiles. Parts written on other threads than the
    // whole, joined in reverse order; more parts than rows of tiles leave
    // some empty.
    struct Case {
        const char* What;
        FileFormat Format;
        gis::Codec Codec;
        int Parts, Threads;
    };
    const Case cases[] = {
        {"COG, DEFLATE, 2 parts", FileFormat::Cog, gis::Codec::Deflate, 2, 1},
        {"COG, LERC, 3 parts", FileFormat::Cog, gis::Codec::Lerc, 3, 0},
        {"COG, ZSTD, 5 parts (2 empty)", FileFormat::Cog, gis::Codec::Zstd, 5, 3},
        {"GeoTIFF, DEFLATE, 4 parts", FileFormat::GeoTiff, gis::Codec::Deflate, 4, 0},
        {"GeoTIFF, LERC, 7 parts (2 empty)", FileFormat::GeoTiff, gis::Codec::Lerc, 7, 1},
    };
    const TempDir dir;
    const std::vector<MosaicSheet> sheets = CutSheets(dir, 6, 7, 151, 175, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TempDir run;
        const auto whole = run / "whole.tif", joined = run / "joined.tif";
        gis::Outcome outcome = Gis().WriteMosaic(sheets, {}, whole.string(), PartOptions(c.Format, c.Codec, 0));
        ASSERT_TRUE(outcome.Ok()) << outcome.Error;
        std::vector<std::string> parts;
        for (int k = c.Parts; k >= 1; --k) {
            const auto part = run / ("part" + std::to_string(k));
            outcome = Gis().WriteMosaic(sheets, {}, part.string(), PartOptions(c.Format, c.Codec, c.Threads, k, c.Parts));
            ASSERT_TRUE(outcome.Ok()) << outcome.Error;
            parts.push_back(part.string());
        }
        outcome = Gis().JoinMosaic(parts, joined.string(), Options(c.Format, "", 2));
        ASSERT_TRUE(outcome.Ok()) << outcome.Error;
        EXPECT_TRUE(ReadFileBytes(joined) == ReadFileBytes(whole));
    }
    // What the whole COG is: valid, with its corner left out.
    const TempDir run;
    ASSERT_TRUE(Gis().WriteMosaic(sheets, {}, (run / "m.tif").string(), Options(FileFormat::Cog)).Ok());
    EXPECT_EQ(ReadWithGdal(run / "m.tif").Overviews, 2);
    EXPECT_FALSE(HasTile(run / "m.tif", 0, 0));
}

TEST(Mosaic, PartsNotOfOneWholeAreRefusedAndLeaveNoFile)
{
    const TempDir dir;
    const std::vector<MosaicSheet> sheets = CutSheets(dir, 3, 3, 200, 200, false);
    std::vector<MosaicSheet> wider = sheets;
    wider.push_back(CutSheets(dir, 1, 4, 200, 200, false).back());
    const TempDir run;
    const auto write = [&](const std::vector<MosaicSheet>& of, const std::string& name, int k, int n,
                           std::uint64_t partRun = 0) {
        gis::WriteOptions options = PartOptions(FileFormat::Cog, gis::Codec::Deflate, 1, k, n);
        options.PartRun = partRun;
        const gis::Outcome outcome = Gis().WriteMosaic(of, {}, (run / name).string(), options);
        ASSERT_TRUE(outcome.Ok()) << outcome.Error;
    };
    write(sheets, "a1", 1, 2);
    write(sheets, "a2", 2, 2);
    write(wider, "b2", 2, 2);
    write(sheets, "c1", 1, 3);
    write(sheets, "d2", 2, 2, 7);
    // The same lattice of other sheets: the first two swapped.
    std::vector<MosaicSheet> swapped = sheets;
    std::swap(swapped[0].Path, swapped[1].Path);
    write(swapped, "e2", 2, 2);
    WriteFileBytes(run / "text", "korvale mosaic part 1\nnot numbers\n");
    // a2 cut short by a byte, and cut within its tiles.
    const std::string a2 = ReadFileBytes(run / "a2");
    WriteFileBytes(run / "short-end", a2.substr(0, a2.size() - 1));
    WriteFileBytes(run / "short-tiles", a2.substr(0, a2.size() / 2));
    const std::string p = run.Path().string() + "/";
    struct Case {
        std::vector<std::string> Parts;
        std::string Error;
        bool Refused;
    };
    const Case cases[] = {
        {{p + "a1"}, p + "out.tif: part 2 of 2 is not given", true},
        {{p + "a1", p + "a1"}, p + "a1: holds part 1 of 2, as " + p + "a1 does", true},
        {{p + "a1", p + "b2"}, p + "b2: a part of another mosaic than " + p + "a1", true},
        {{p + "a1", p + "c1"}, p + "c1: a part of another mosaic than " + p + "a1", true},
        {{p + "a1", p + "d2"}, p + "d2: a part of another mosaic than " + p + "a1", true},
        {{p + "a1", p + "e2"}, p + "e2: a part of another mosaic than " + p + "a1", true},
        {{p + "text", p + "a2"}, p + "text: not a part of a mosaic", true},
        {{p + "a1", p + "short-end"}, p + "short-end: the part of a mosaic is cut short or damaged", false},
        {{p + "short-tiles", p + "a1"}, p + "short-tiles: the part of a mosaic is cut short or damaged", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error);
        const gis::Outcome outcome = Gis().JoinMosaic(c.Parts, p + "out.tif", Options(FileFormat::Cog));
        EXPECT_EQ(outcome.Error, c.Error);
        EXPECT_EQ(outcome.PartsRefused, c.Refused);
        EXPECT_FALSE(std::filesystem::exists(run / "out.tif"));
    }
    EXPECT_TRUE(Gis().JoinMosaic({p + "a2", p + "a1"}, p + "out.tif", Options(FileFormat::Cog)).Ok());

    // A warp's cells reach across the bands: a warped mosaic is not parted.
    gis::WriteOptions warped = PartOptions(FileFormat::Cog, gis::Codec::Deflate, 1, 1, 2);
    warped.Crs = "EPSG:6677";
    const gis::Outcome outcome = Gis().WriteMosaic(sheets, {}, p + "w", warped);
    EXPECT_EQ(outcome.Error, p + "w: a mosaic is written in parts only in its own CRS and with DEFLATE, ZSTD or LERC "
                                 "as this build encodes them");
    EXPECT_FALSE(std::filesystem::exists(run / "w"));
}

TEST(Mosaic, SameBytesWhateverTheThreads)
{
    const TempDir dir;
    for (const FileFormat format : {FileFormat::GeoTiff, FileFormat::Cog}) {
        for (const int threads : {1, 0}) {
            for (const std::string crs : {"", "EPSG:6677"}) {
                const std::string name =
                    std::string("m").append(std::to_string(threads)).append(crs.empty() ? "" : "w").append(".tif");
                const gis::Outcome outcome =
                    Gis().WriteMosaic(Sheets({"533935", "533936", "533945", "533946", "533925"}, dem::SeaHeights::NoData),
                                      {}, (dir / name).string(), Options(format, crs, threads));
                ASSERT_TRUE(outcome.Ok()) << outcome.Error;
            }
        }
        EXPECT_TRUE(ReadFileBytes(dir / "m1.tif") == ReadFileBytes(dir / "m0.tif"));
        EXPECT_TRUE(ReadFileBytes(dir / "m1w.tif") == ReadFileBytes(dir / "m0w.tif"));
    }
}

TEST(Mosaic, ACogLargerThanTheAddressSpaceIsWrittenInStrips)
{
    // 24 x 24 sheets of 1,125 x 750 cells: 27,000 x 18,000 cells, 1.9 GB of
    // heights, written by a process that may map only 1.25 GB in all (its
    // code, GDAL's and PROJ's included; a few malloc arenas, as each arena
    // reserves 64 MB of address space). Only the diagonal has sheets.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory alone takes more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow memory alone takes more address space than the limit";
#endif
#endif
    constexpr int N = 24;
    const TempDir dir;
    const RunResult run = RunPeer("prlimit", {"--as=1342177280", KORVALE_GIS_PROBE, BinDir().string(), "--mosaic",
                                              std::to_string(N), "big.tif"},
                                  dir.Path(), {"MALLOC_ARENA_MAX=2"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The same process could not hold the mosaic whole.
    const RunResult whole = RunPeer("prlimit", {"--as=1342177280", "/usr/bin/python3", "-c",
                                                "bytearray(27000 * 18000 * 4)"},
                                    dir.Path());
    EXPECT_NE(whole.Status, 0);

    const RunResult valid = ValidateCog(dir / "big.tif");
    EXPECT_NE(valid.Out.find("is a valid cloud optimized GeoTIFF"), std::string::npos) << valid.Out << valid.Err;
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen((dir / "big.tif").string().c_str(), GA_ReadOnly);
    ASSERT_NE(dataset, nullptr);
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    EXPECT_EQ(GDALGetRasterXSize(dataset), N * ProbeColumns);
    EXPECT_EQ(GDALGetRasterYSize(dataset), N * ProbeRows);
    EXPECT_EQ(GDALGetOverviewCount(band), 6);
    // Windows of sheets on the diagonal, across the corners where two meet,
    // and off it.
    struct Window {
        int Row, Column;
    };
    for (const Window w : {Window{0, 0}, Window{5 * ProbeRows - 16, 5 * ProbeColumns - 16},
                           Window{17 * ProbeRows + 300, 17 * ProbeColumns + 900}, Window{9000, 200}}) {
        SCOPED_TRACE(std::to_string(w.Row) + " " + std::to_string(w.Column));
        std::vector<float> cells(32 * 32);
        ASSERT_EQ(GDALRasterIO(band, GF_Read, w.Column, w.Row, 32, 32, cells.data(), 32, 32, GDT_Float32, 0, 0),
                  CE_None);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int row = w.Row + y, column = w.Column + x;
                const bool onDiagonal = row / ProbeRows == column / ProbeColumns;
                const float expected = onDiagonal ? ProbeHeight(row % ProbeRows, column % ProbeColumns) : dem::NoData;
                ASSERT_EQ(cells[static_cast<std::size_t>(y * 32 + x)], expected) << y << " " << x;
            }
        }
    }
    GDALClose(dataset);
}

}  // namespace
}  // namespace korvale::test
