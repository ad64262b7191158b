// The converter's run as a whole: the options it takes once, the plan of its
// outputs made before anything is written, the memory budget its work shares
// (under an address-space limit, on inputs that declare huge grids) and how
// SIGINT, SIGTERM and SIGKILL end it at a place the test holds it.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/TextFormat.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using korvale::test::NamesIn;
using korvale::test::ReadFileBytes;
using korvale::test::RunProgram;
using korvale::test::SourceDir;
using korvale::test::SplitLines;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

void CopySample(const std::string& sample, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(SourceDir() / "samples" / sample, to, fs::copy_options::overwrite_existing);
}

// A 1 m tile of 2 KB that declares a grid of side x side cells (three
// heights listed), its south-west corner `column` and `row` grids east and
// north of 35 N 139 E, so that such tiles lie side by side on one lattice.
void HugeGridTile(const fs::path& path, int side, int column, int row)
{
    static const std::string tile = [] {
        const TempDir dir;
        const auto run = RunProgram("demgen", {"tile", "--product", "DEM1A", "--code", "53394611", "--tuples", "3",
                                               "--start", "0,0", "-o", "t.xml"},
                                    dir.Path());
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ReadFileBytes(dir / "t.xml");
    }();
    const double cell = 0.04 / 3600.0;  // a 1 m tile's cell, degrees
    const auto degrees = [](double v) {
        std::string text;
        korvale::base::AppendFixed(text, v, 0, 9);
        return text;
    };
    const double south = 35.0 + row * side * cell, west = 139.0 + column * side * cell;
    const auto put = [](std::string& text, const std::string& element, const std::string& value) {
        const std::string open = "<" + element + ">", close = "</" + element + ">";
        const auto from = text.find(open) + open.size();
        text.replace(from, text.find(close, from) - from, value);
    };
    std::string bytes = tile;
    put(bytes, "gml:lowerCorner", degrees(south) + " " + degrees(west));
    put(bytes, "gml:upperCorner", degrees(south + side * cell) + " " + degrees(west + side * cell));
    put(bytes, "gml:high", std::to_string(side - 1) + " " + std::to_string(side - 1));
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
}

// The converter confined as a machine with little memory would be. A build
// with AddressSanitizer reserves terabytes of address space for its shadow
// and cannot start so confined: there it is given the budget such a limit
// gives by default instead (3 GiB less a quarter).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVALE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KORVALE_TEST_ASAN)
const std::vector<std::string> ThreeGigabytes = {};
const std::vector<std::string> ThreeGigabytesBudget = {"KORVALE_MEMORY=2304M"};
#else
const std::vector<std::string> ThreeGigabytes = {"prlimit", "--as=3221225472", "--"};
const std::vector<std::string> ThreeGigabytesBudget = {};
#endif

// Repeating an option that takes one value silently took the last value.
TEST(ConvertRun, AnOptionThatTakesAValueIsRefusedWhenGivenTwiceEvenWithTheSameValue)
{
    struct Case {
        std::vector<std::string> Args;
        std::string Option, First, Second;
    };
    const Case cases[] = {
        {{"--merge", "x.tif", "--merge", "y.tif"}, "--merge", "x.tif", "y.tif"},
        {{"--merge", "x.tif", "--merge=x.tif"}, "--merge", "x.tif", "x.tif"},
        {{"--tif", "--crs", "EPSG:6668", "--crs=EPSG:6668"}, "--crs", "EPSG:6668", "EPSG:6668"},
        {{"--tif", "--sea", "zero", "--sea", "keep"}, "--sea", "zero", "keep"},
        {{"--jobs", "2", "--jobs", "2"}, "--jobs", "2", "2"},
        {{"--output-dir", "o", "--output-dir", "p"}, "--output-dir", "o", "p"},
        {{"--tiles", "t.pmtiles", "--tiles", "t.pmtiles"}, "--tiles", "t.pmtiles", "t.pmtiles"},
        {{"--tiles", "t", "--zoom", "3", "--zoom", "3-5"}, "--zoom", "3", "3-5"},
        {{"--tiles", "t", "--tile-size", "256", "--tile-size", "512"}, "--tile-size", "256", "512"},
        {{"--tiles", "t", "--encoding", "gsi", "--encoding", "gsi"}, "--encoding", "gsi", "gsi"},
        {{"--tiles", "t", "--tile-format", "png", "--tile-format", "webp"}, "--tile-format", "png", "webp"},
        {{"--memory", "1G", "--memory", "2G"}, "--memory", "1G", "2G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Option);
        const TempDir dir;
        CopySample("533945.mem", dir / "a.mem");
        std::vector<std::string> args = c.Args;
        args.push_back("a.mem");
        const auto run = RunProgram("korvale-convert", args, dir.Path());
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err, "korvale-convert: option '" + c.Option + "' is given twice ('" + c.First + "', then '" +
                               c.Second + "'); it takes one value\nTry 'korvale-convert --help'.\n");
        EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"a.mem"});
    }
}

