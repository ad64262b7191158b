// Sheets read for the GIS outputs, against GDAL's own reading of the same
// files (its JDEM driver, run in the test): the geotransform to the bit, the
// heights to GDAL's float rounding, coastal sheets' records at the rows their
// numbers name, the evidence that must hold for that, the three sea choices,
// and every kind of bad file.
#include "mesh/MeshSheet.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Error.h"
#include "dem/MeshCode.h"
#include "gdalpeer/GdalPeer.h"
#include "geo/GeoConv.h"
#include "mesh/MeshLoader.h"
#include "mesh/MeshRecords.h"

namespace korvale::mesh {
namespace {

using test::Memgen;
using test::ReadFileBytes;
using test::ReadWithGdal;
using test::TempDir;
using test::WithinOneStep;
using test::WriteFileBytes;

constexpr std::size_t Record = 1011;  // bytes of a record with its CR LF

// The geotransform of a grid as GDAL writes it.
std::array<double, 6> GeoOf(const dem::DemGrid& grid)
{
    return {grid.Geo.West, grid.Geo.ColumnStep, 0.0, grid.Geo.North, 0.0, -grid.Geo.RowStep};
}

TEST(MeshSheet, LandsWhereGdalPutsItWithGdalsHeights)
{
    struct Case {
        std::vector<std::string> Args;
        bool WholeTicks;  // the rows divide 5' into whole ticks
    };
    const Case cases[] = {
        {{"--code", "533945", "--seed", "29", "--sea", "0.2"}, true},
        {{"--code", "362477", "--seed", "3", "--sea", "0.5"}, true},  // 124 deg 52'30" E: seconds in the corner
        {{"--code", "644142", "--seed", "7"}, true},
        {{"--code", "684367", "--seed", "7"}, true},
        {{"--code", "533935", "--rows", "150", "--seed", "29"}, true},  // 2" rows
        {{"--code", "523877", "--rows", "999", "--seed", "1"}, false},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const auto file = Memgen(dir, "s.mem", c.Args);
        const test::GdalRaster gdal = ReadWithGdal(file, "JDEM");
        const MeshSheet sheet = ReadMeshSheet(file.string(), {SeaHeights::Keep});
        const dem::DemGrid& grid = sheet.Grid;
        ASSERT_EQ(grid.Columns, gdal.Columns);
        ASSERT_EQ(grid.Rows, gdal.Rows);
        EXPECT_EQ(GeoOf(grid), gdal.Geo);  // to the bit
        std::size_t oneStepOff = 0;
        for (std::size_t i = 0; i < gdal.Values.size(); ++i) {
            ASSERT_TRUE(WithinOneStep(grid.Heights[i], gdal.Values[i])) << i;
            oneStepOff += grid.Heights[i] != gdal.Values[i];
        }
        // GDAL's field x 0.1f misses the nearest float in a share of the cells.
        EXPECT_GT(oneStepOff, 0u);
        EXPECT_TRUE(sheet.Rows.ByRecordNumber);
        EXPECT_TRUE(sheet.Rows.MissingRecords.empty());

        // The ticks are the same corners exactly.
        ASSERT_EQ(grid.Ticks.Exact, c.WholeTicks);
        if (!c.WholeTicks) continue;
        EXPECT_NEAR(dem::DegreesOfTicks(grid.Ticks.West), gdal.Geo[0], 1e-12);
        EXPECT_NEAR(dem::DegreesOfTicks(grid.Ticks.North), gdal.Geo[3], 1e-12);
        EXPECT_NEAR(dem::DegreesOfTicks(grid.Ticks.ColumnStep), gdal.Geo[1], 1e-15);
        EXPECT_NEAR(dem::DegreesOfTicks(grid.Ticks.RowStep), -gdal.Geo[5], 1e-15);
        EXPECT_EQ(grid.Ticks.North, dem::AreaOfMeshCode(grid.Code)->South + dem::AreaOfMeshCode(grid.Code)->Height);
        EXPECT_EQ(grid.Product, dem::DemProduct::Mem50);
        EXPECT_EQ(grid.Datum, dem::DemDatum::Tokyo);
    }
}

// A sheet and the same sheet as a real coastal one, the all-sea rows left out.
struct Coast {
    std::vector<std::string> Rows;  // memgen's options for the sea rows
    std::vector<int> Missing;
    const char* Named;  // the records as the notice names them
};

const Coast Coasts[] = {
    {{"--sea-south", "60"}, [] {
         std::vector<int> v;
         for (int r = 141; r <= 200; ++r) v.push_back(r);
         return v;
     }(),
     "141-200"},
    {{"--sea-north", "3"}, {1, 2, 3}, "1-3"},
    {{"--sea-north", "2", "--sea-south", "1"}, {1, 2, 200}, "1-2, 200"},
};

std::vector<std::string> SheetArgs(const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"--code", "533944", "--seed", "29", "--sea", "0.2"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(MeshSheet, CoastalRecordsGoToTheRowsTheirNumbersName)
{
    const TempDir dir;
    for (const Coast& c : Coasts) {
        SCOPED_TRACE(::testing::PrintToString(c.Rows));
        // GDAL reads the whole sheet; the coastal file leaves the sea rows out.
        const test::GdalRaster whole = ReadWithGdal(Memgen(dir, "whole.mem", SheetArgs(c.Rows)), "JDEM");
        auto coastArgs = SheetArgs(c.Rows);
        coastArgs.push_back("--omit-sea-rows");
        const auto coastFile = Memgen(dir, "coast.mem", coastArgs);
        const MeshSheet sheet = ReadMeshSheet(coastFile.string(), {SeaHeights::NoData});

        EXPECT_TRUE(sheet.Rows.ByRecordNumber);
        EXPECT_EQ(sheet.Rows.MissingRecords, c.Missing);
        ASSERT_EQ(sheet.Grid.Rows, 200);
        // GDAL opens the coastal file (it cannot read its rows): the same lattice.
        EXPECT_EQ(GeoOf(sheet.Grid), ReadWithGdal(coastFile, "JDEM", false).Geo);
        EXPECT_EQ(GeoOf(sheet.Grid), whole.Geo);
        for (int row = 0; row < 200; ++row) {
            const bool missing = std::count(c.Missing.begin(), c.Missing.end(), row + 1) > 0;
            for (int k = 0; k < 200; ++k) {
                const float h = sheet.Grid.Heights[sheet.Grid.IndexOf(row, k)];
                const float g = whole.At(row, k);
                if (missing || g == -9999 * 0.1f)
                    ASSERT_EQ(h, dem::NoData) << row << " " << k;
                else
                    ASSERT_TRUE(WithinOneStep(h, g)) << row << " " << k;
            }
        }
        // Without heights, the same layout.
        const MeshSheet layout = ReadMeshSheet(coastFile.string(), {SeaHeights::NoData, false});
        EXPECT_TRUE(layout.Grid.Heights.empty());
        EXPECT_EQ(GeoOf(layout.Grid), GeoOf(sheet.Grid));
        EXPECT_EQ(layout.Grid.Ticks.RowStep, sheet.Grid.Ticks.RowStep);
        EXPECT_EQ(layout.Rows.MissingRecords, c.Missing);
    }
}

// The listing's load keeps the records present and tells of the rows left out,
// in both languages; a whole sheet has nothing to tell.
TEST(MeshSheet, TheLoadNamesTheRecordsLeftOut)
{
    const TempDir dir;
    auto store = std::make_unique<block::MeshStore>();
    for (const Coast& c : Coasts) {
        SCOPED_TRACE(c.Named);
        auto coastArgs = SheetArgs(c.Rows);
        coastArgs.push_back("--omit-sea-rows");
        MeshLoad load(*store, 0, Memgen(dir, "coast.mem", coastArgs).string());
        load.Start();
        const std::string present = std::to_string(200 - c.Missing.size());
        EXPECT_EQ(load.RowCount(), 200 - static_cast<int>(c.Missing.size()));
        EXPECT_EQ(load.Notice(), base::MessageText(base::MessageId::RowsLeftOut, base::Language::Japanese, {"200", c.Named, present}));
        EXPECT_NE(load.Notice().find(std::string("レコード ") + c.Named + "。"), std::string::npos) << load.Notice();
        EXPECT_EQ(RowsLeftOutText(load.Rows(), base::Language::English),
                  std::string("the record numbers show rows left out of the sheet's 200: records ") + c.Named +
                      "; the listing and the CSV hold the " + present + " records present");

        MeshLoad whole(*store, 0, Memgen(dir, "whole.mem", SheetArgs(c.Rows)).string());
        whole.Start();
        EXPECT_EQ(whole.Notice(), "");
    }
}

TEST(MeshSheet, WithoutProofTheRecordsFillTheRowsInFileOrder)
{
    // 140 records (numbers 1 to 140) of a 200-row sheet; each case spoils one
    // piece of the evidence. Record n starts at byte n x 1011.
    struct Case {
        const char* What;
        std::size_t At;  // byte offset in the file
        std::string Text;
    };
    const Case cases[] = {
        {"a record number 0", 5 * Record + 6, "000"},
        {"a record number above the north-south count", 140 * Record + 6, "201"},
        {"a number repeated", 8 * Record + 6, "007"},
        {"numbers going back", 9 * Record + 6, "003"},
        {"a record of another sheet", 4 * Record + 0, "533945"},
        {"no north-south count", 26, "   "},
        {"a north-south count below the last number", 26, "139"},
        {"a number that is no number", 3 * Record + 6, "   "},
    };
    const TempDir dir;
    const test::GdalRaster whole = ReadWithGdal(Memgen(dir, "whole.mem", SheetArgs({"--sea-south", "60"})), "JDEM");
    const std::string coast =
        ReadFileBytes(Memgen(dir, "coast.mem", SheetArgs({"--sea-south", "60", "--omit-sea-rows"})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string bytes = coast;
        bytes.replace(c.At, c.Text.size(), c.Text);
        WriteFileBytes(dir / "spoilt.mem", bytes);
        const MeshSheet sheet = ReadMeshSheet((dir / "spoilt.mem").string(), {SeaHeights::Keep});
        EXPECT_FALSE(sheet.Rows.ByRecordNumber);
        EXPECT_TRUE(sheet.Rows.MissingRecords.empty());
        ASSERT_EQ(sheet.Grid.Rows, 140);  // RowCount
        // The listing's geometry: 140 rows over the whole sheet.
        EXPECT_EQ(sheet.Grid.Geo.RowStep, (whole.Geo[3] - (whole.Geo[3] + 200 * whole.Geo[5])) / 140);
        EXPECT_EQ(sheet.Grid.Geo.North, whole.Geo[3]);
        EXPECT_FALSE(sheet.Grid.Ticks.Exact);  // 5' does not divide into 140 rows of whole ticks
        for (int row = 0; row < 140; ++row)
            for (int k = 0; k < 200; ++k)
                ASSERT_TRUE(WithinOneStep(sheet.Grid.Heights[sheet.Grid.IndexOf(row, k)], whole.At(row, k)))
                    << row << " " << k;
    }
}

TEST(MeshSheet, SeaBecomesWhatTheCallerChose)
{
    struct Case {
        SeaHeights Sea;
        float SeaCell;   // a sea point of a record present
        float LeftOut;   // a cell of a row left out
    };
    const Case cases[] = {
        {SeaHeights::NoData, dem::NoData, dem::NoData},
        {SeaHeights::Zero, 0.0f, 0.0f},
        {SeaHeights::Keep, -9999 * 0.1f, dem::NoData},  // the height GDAL gives a sea point
    };
    const TempDir dir;
    const auto whole = ReadWithGdal(Memgen(dir, "whole.mem", SheetArgs({"--sea-south", "60"})), "JDEM");
    const auto coast = Memgen(dir, "coast.mem", SheetArgs({"--sea-south", "60", "--omit-sea-rows"}));
    // A sea point among the records present, and a land point beside it.
    std::size_t sea = 0;
    while (sea < 140u * 200u && whole.Values[sea] != -9999 * 0.1f) ++sea;
    ASSERT_LT(sea, 140u * 200u);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Sea));
        const MeshSheet sheet = ReadMeshSheet(coast.string(), {c.Sea});
        EXPECT_EQ(sheet.Grid.Heights[sea], c.SeaCell);
        EXPECT_EQ(sheet.Grid.Heights[sheet.Grid.IndexOf(150, 17)], c.LeftOut);
        std::size_t seaCells = 0;
        for (std::size_t i = 0; i < 140u * 200u; ++i) {
            if (whole.Values[i] == -9999 * 0.1f) {
                ++seaCells;
                EXPECT_EQ(sheet.Grid.Heights[i], c.SeaCell) << i;
            } else {
                EXPECT_TRUE(WithinOneStep(sheet.Grid.Heights[i], whole.Values[i])) << i;
            }
        }
        EXPECT_GT(seaCells, 100u);
    }
}

TEST(MeshSheet, LinesEndAsTheListingReadsThem)
{
    const TempDir dir;
    const std::string crlf = ReadFileBytes(Memgen(dir, "s.mem", {"--code", "533945", "--rows", "5"}));
    auto ended = [&](const std::string& end) {
        std::string text;
        for (std::size_t at = 0; at < crlf.size(); at += Record) text += crlf.substr(at, Record - 2) + end;
        return text;
    };
    const std::vector<std::string> expected = ReadMeshRecords(Memgen(dir, "s.mem", {"--code", "533945", "--rows", "5"}).string());
    ASSERT_EQ(expected.size(), 6u);
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"LF", ended("\n")},
        {"CR", ended("\r")},
        {"no end after the last line", crlf.substr(0, crlf.size() - 2)},
        {"lines after RowCount's are not read", crlf + std::string(3000, 'x') + "\r\n"},
        {"a long line is cut to 1011 bytes", [&] {
             std::string t = crlf;
             return t.insert(2 * Record - 2, std::string(500, '7'));
         }()},
    };
    for (const auto& [what, bytes] : variants) {
        SCOPED_TRACE(what);
        WriteFileBytes(dir / "v.mem", bytes);
        auto lines = ReadMeshRecords((dir / "v.mem").string());
        ASSERT_EQ(lines.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            if (i == 1 && lines[i].size() == Record) {
                // The long line: its first 1011 bytes.
                EXPECT_EQ(lines[i], expected[i] + std::string(2, '7'));
                continue;
            }
            EXPECT_EQ(lines[i], expected[i]) << i;
        }
    }
}

TEST(MeshSheet, BadFilesAreOneErrorNamingTheFile)
{
    const TempDir dir;
    const std::string good = ReadFileBytes(Memgen(dir, "g.mem", {"--code", "533945", "--rows", "4"}));
    auto with = [&](std::size_t at, const std::string& text) {
        std::string bytes = good;
        bytes.replace(at, text.size(), text);
        return bytes;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"RowCount 0", with(142, "  0")},
        {"RowCount blank", with(142, "   ")},
        {"RowCount negative", with(142, " -4")},
        {"fewer records than RowCount", good.substr(0, 3 * Record)},
        {"corners without area", with(43, "0354000")},                    // north-east latitude = south-west's
        {"north-east corner west of the south-west", with(50, "1393000")},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const std::string path = (dir / "bad.mem").string();
        WriteFileBytes(path, bytes);
        try {
            ReadMeshSheet(path);
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_EQ(e.Path(), path);
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
        }
    }
    EXPECT_THROW(ReadMeshSheet((dir / "none.mem").string()), base::Error);
}

}  // namespace
}  // namespace korvale::mesh
