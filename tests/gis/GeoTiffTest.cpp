// One grid as a GeoTIFF and as a COG, read back with GDAL and compared with
// GDAL's own reading of the sheet; the same bytes every time; bad inputs; the
// CRSs a warp takes.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "GisFixture.h"
#include "dem/MeshCode.h"
#include "gdalpeer/GdalPeer.h"

namespace korvale::test {
namespace {

using gis::FileFormat;

// The product is rounded in float, to about -999.9. The tests look for it with ==, so it has to be
// computed in float here too; a double -999.9 would not compare equal.
constexpr float GdalSea = -9999 * 0.1f;  // GDAL's reading of a sea point

TEST(GeoTiff, SheetOnGdalsGridWithNoDataAndItsCrs)
{
    const TempDir dir;
    // The first sheet is compared with GDAL cell by cell. The second is the coastal one, of which
    // GDAL is asked for the header alone.
    for (const char* code : {"533945", "533925"}) {
        SCOPED_TRACE(code);
        const dem::DemGrid grid = SampleGrid(code);
        const auto target = (dir / (std::string(code) + ".tif")).string();
        const gis::Outcome outcome = Gis().WriteGrid(grid, target, {});
        ASSERT_TRUE(outcome.Ok()) << outcome.Error;
        EXPECT_TRUE(outcome.Warnings.empty());
        EXPECT_TRUE(outcome.Transformation.empty());

        const GdalRaster tif = ReadWithGdal(target);
        EXPECT_EQ(tif.Driver, "GTiff");
        EXPECT_EQ(tif.Epsg, 4301);
        EXPECT_TRUE(tif.HasNoData);
        EXPECT_EQ(tif.NoData, -9999.0);
        EXPECT_EQ(tif.Compression, "DEFLATE");
        EXPECT_EQ(tif.Predictor, "3");
        // One tile of 208 x 208, TIFF's multiple of 16 nearest above 200.
        EXPECT_EQ(tif.BlockColumns, 208);
        EXPECT_EQ(tif.BlockRows, 208);
        // GDAL opens even a coastal sheet (only its rows it cannot read).
        const GdalRaster jdem = ReadWithGdal(Sample(code), "JDEM", code == std::string("533945"));
        // Compared exactly, all six doubles: the origin and steps must come out to the same bits
        // as GDAL's, not merely close.
        EXPECT_EQ(tif.Geo, jdem.Geo);
        ASSERT_EQ(tif.Columns, 200);
        ASSERT_EQ(tif.Rows, 200);
        EXPECT_EQ(tif.Values, grid.Heights);
        // Values stays empty when ReadWithGdal is told not to read cells, which here means the
        // coastal sheet. Its missing rows begin at 200 - 60 = 140, and one column is sampled down
        // them.
        if (jdem.Values.empty()) {
            // The coastal sample leaves out its 60 southernmost rows.
            for (int row = 140; row < 200; ++row) ASSERT_EQ(tif.At(row, 123), dem::NoData) << row;
            continue;
        }
        // A sea point is a height to GDAL but nodata in our file, so it is matched first.
        // Elsewhere neighbouring floats are accepted, because a tenth has no exact float and two
        // ways of scaling may round differently.
        for (std::size_t i = 0; i < jdem.Values.size(); ++i) {
            if (jdem.Values[i] == GdalSea)
                ASSERT_EQ(tif.Values[i], dem::NoData) << i;
            else
                ASSERT_TRUE(WithinOneStep(tif.Values[i], jdem.Values[i])) << i;
        }
    }
}

TEST(GeoTiff, CogIsLaidOutAsCogWithOverviewsPast512Cells)
{
    const TempDir dir;
    const dem::DemGrid grid = SampleGrid("533945");
    const auto sheet = (dir / "sheet.tif").string();
    ASSERT_TRUE(Gis().WriteGrid(grid, sheet, Options(FileFormat::Cog)).Ok());
    const GdalRaster cog = ReadWithGdal(sheet);
    EXPECT_EQ(cog.Layout, "COG");
    EXPECT_EQ(cog.Overviews, 0);  // 200 cells fit one 512 block
    EXPECT_EQ(cog.Compression, "DEFLATE");
    EXPECT_EQ(cog.Epsg, 4301);
    EXPECT_EQ(cog.NoData, -9999.0);
    EXPECT_EQ(cog.Values, grid.Heights);

    // Three sheets side by side: 600 columns.
    std::vector<gis::MosaicSheet> row;
    // The codes run from west to east and share a seed. The sheets carry their heights, so
    // WriteMosaic below is given an empty loader.
    for (const char* code : {"533944", "533945", "533946"})
        row.push_back({code, mesh::ReadMeshSheet(Memgen(dir, std::string(code) + ".mem",
                                                        {"--code", code, "--seed", "29", "--sea", "0.2"})
                                                     .string())
                                 .Grid});
    const auto wide = (dir / "wide.tif").string();
    const gis::Outcome outcome = Gis().WriteMosaic(row, {}, wide, Options(FileFormat::Cog));
    ASSERT_TRUE(outcome.Ok()) << outcome.Error;
    const GdalRaster mosaic = ReadWithGdal(wide);
    EXPECT_EQ(mosaic.Layout, "COG");
    EXPECT_EQ(mosaic.Columns, 600);
    // 600 columns do not fit one 512 block, but half of them, 300, do, so at least one overview is
    // due.
    EXPECT_GE(mosaic.Overviews, 1);
    EXPECT_EQ(mosaic.BlockColumns, 512);
}

// A raw VRT of grid's heights (GDAL's own reading of raw floats) with the
// geotransform, CRS and nodata given: the source the peer's file is made of.
std::filesystem::path RawVrtOf(const std::filesystem::path& dir, const dem::DemGrid& grid,
                               const std::array<double, 6>& geo, int epsg)
{
    // A string serves as the byte buffer. The floats are copied in the host's byte order while the
    // VRT below declares LSB, so this needs a little-endian host.
    std::string heights(grid.Heights.size() * sizeof(float), '\0');
    std::memcpy(heights.data(), grid.Heights.data(), heights.size());
    WriteFileBytes(dir / "heights.raw", heights);
    std::string transform;
    // to_chars writes the shortest text that reads back as the same double, so GDAL gets the
    // geotransform unrounded. std::to_string keeps six decimals and would turn a step of a
    // twentieth of an arc second, 0.0000138889 degrees, into 0.000014. The longest such text has
    // 24 characters, so 32 are enough.
    for (const double value : geo) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        transform.append(transform.empty() ? "" : ", ").append(text, end);
    }
    const std::string columns = std::to_string(grid.Columns);
    // Offsets are in bytes: 4 from cell to cell, and columns * 4 from row to row, 800 for a sheet
    // of 200 columns. The raw file is named relative to the VRT, so the two must stay in the same
    // directory.
    const std::string vrt =
        "<VRTDataset rasterXSize=\"" + columns + "\" rasterYSize=\"" + std::to_string(grid.Rows) + "\">\n"
        "  <SRS>EPSG:" + std::to_string(epsg) + "</SRS>\n"
        "  <GeoTransform>" + transform + "</GeoTransform>\n"
        "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
        "    <NoDataValue>-9999</NoDataValue>\n"
        "    <SourceFilename relativeToVRT=\"1\">heights.raw</SourceFilename>\n"
        "    <ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset>\n"
        "    <LineOffset>" + std::to_string(grid.Columns * 4) + "</LineOffset><ByteOrder>LSB</ByteOrder>\n"
        "  </VRTRasterBand>\n"
        "</VRTDataset>\n";
    // Both names are fixed, so a second call with the same directory overwrites the first one's
    // files.
    WriteFileBytes(dir / "heights.vrt", vrt);
    return dir / "heights.vrt";
}

TEST(GeoTiff, OwnFileIsWhatGdalsDriversWriteOfTheSameGrid)
{
    // The peer: GDAL's GTiff and COG drivers given the same heights (a raw
    // VRT), geotransform, CRS and nodata with the options of the default
    // codec. gdalinfo says the same of both (CRS, geotransform, metadata and
    // tags, blocks, compression, nodata, overviews) and every level's cells
    // are the same to the bit. A sheet with sea, on GDAL's reading of its
    // grid; a grid of 1,125 x 750 cells with gaps, whose COG has overviews.
    dem::DemGrid wide;
    wide.Product = dem::DemProduct::Dem1A;
    wide.Datum = dem::DemDatum::Jgd2011;
    wide.Columns = 1125;
    wide.Rows = 750;
    wide.Ticks = {true, 139 * dem::TicksPerDegree, 36 * dem::TicksPerDegree, dem::TicksPerArcSecond / 20,
                  dem::TicksPerArcSecond / 30};
    // Derived from the ticks rather than typed in, so the two descriptions of the grid cannot
    // disagree.
    wide.Geo = dem::GeoOfTicks(wide.Ticks);
    // Pushed row by row from the north, the order the grid is indexed in. Cells are dropped in a
    // scattered pattern and in one block, rows 601 to 749 of the first 40 columns. Row 0, column 0
    // is a gap, as 0 % 97 is 0; at row 1, column 2 the sum is 33, so the height is 0.31 + 0.5 =
    // 0.81.
    for (int row = 0; row < wide.Rows; ++row)
        for (int column = 0; column < wide.Columns; ++column)
            wide.Heights.push_back((row * 7 + column * 13) % 97 == 0 || (row > 600 && column < 40)
                                       ? dem::NoData
                                       : static_cast<float>(row * 31 % 1000) * 0.01f + static_cast<float>(column) * 0.25f);
    const dem::DemGrid sheet = SampleGrid("533945");
    struct Case {
        const char* What;
        // A reference, not a copy: sheet and wide have to outlive the cases.
        const dem::DemGrid& Grid;
        std::array<double, 6> Geo;
        FileFormat Format;
        std::vector<std::string> Creation;
        int Overviews;
    };
    const std::array<double, 6> sheetGeo = ReadWithGdal(Sample("533945"), "JDEM", false).Geo;
    // GDAL's order: west edge, column step, rotation, north edge, rotation, row step. Rows run
    // southwards, hence the minus sign.
    const std::array<double, 6> wideGeo = {wide.Geo.West, wide.Geo.ColumnStep, 0.0, wide.Geo.North, 0.0,
                                           -wide.Geo.RowStep};
    // The COG driver takes the predictor by name where GTiff takes the number 3; both mean the
    // floating-point predictor. AVERAGE is spelled out because the overviews depend on the
    // resampling.
    const std::vector<std::string> cog = {"-of", "COG", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=FLOATING_POINT",
                                          "-co", "RESAMPLING=AVERAGE"};
    // The block size is a parameter because our writer's tiles differ with the grid: 208 for the
    // 200-cell sheet, 256 for the wide one. The peer must be told the same or gdalinfo would
    // report other blocks.
    auto tiff = [](int columns, int rows) {
        return std::vector<std::string>{"-of", "GTiff", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3",
                                        "-co", "TILED=YES", "-co", "BLOCKXSIZE=" + std::to_string(columns),
                                        "-co", "BLOCKYSIZE=" + std::to_string(rows)};
    };
    // The last number is the overviews expected. For the wide COG, 1,125 columns halve to about
    // 563, still over 512, and then to about 282, which fits, so there are two. The sheet fits one
    // block from the start.
    const Case cases[] = {
        {"sheet, GeoTIFF", sheet, sheetGeo, FileFormat::GeoTiff, tiff(208, 208), 0},
        {"sheet, COG", sheet, sheetGeo, FileFormat::Cog, cog, 0},
        {"wide, GeoTIFF", wide, wideGeo, FileFormat::GeoTiff, tiff(256, 256), 0},
        {"wide, COG", wide, wideGeo, FileFormat::Cog, cog, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh directory for each case, as RawVrtOf reuses its file names.
        const TempDir run;
        std::filesystem::create_directory(run / "ours");
        std::filesystem::create_directory(run / "peer");
        // gdalinfo prints the name it was given. With the same name in two directories, and each
        // run started in its own, the two outputs can be compared as whole texts.
        const auto ours = run / "ours" / "g.tif", peer = run / "peer" / "g.tif";
        const gis::Outcome outcome = Gis().WriteGrid(c.Grid, ours.string(), Options(c.Format, "", 0));
        ASSERT_TRUE(outcome.Ok()) << outcome.Error;
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.Creation.begin(), c.Creation.end());
        // gdal_translate takes the source and then the target, after the options.
        args.push_back(RawVrtOf(run.Path(), c.Grid, c.Geo, dem::EpsgOfDatum(c.Grid.Datum)).string());
        args.push_back(peer.string());
        const RunResult translated = RunPeer("gdal_translate", args, run.Path());
        ASSERT_EQ(translated.Status, 0) << translated.Err;

        const RunResult info = RunPeer("gdalinfo", {"-mdd", "all", "g.tif"}, run / "ours");
        const RunResult peerInfo = RunPeer("gdalinfo", {"-mdd", "all", "g.tif"}, run / "peer");
        ASSERT_EQ(info.Status, 0) << info.Err;
        EXPECT_EQ(info.Out, peerInfo.Out);
        const GdalRaster mine = ReadWithGdal(ours), driver = ReadWithGdal(peer);
        // Checked against the expected count on both sides, so that two files lacking overviews
        // alike do not pass.
        ASSERT_EQ(mine.Overviews, c.Overviews);
        ASSERT_EQ(driver.Overviews, c.Overviews);
        ASSERT_EQ(mine.Values.size(), driver.Values.size());
        // Compared as bit patterns because == on floats would let 0.0 pass for -0.0 and would fail
        // for two equal NaNs.
        for (std::size_t i = 0; i < mine.Values.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(mine.Values[i]), std::bit_cast<std::uint32_t>(driver.Values[i])) << i;
    }
}

TEST(GeoTiff, SameBytesEveryTimeWhateverTheThreads)
{
    const TempDir dir;
    const dem::DemGrid grid = SampleGrid("533935");
    // The second format overwrites the first one's files, so the comparison has to happen inside
    // this loop.
    for (const FileFormat format : {FileFormat::GeoTiff, FileFormat::Cog}) {
        for (const int threads : {1, 4, 0}) {
            const auto target = (dir / std::string("t").append(std::to_string(threads)).append(".tif")).string();
            ASSERT_TRUE(Gis().WriteGrid(grid, target, Options(format, "", threads)).Ok());
        }
        // EXPECT_TRUE on the comparison rather than EXPECT_EQ, which would print both files' bytes
        // on a failure.
        EXPECT_TRUE(ReadFileBytes(dir / "t1.tif") == ReadFileBytes(dir / "t4.tif"));
        EXPECT_TRUE(ReadFileBytes(dir / "t1.tif") == ReadFileBytes(dir / "t0.tif"));
    }
}

TEST(GeoTiff, EachBadInputIsOneErrorNamingTheFileAndLeavesNothing)
{
    const TempDir dir;
    const dem::DemGrid good = SampleGrid("533945");
    dem::DemGrid noCells = good;
    // The heights stay as they were, so what is wrong is the column count and not an empty vector.
    noCells.Columns = 0;
    dem::DemGrid shortOfHeights = good;
    // Leaves 39,999 heights for 200 x 200 cells, one too few.
    shortOfHeights.Heights.pop_back();
    dem::DemGrid flat = good;
    flat.Geo.RowStep = 0.0;
    // Serves twice: as a parent that is no directory, and as an existing file passed for a CRS.
    WriteFileBytes(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder");
    WriteFileBytes(dir / "kept.tif", "the old file");

    struct Case {
        const char* What;
        const dem::DemGrid* Grid;
        std::filesystem::path Target;
        gis::WriteOptions Options;
    };
    const Case cases[] = {
        {"no such directory", &good, dir / "none" / "a.tif", {}},
        {"a directory", &good, dir / "folder", {}},
        {"below a file", &good, dir / "file" / "a.tif", {}},
        {"a grid without cells", &noCells, dir / "a.tif", {}},
        {"fewer heights than cells", &shortOfHeights, dir / "a.tif", {}},
        {"cells of no height", &flat, dir / "a.tif", {}},
        {"an unknown EPSG code", &good, dir / "a.tif", Options(FileFormat::GeoTiff, "EPSG:999999")},
        {"a CRS that is no CRS", &good, dir / "a.tif", Options(FileFormat::GeoTiff, "+proj=nonsense")},
        {"a file as CRS", &good, dir / "a.tif", Options(FileFormat::GeoTiff, (dir / "file").string())},
        {"a vertical CRS", &good, dir / "a.tif", Options(FileFormat::Cog, "EPSG:5773")},
        {"the old file stays", &good, dir / "kept.tif", Options(FileFormat::GeoTiff, "EPSG:0")},
    };
    // Taken once the fixtures are in place, so it holds file, folder and kept.tif. A failing write
    // must leave this same listing, which also shows up a scratch file left beside the target.
    const std::set<std::string> before = EntriesOf(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string target = c.Target.string();
        const gis::Outcome outcome = Gis().WriteGrid(*c.Grid, target, c.Options);
        ASSERT_FALSE(outcome.Ok());
        // rfind from position 0 tests for a prefix: the message has to begin with the target's
        // path.
        EXPECT_EQ(outcome.Error.rfind(target + ": ", 0), 0u) << outcome.Error;
        EXPECT_EQ(outcome.Error.find('\n'), std::string::npos) << outcome.Error;
        EXPECT_EQ(EntriesOf(dir.Path()), before);
        // The one error, for the viewer to say in Japanese.
        ASSERT_TRUE(outcome.Failure);
        EXPECT_EQ(outcome.Error, outcome.Failure->what());
        EXPECT_EQ(outcome.Failure->Path(), target);
        const std::string japanese = outcome.Failure->Text(base::Language::Japanese);
        EXPECT_EQ(japanese.rfind(target + ": ", 0), 0u) << japanese;
        EXPECT_NE(japanese, outcome.Error);
    }
    // The listing compares names alone, so the old file's contents are checked separately.
    EXPECT_EQ(ReadFileBytes(dir / "kept.tif"), "the old file");
}

// The file appears under its name only when complete, whatever the name's
// length (a scratch name built from it failed for names over 241 bytes), and a file it
// replaces keeps its permissions.
TEST(GeoTiff, AWarpTakesOnlyA2DGeographicOrProjectedCrs)
{
    // Heights stay orthometric, as GSI gives them: a CRS with a vertical or
    // third axis would have GDAL shift them (by the geoid to ellipsoidal
    // heights) or leave no cell with a value.
    struct Case {
        const char* Crs;
        const char* Refused;  // the kind and name told; null when taken
    };
    // Refused is null for two different outcomes, a CRS that is taken and a code that cannot be
    // read; the loop tells them apart by the code itself.
    const Case cases[] = {
        {"EPSG:4326+5773", "is a compound CRS (WGS 84 + EGM96 height)"},
        {"EPSG:5773", "is a vertical CRS (EGM96 height (EPSG:5773))"},
        {"EPSG:4978", "is a geocentric CRS (WGS 84 (EPSG:4978))"},
        {"EPSG:4979", "is a 3D geographic CRS (WGS 84 (EPSG:4979))"},
        {"+proj=geocent +towgs84=0,0,0", "is a geocentric CRS"},  // bound to WGS 84
        {"LOCAL_CS[\"site\",UNIT[\"metre\",1]]", "is an engineering CRS (site)"},
        {"EPSG:999999", nullptr},  // no CRS at all: refused as unreadable
        {"EPSG:6677", nullptr},    // JGD2011 zone IX
        {"EPSG:4326", nullptr},
        {"+proj=longlat +ellps=bessel +towgs84=-146.414,507.337,680.507", nullptr},  // bound to WGS 84
    };
    const TempDir dir;
    const dem::DemGrid grid = SampleGrid("533945");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Crs);
        const bool unreadable = std::string(c.Crs) == "EPSG:999999";
        // Asks for the verdict without writing anything. The write that follows must agree:
        // success where this is empty, otherwise the same text behind the target's path.
        const std::string refusal = Gis().RefusalOfCrs(c.Crs);
        const auto target = dir / "out.tif";
        const gis::Outcome outcome = Gis().WriteGrid(grid, target.string(), Options(FileFormat::GeoTiff, c.Crs));
        if (!c.Refused && !unreadable) {
            EXPECT_EQ(refusal, "");
            ASSERT_TRUE(outcome.Ok()) << outcome.Error;
            EXPECT_TRUE(std::filesystem::exists(target));
            // Removed so that the next case cannot find this file and take it for its own, and so
            // that a refused case sees an empty directory wherever it stands in the table.
            std::filesystem::remove(target);
            continue;
        }
        // For EPSG:5773 this gives 'EPSG:5773' is a vertical CRS (EGM96 height (EPSG:5773)). It is
        // matched as a prefix, since the refusal goes on to say which CRSs are taken.
        const std::string told = unreadable ? "cannot read the CRS 'EPSG:999999'"
                                            : std::string("'") + c.Crs + "' " + c.Refused;
        EXPECT_EQ(refusal.rfind(told, 0), 0u) << refusal;
        if (!unreadable) {
            EXPECT_NE(refusal.find("2D geographic or projected"), std::string::npos) << refusal;
        }
        // The write refuses it the same way and leaves nothing.
        EXPECT_EQ(outcome.Error, target.string() + ": " + refusal);
        // A refused CRS must not report a transformation, as no cell was warped.
        EXPECT_EQ(outcome.Transformation, "");
        EXPECT_EQ(EntriesOf(dir.Path()), std::set<std::string>{});
    }
}