// A mosaic named as an input's CSV replaced that CSV, silently; an output
// of all inputs that is one of them was refused only once the others were
// written.
TEST(ConvertRun, TwoOutputsOfOnePlaceAreRefusedBeforeAnythingIsWrittenNamingBoth)
{
    struct Case {
        const char* Label;
        std::vector<std::string> Args;
        std::string Line;
    };
    const Case cases[] = {
        {"the mosaic on an input's CSV",
         {"--csv", "--merge", "o/a.csv", "--output-dir", "o", "a.mem", "b.mem"},
         "o/a.csv: the CSV of a.mem and the mosaic (--merge o/a.csv) would both be written there"},
        {"names that differ in case, neither there yet",
         {"--csv", "--merge", "o/A.CSV", "--output-dir", "o", "a.mem"},
         "o/a.csv: the CSV of a.mem and the mosaic (--merge o/A.CSV) would both be written there"},
        {"another spelling of the directory",
         {"--txt", "--merge", "o/x/../a.txt", "--output-dir", "o", "a.mem"},
         "o/a.txt: the listing of a.mem and the mosaic (--merge o/x/../a.txt) would both be written there"},
        {"a linked directory",
         {"--txt", "--merge", "l/a.txt", "--output-dir", "d", "a.mem"},
         "d/a.txt: the listing of a.mem and the mosaic (--merge l/a.txt) would both be written there"},
        {"the mosaic on an input",
         {"--merge", "b.mem", "a.mem", "b.mem"},
         "b.mem: the mosaic (--merge b.mem) would replace an input of this run"},
        {"the tile set on the mosaic",
         {"--merge", "t.mbtiles", "--tiles", "./t.mbtiles", "a.mem"},
         "./t.mbtiles: the mosaic (--merge t.mbtiles) and the tile set (--tiles ./t.mbtiles) would both be written "
         "there"},
        {"an output inside the tile folder",
         {"--csv", "--output-dir", "t/sub", "--tiles", "t", "a.mem"},
         "t/sub/a.csv: the CSV of a.mem would be written inside the tile folder (--tiles t), which holds only its "
         "tiles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const TempDir dir;
        CopySample("533945.mem", dir / "a.mem");
        CopySample("533946.mem", dir / "b.mem");
        fs::create_directory(dir / "d");
#ifndef _WIN32
        fs::create_directory_symlink("d", dir / "l");
#else
        if (std::string(c.Label).find("linked") != std::string::npos) continue;
#endif
        const std::set<std::string> before = NamesIn(dir.Path());
        const auto run = RunProgram("korvale-convert", c.Args, dir.Path());
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err, "korvale-convert: " + c.Line + "; nothing was written\n");
        EXPECT_EQ(NamesIn(dir.Path()), before);
        EXPECT_TRUE(NamesIn(dir / "d").empty());
    }
}

