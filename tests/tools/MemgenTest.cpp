/*
 * Runs the memgen program with chosen options and checks the elevation sheets it writes, its exit
 * status and its messages. Each test works in its own TempDir: Generate turns options into the
 * bytes of a file, which are compared whole or split into a header line and the data records, read
 * back by the korvale::mesh readers. A file name used twice in a test is overwritten, so its bytes
 * must be read before the next run.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Cp932.h"
#include "mesh/MeshFormat.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace {

using korvale::test::ReadFileBytes;
using korvale::test::RunProgram;
using korvale::test::SplitLines;
using korvale::test::TempDir;

constexpr double Minute = 1.0 / 60.0;

// memgen runs with dir as its working directory, so the relative file name lands there. The status
// check is an EXPECT because gtest's ASSERT macros cannot stand in a function that returns a
// value.
std::string Generate(const TempDir& dir, const std::string& file, std::vector<std::string> args)
{
    args.insert(args.end(), {"-o", file});
    const auto run = RunProgram("memgen", args, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    return ReadFileBytes(dir / file);
}

// Heights of every data record, record 1 (the north) first.
std::vector<std::vector<long>> Heights(const std::string& bytes)
{
    std::vector<std::vector<long>> rows;
    const auto lines = SplitLines(bytes);
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const auto heights = korvale::mesh::ReadRowHeights(lines[n]);
        rows.emplace_back(heights.begin(), heights.end());
    }
    return rows;
}

TEST(Memgen, HeaderNamesTheSheetOfTheCode)
{
    struct Case {
        const char* Code;
        double South, West;  // degrees
    };
    // The first two digits count 40' of latitude, the next two are degrees of longitude above 100,
    // the last two count 5' north and 7.5' east. 533945 gives 53 × 40' + 4 × 5' = 35°40' and 139°
    // + 5 × 7.5' = 139°37.5'.
    const Case cases[] = {
        {"533945", 35 + 40 * Minute, 139 + 37.5 * Minute},
        {"533935", 35 + 35 * Minute, 139 + 37.5 * Minute},
        {"533946", 35 + 40 * Minute, 139 + 45 * Minute},
        {"644142", 43.0, 141 + 15 * Minute},
        {"362477", 24 + 35 * Minute, 124 + 52.5 * Minute},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        const std::string bytes = Generate(dir, "s.mem", {"--code", c.Code, "--rows", "7", "--name", "東京北西部"});
        const auto lines = SplitLines(bytes);
        ASSERT_EQ(lines.size(), 8u);
        const auto header = korvale::mesh::ReadMeshHeader(lines[0]);
        EXPECT_EQ(header.BlockCode, c.Code);
        EXPECT_NEAR(header.LowerLeftLatitude, c.South, 1e-12);
        EXPECT_NEAR(header.LowerLeftLongitude, c.West, 1e-12);
        EXPECT_NEAR(header.UpperRightLatitude, c.South + 5 * Minute, 1e-12);
        EXPECT_NEAR(header.UpperRightLongitude, c.West + 7.5 * Minute, 1e-12);
        // The five characters take two bytes each in CP932, and ten blanks fill the field to 20
        // bytes.
        EXPECT_EQ(header.RegionName, korvale::base::Utf8ToCp932("東京北西部") + std::string(10, ' '));
        EXPECT_EQ(header.RowCount, 7);
        // What GDAL needs to recognise the sheet: years from 19xx or 20xx, the point counts.
        for (const std::string& year : {header.SurveyYear, header.RevisionYear, header.DigitisedYear})
            EXPECT_TRUE(year.rfind("19", 0) == 0 || year.rfind("20", 0) == 0) << year;
        EXPECT_EQ(header.EastWestCount, 200);
        EXPECT_EQ(header.NorthSouthCount, 7);
        EXPECT_EQ(header.RowFlags, std::string(7, '1') + std::string(193, ' '));
        for (std::size_t n = 1; n < lines.size(); ++n) {
            // A record is a 9-byte key, six digits of code and three of row number, then 200
            // heights of five characters: 9 + 1000 = 1009. The "00" below suits row numbers up to
            // 9.
            EXPECT_EQ(lines[n].size(), 1009u);
            EXPECT_EQ(lines[n].substr(0, 9), c.Code + std::string("00") + std::to_string(n));
        }
    }
    // Every record ends with CR LF, the last one included.
    const std::string bytes = ReadFileBytes(dir / "s.mem");
    // The last case left this s.mem. Eight lines of 1009 bytes plus two for the line end make
    // 8088, so the header is as long as a record.
    EXPECT_EQ(bytes.size(), 8u * 1011u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(Memgen, RegenerateTheSamplesByteForByte)
{
    // The samples were made by scripts/make-samples.sh; integer arithmetic makes
    // them the same bytes on any machine and standard library.
    const TempDir dir;
    // EXPECT_TRUE around == reports a mismatch without printing both files, 201 × 1011 = 203,211
    // bytes each for a full sheet.
    const std::string bytes = Generate(dir, "s.mem", {"--code", "533945", "--rows", "200", "--seed", "29", "--sea",
                                                       "0.2", "--name", "東京北西部"});
    EXPECT_TRUE(bytes == ReadFileBytes(korvale::test::SourceDir() / "samples" / "533945.mem"));
    // Leaving out --rows must give the same bytes, which pins the default at 200.
    EXPECT_TRUE(Generate(dir, "t.mem", {"--code", "533945", "--seed", "29", "--sea", "0.2", "--name", "東京北西部"}) ==
                bytes);
    EXPECT_TRUE(Generate(dir, "c.mem", {"--code", "533925", "--seed", "29", "--sea", "0.2", "--name", "東京湾岸",
                                        "--sea-south", "60", "--omit-sea-rows"}) ==
                ReadFileBytes(korvale::test::SourceDir() / "samples" / "533925.mem"));
}

TEST(Memgen, HeightsAreAFunctionOfPositionSoSheetsJoin)
{
    const TempDir dir;
    const auto fine = Heights(Generate(dir, "f.mem", {"--code", "533935", "--rows", "200", "--seed", "29"}));
    const auto coarse = Heights(Generate(dir, "c.mem", {"--code", "533935", "--rows", "100", "--seed", "29"}));
    // 533945 lies directly north of 533935: its southern edge, 35°40', is the other's 35°35' plus
    // 5'.
    const auto north = Heights(Generate(dir, "n.mem", {"--code", "533945", "--rows", "200", "--seed", "29"}));
    // The indexes below rely on these sizes. Records start in the north while grid rows count from
    // the south: i = 0 pairs coarse[99] with fine[199], i = 99 pairs coarse[0] with fine[1].
    ASSERT_EQ(fine.size(), 200u);
    ASSERT_EQ(coarse.size(), 100u);
    // Grid row i of 100 rows lies where grid row 2i of 200 rows does.
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(coarse[99 - i], fine[199 - 2 * i]) << i;

    // Across the seam the ground steps no more than between rows inside a sheet.
    long inside = 0, seam = 0;
    for (std::size_t k = 0; k < 200; ++k) {
        for (std::size_t r = 0; r + 1 < 200; ++r) {
            // Pairs with a sea point are skipped: -9999 beside a height of 50 would count as a
            // step of 10,049.
            if (fine[r][k] != -9999 && fine[r + 1][k] != -9999)
                inside = std::max(inside, std::labs(fine[r][k] - fine[r + 1][k]));
        }
        // The northern sheet's last record borders the southern sheet's first.
        if (north[199][k] != -9999 && fine[0][k] != -9999) seam = std::max(seam, std::labs(north[199][k] - fine[0][k]));
    }
    // A flat or all-sea sheet would leave both maxima at 0 and let the seam check pass without
    // testing anything.
    EXPECT_GT(inside, 0);
    EXPECT_LE(seam, inside);
}

TEST(Memgen, SeaFractionDecidesTheSeaPoints)
{
    const TempDir dir;
    // Makes a full sheet at the given sea fraction and returns its sea share and greatest height.
    // One percent is 400 points, so an all-sea sheet gives exactly 100.0.
    auto seaShare = [&](const char* sea) {
        long seaPoints = 0, maxHeight = 0;
        for (const auto& row : Heights(Generate(dir, "s.mem", {"--code", "533935", "--seed", "29", "--sea", sea}))) {
            for (long h : row) {
                if (h == -9999) ++seaPoints;
                else maxHeight = std::max(maxHeight, h);
                EXPECT_TRUE(h == -9999 || (h >= 0 && h <= 99999)) << h;
            }
        }
        return std::make_pair(seaPoints / 400.0, maxHeight);  // percent of 40,000 points
    };
    EXPECT_EQ(seaShare("0").first, 0.0);
    EXPECT_EQ(seaShare("1").first, 100.0);
    const auto some = seaShare("0.2");
    EXPECT_GT(some.first, 1.0);
    EXPECT_LT(some.first, 50.0);
    EXPECT_GT(some.second, 1000);  // hills of more than 100 m
}

TEST(Memgen, CoastalSheetsLeaveOutTheirAllSeaRows)
{
    struct Case {
        std::vector<std::string> Args;
        std::vector<int> Records;  // the record numbers written, in order
        std::string Flags;         // the first flags of the header
        long SeaPoints;            // sea points in the records written
    };
    // Records keep their grid row's number when others are left out: with three sea rows in the
    // south of seven, 5 to 7 go; with two in the north, the file starts at 3. The last case keeps
    // its sea rows, 2 × 200 = 400 points.
    const Case cases[] = {
        {{"--sea-south", "3", "--omit-sea-rows"}, {1, 2, 3, 4}, "1111000", 0},
        {{"--sea-north", "2", "--omit-sea-rows"}, {3, 4, 5, 6, 7}, "0011111", 0},
        {{"--sea-north", "1", "--sea-south", "1", "--omit-sea-rows"}, {2, 3, 4, 5, 6}, "0111110", 0},
        // All-sea rows are written unless asked otherwise.
        {{"--sea-north", "2"}, {1, 2, 3, 4, 5, 6, 7}, "1111111", 400},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        std::vector<std::string> args = {"--code", "533935", "--rows", "7", "--seed", "29", "--sea", "0"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto lines = SplitLines(Generate(dir, "c.mem", args));
        const auto header = korvale::mesh::ReadMeshHeader(lines[0]);
        EXPECT_EQ(header.RowCount, static_cast<int>(c.Records.size()));
        EXPECT_EQ(header.NorthSouthCount, 7);
        // Seven flags for the seven grid rows, then a blank: a row left out is a 0, not a missing
        // flag.
        EXPECT_EQ(header.RowFlags.substr(0, 8), c.Flags + " ");
        ASSERT_EQ(lines.size(), c.Records.size() + 1);
        long seaPoints = 0;
        for (std::size_t n = 0; n < c.Records.size(); ++n) {
            const auto key = korvale::mesh::ReadRecordKey(lines[n + 1]);
            EXPECT_EQ(key.BlockCode, "533935");
            EXPECT_EQ(key.Number, c.Records[n]);
            const auto heights = korvale::mesh::ReadRowHeights(lines[n + 1]);
            seaPoints += std::count(heights.begin(), heights.end(), -9999);
        }
        // With --sea 0 only the rows made sea hold sea.
        EXPECT_EQ(seaPoints, c.SeaPoints);
    }
    // The rows left out are those of the full sheet: the records present read as before.
    const auto full = Heights(Generate(dir, "f.mem", {"--code", "533935", "--rows", "7", "--seed", "29", "--sea", "0"}));
    // Two northern rows are gone, so coast[0] is record 3, which full holds at index 2.
    const auto coast = Heights(Generate(dir, "c.mem", {"--code", "533935", "--rows", "7", "--seed", "29", "--sea", "0",
                                                       "--sea-north", "2", "--omit-sea-rows"}));
    ASSERT_EQ(coast.size(), 5u);
    for (std::size_t n = 0; n < coast.size(); ++n) EXPECT_EQ(coast[n], full[n + 2]) << n;
}

TEST(Memgen, UsageErrorsExitWithTwo)
{
    const TempDir dir;
    // Among the less plain cases, 533985 has an 8 where digits end at 7, since 8 × 5' is already
    // the next 40' band; 1000 rows would not fit a three-digit record number; and an all-sea sheet
    // without its sea rows would have no records.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--code", "533945"},
        {"-o", "x.mem"},
        {"--code", "53394", "-o", "x.mem"},
        {"--code", "533985", "-o", "x.mem"},
        {"--code", "5339a5", "-o", "x.mem"},
        {"--code", "533945", "--rows", "0", "-o", "x.mem"},
        {"--code", "533945", "--rows", "1000", "-o", "x.mem"},
        {"--code", "533945", "--sea", "1.5", "-o", "x.mem"},
        {"--code", "533945", "--seed", "-1", "-o", "x.mem"},
        {"--code", "533945", "--bogus", "-o", "x.mem"},
        {"--code", "533945", "--rows", "7", "--sea-north", "8", "-o", "x.mem"},
        {"--code", "533945", "--sea-south", "-1", "-o", "x.mem"},
        {"--code", "533945", "--sea", "1", "--omit-sea-rows", "-o", "x.mem"},
        {"--code"},
    };
    for (const auto& args : cases) {
        const auto run = RunProgram("memgen", args, dir.Path());
        EXPECT_EQ(run.Status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.Err.rfind("memgen: ", 0), 0u) << run.Err;
    }
    // The cases with -o all name x.mem, so one look after the loop shows that none of them wrote
    // it.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.mem"));
    const auto help = RunProgram("memgen", {"--help"}, dir.Path());
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Usage: memgen"), std::string::npos);
}

}  // namespace