TEST(GeoTiff, TheLongestNameIsWrittenAndAReplacedFileKeepsItsMode)
{
    const TempDir dir;
    const dem::DemGrid grid = SampleGrid("533945");
    // 251 + 4 characters make 255 bytes, the longest file name common Linux file systems allow, so
    // a scratch name made by adding to it could not be created.
    const std::filesystem::path longest = dir / (std::string(251, 'n') + ".tif");
    const std::filesystem::path kept = dir / "kept.tif";
    WriteFileBytes(kept, "the old file");
    namespace fs = std::filesystem;
    // Mode 0640. A new file under the common umask of 022 would get 0644, so a replacement that
    // did not carry the old mode over would show.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The longest name is new in the first round and replaced in the second, while kept.tif is
    // replaced in both, so its mode has to survive two writes.
    for (const FileFormat format : {FileFormat::GeoTiff, FileFormat::Cog}) {
        SCOPED_TRACE(format == FileFormat::Cog ? "COG" : "GeoTIFF");
        for (const fs::path& target : {longest, kept}) {
            const gis::Outcome outcome = Gis().WriteGrid(grid, target.string(), Options(format));
            ASSERT_TRUE(outcome.Ok()) << outcome.Error;
            EXPECT_EQ(ReadWithGdal(target.string()).Values, grid.Heights);
        }
        // Masked to the nine read, write and execute bits, leaving out set-id and sticky bits.
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // Exactly the two targets: a scratch file from either write would appear here as a third
        // name.
        EXPECT_EQ(EntriesOf(dir.Path()), (std::set<std::string>{longest.filename().string(), "kept.tif"}));
    }
}

}  // namespace
}  // namespace korvale::test