// Where a file is there, the file system says whether another case of its
// name is the same file: on one that folds case the mosaic would replace the
// CSV; on one that does not, both are written.
TEST(ConvertRun, NamesThatDifferInCaseAreOnePlaceWhereTheFileSystemFoldsCase)
{
    const TempDir dir;
    CopySample("533945.mem", dir / "a.mem");
    fs::create_directory(dir / "o");
    WriteFileBytes(dir / "o" / "a.csv", "old");
    const bool folds = fs::exists(dir / "O" / "A.CSV");
    const auto run = RunProgram("korvale-convert", {"--csv", "--output-dir", "o", "--merge", "o/A.CSV", "a.mem"}, dir.Path());
    if (folds) {
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(ReadFileBytes(dir / "o" / "a.csv"), "old");
    } else {
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(NamesIn(dir / "o"), (std::set<std::string>{"a.csv", "A.CSV", "korvale-manifest.tsv"}));
        EXPECT_EQ(ReadFileBytes(dir / "o" / "A.CSV").substr(0, 2), "II");  // the mosaic, a TIFF
        EXPECT_NE(ReadFileBytes(dir / "o" / "a.csv"), "old");
    }
}

#ifndef _WIN32

// A tile declaring a large grid took what its grid and exports needed; now
// its need is measured against the budget first: one line, and the other
// inputs convert.
TEST(ConvertRun, AnInputWhoseNeedExceedsTheBudgetGetsOneLineAndTheOthersConvert)
{
    const TempDir dir;
    CopySample("533945.mem", dir / "in" / "a.mem");
    HugeGridTile(dir / "in" / "FG-GML-5339-46-11-DEM1A-20161001.xml", 2048, 0, 0);
    const std::regex line("korvale-convert: in/FG-GML-5339-46-11-DEM1A-20161001\\.xml: needs [0-9]+\\.[0-9] (MiB|GiB) "
                          "of memory at once, more than the memory budget of 256\\.0 MiB \\(--memory or "
                          "KORVALE_MEMORY sets it\\)\n");
    struct Case {
        std::vector<std::string> Args;
        std::vector<std::string> Environment;
    };
    const Case cases[] = {
        {{"--memory", "256M", "--csv", "--output-dir", "o1", "in"}, {}},
        {{"--csv", "--output-dir", "o2", "in"}, {"KORVALE_MEMORY=256M"}},
        // The option wins over the environment.
        {{"--memory=256MiB", "--csv", "--output-dir", "o3", "in"}, {"KORVALE_MEMORY=64G"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[c.Args.size() - 2]);
        const auto run = korvale::test::RunChild("korvale-convert", c.Args, dir.Path(), c.Environment, ThreeGigabytes);
        EXPECT_TRUE(run.Exited);
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(std::regex_match(run.Err, line)) << run.Err;
        EXPECT_EQ(NamesIn(dir / c.Args[c.Args.size() - 2]), (std::set<std::string>{"a.csv", "korvale-manifest.tsv"}));
    }
    const auto wrong = RunProgram("korvale-convert", {"--csv", "in"}, dir.Path(), {"KORVALE_MEMORY=lots"});
    EXPECT_EQ(wrong.Status, 2);
    EXPECT_EQ(SplitLines(wrong.Err).front(),
              "korvale-convert: KORVALE_MEMORY='lots' is no memory size (such as 512M or 2G)");
}

// Fifteen 2 KB tiles side by side, each declaring the largest grid the
// reader takes: the mosaic loaded them all at once, and under a 3 GB address
// space it failed with "out of memory" at the fifth tile with one job, at
// the first with fifteen. Now each is one line, the same for any number of
// jobs, and nothing is written.
TEST(ConvertRun, AMosaicOfHugeGridTilesSaysTheSameForAnyJobsUnderAnAddressSpaceLimit)
{
    const TempDir dir;
    for (int i = 0; i < 15; ++i)
        HugeGridTile(dir / "in" / ("FG-GML-5339-46-" + std::to_string(10 + i) + "-DEM1A-20161001.xml"), 11585, i, 0);
    std::vector<korvale::test::ChildEnd> runs;
    for (const char* jobs : {"1", "15"})
        runs.push_back(korvale::test::RunChild("korvale-convert", {"--merge", "m.tif", "--jobs", jobs, "in"}, dir.Path(),
                                               ThreeGigabytesBudget, ThreeGigabytes));
    for (const auto& run : runs) {
        EXPECT_TRUE(run.Exited) << "signal " << run.Signal;
        EXPECT_EQ(run.Status, 1);
        const auto lines = SplitLines(run.Err);
        ASSERT_EQ(lines.size(), 15u) << run.Err;
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(lines[static_cast<std::size_t>(i)].rfind("korvale-convert: in/FG-GML-5339-46-" +
                                                                   std::to_string(10 + i) + "-DEM1A-20161001.xml: ",
                                                               0),
                      0u);
    }
    EXPECT_EQ(runs[0].Err, runs[1].Err);
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"in"});
}

// Sheets side by side that the mosaic's rows need all at once: rows that
// need more than the budget, even loading one sheet at a time, are one
// line, the same for any number of jobs.
TEST(ConvertRun, MosaicRowsThatNeedMoreThanTheBudgetAtOnceAreOneLine)
{
    const TempDir dir;
    for (int i = 0; i < 15; ++i)
        HugeGridTile(dir / "in" / ("FG-GML-5339-46-" + std::to_string(10 + i) + "-DEM1A-20161001.xml"), 2048, i, 0);
    std::vector<korvale::test::ChildEnd> runs;
    for (const char* jobs : {"1", "15"})
        runs.push_back(korvale::test::RunChild("korvale-convert", {"--merge", "m.tif", "--memory", "128M", "--jobs", jobs, "in"},
                                               dir.Path(), {}, ThreeGigabytes));
    for (const auto& run : runs) {
        EXPECT_TRUE(run.Exited) << "signal " << run.Signal;
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(std::regex_match(run.Err, std::regex("korvale-convert: m\\.tif: rows 1 to 256 of the mosaic need "
                                                         "[0-9.]+ MiB of memory at once \\(15 sheets held\\), more than "
                                                         "the memory budget of 128\\.0 MiB \\(--memory or "
                                                         "KORVALE_MEMORY sets it\\)\n")))
            << run.Err;
    }
    EXPECT_EQ(runs[0].Err, runs[1].Err);
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"in"});
}

// Tiles that follow each other southward are held one at a time, so a
// budget smaller than all of them at once makes the same mosaic for any
// number of jobs.
TEST(ConvertRun, AMosaicWhoseRowsFitTheBudgetIsWrittenAndTheSameForAnyJobs)
{
    const TempDir dir;
    for (int i = 0; i < 6; ++i)
        HugeGridTile(dir / "in" / ("FG-GML-5339-46-" + std::to_string(10 + i) + "-DEM1A-20161001.xml"), 2048, 0, i);
    for (const char* jobs : {"1", "6"}) {
        SCOPED_TRACE(jobs);
        const auto run = korvale::test::RunChild(
            "korvale-convert", {"--merge", std::string("m") + jobs + ".tif", "--memory", "64M", "--jobs", jobs, "in"},
            dir.Path(), {}, ThreeGigabytes);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
    }
    EXPECT_TRUE(ReadFileBytes(dir / "m1.tif") == ReadFileBytes(dir / "m6.tif"));
}

// Killed part way, a GeoTIFF, COG or mosaic left its scratch files (".korvale-*.tmp" and GDAL's
// "*.tmp.ovr.tmp") behind. The test holds the run where those files exist
// and the run goes on only once the signal asked it to stop: it then reaches
// its next stop check, removes them, writes nothing more and ends by the
// signal, after one line.
TEST(ConvertRun, ASignalLeavesNoFileAndEndsTheRunByItAtTheNextStopCheck)
{
    struct Case {
        const char* Label;
        std::vector<std::string> Args;
        const char* Place;
        int Signal;
    };
    const Case cases[] = {
        {"SIGINT while a mosaic COG is warped", {"--merge", "o/m.tif", "--cog", "--crs", "EPSG:6668", "sheets"},
         "gdal-progress", SIGINT},
        {"SIGTERM while the COG of a 10 m tile makes its overviews", {"--cog", "--output-dir", "o", "--jobs", "1", "tiles"},
         "tile-strip", SIGTERM},
        {"SIGINT between the strips of a mosaic", {"--merge", "o/m.tif", "sheets"}, "mosaic-strip", SIGINT},
        {"SIGTERM before a listing is converted", {"--output-dir", "o", "--jobs", "1", "sheets"}, "input", SIGTERM},
    };
    const TempDir inputs;
    for (const char* sheet : {"533925.mem", "533935.mem", "533936.mem", "533945.mem", "533946.mem"})
        CopySample(sheet, inputs / "sheets" / sheet);
    fs::create_directory(inputs / "tiles");
    for (const char* code : {"533946", "533947"}) {
        const auto made = RunProgram("demgen", {"tile", "--product", "DEM10B", "--code", code, "-o", "tiles"}, inputs.Path());
        ASSERT_EQ(made.Status, 0) << made.Err;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const TempDir dir;
        fs::create_directory_symlink(inputs / "sheets", dir / "sheets");
        fs::create_directory_symlink(inputs / "tiles", dir / "tiles");
        fs::create_directory(dir / "o");
        korvale::test::ChildProcess run("korvale-convert", c.Args, dir.Path(),
                                        {std::string("KORVALE_TEST_HOLD=") + c.Place});
        ASSERT_EQ(run.ReadLine(), std::string("held: ") + c.Place);
        run.Signal(c.Signal);
        const auto end = run.Wait();
        EXPECT_FALSE(end.Exited);
        EXPECT_EQ(end.Signal, c.Signal);
        EXPECT_EQ(end.Err, "korvale-convert: stopped by " + std::string(c.Signal == SIGINT ? "SIGINT" : "SIGTERM") +
                               "; every output not complete was left unwritten\n");
        EXPECT_EQ(NamesIn(dir / "o"), std::set<std::string>{});
    }
}

// SIGKILL cannot be handled: what it leaves are scratch files under names
// that say whose they are (a mosaic's spools, GDAL's files), and nothing of
// a file the module writes alone, which has no name until it is complete.
TEST(ConvertRun, SigkillLeavesOnlyHiddenScratchNames)
{
    const TempDir dir;
    const auto made = RunProgram("demgen", {"tile", "--product", "DEM10B", "--code", "533946", "-o", "."}, dir.Path());
    ASSERT_EQ(made.Status, 0) << made.Err;
    for (const char* sheet : {"533935.mem", "533936.mem", "533945.mem", "533946.mem"}) CopySample(sheet, dir / sheet);
    struct Run {
        std::vector<std::string> Args;
        const char* Place;
        bool LeavesScratch;  // the module's own writer's file has no name until it is complete
    };
    const Run runs[] = {
        {{"--cog", "--output-dir", "o", "FG-GML-5339-46-DEM10B-20161001.xml"}, "tile-strip", false},
        {{"--merge", "o/m.tif", "--cog", "533935.mem", "533936.mem", "533945.mem", "533946.mem"}, "tile-strip", true},
        {{"--merge", "o/m.tif", "--cog", "--crs", "EPSG:6668", "533935.mem", "533936.mem", "533945.mem", "533946.mem"},
         "gdal-progress", true},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.Args.back() + " " + r.Place);
        fs::remove_all(dir / "o");
        fs::create_directory(dir / "o");
        korvale::test::ChildProcess run("korvale-convert", r.Args, dir.Path(),
                                        {std::string("KORVALE_TEST_HOLD=") + r.Place});
        ASSERT_EQ(run.ReadLine(), std::string("held: ") + r.Place);
        run.Signal(SIGKILL);
        EXPECT_EQ(run.Wait().Signal, SIGKILL);
        const std::set<std::string> left = NamesIn(dir / "o");
        EXPECT_EQ(left.empty(), !r.LeavesScratch);
        for (const std::string& name : left) EXPECT_EQ(name.rfind(".korvale-", 0), 0u) << name;
    }
}

#endif

}  // namespace
