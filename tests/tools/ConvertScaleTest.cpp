// The converter on a whole country's worth of files, in small: the newest
// survey of each cell (--latest), shards of a run joined into what one run
// writes (run side by side by GNU parallel), a run stopped part way and
// started again, the manifest that lets a re-run skip what is up to date,
// and the JSON progress lines read back by python3's json module.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using korvale::test::BinDir;
using korvale::test::NamesIn;
using korvale::test::ReadFileBytes;
using korvale::test::RunPeer;
using korvale::test::RunProgram;
using korvale::test::SourceDir;
using korvale::test::SplitLines;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

void Demgen(const std::vector<std::string>& args, const fs::path& dir)
{
    const auto made = RunProgram("demgen", args, dir);
    ASSERT_EQ(made.Status, 0) << made.Err;
}

// Every file below dir (relative path -> bytes).
std::map<std::string, std::string> TreeOf(const fs::path& dir)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) tree[fs::relative(entry.path(), dir).generic_string()] = ReadFileBytes(entry.path());
    return tree;
}

// A region's download over the years: zips of one second-level mesh from
// two years (the same name, in two folders), a tile resurveyed loose beside
// them, two files of one code and date, and a file whose name has no date
// (its metadata has one).
void Resurveys(const fs::path& in)
{
    fs::create_directories(in / "a");
    fs::create_directories(in / "b");
    fs::create_directories(in / "c");
    fs::create_directories(in / "d");
    Demgen({"zip", "--product", "DEM5A", "--code", "533936", "--tiles", "00,01", "--date", "20161001", "-o", "a"}, in);
    Demgen({"zip", "--product", "DEM5A", "--code", "533936", "--tiles", "01,02", "--date", "20200401", "--seed", "2", "-o", "b"},
           in);
    Demgen({"tile", "--product", "DEM5A", "--code", "53393600", "--date", "20180101", "--seed", "3", "-o", "."}, in);
    Demgen({"tile", "--product", "DEM5A", "--code", "53393602", "--date", "20200401", "--seed", "4", "-o", "c"}, in);
    Demgen({"tile", "--product", "DEM5B", "--code", "53393600", "--date", "20100101", "-o", "."}, in);
    Demgen({"tile", "--product", "DEM5A", "--code", "53393603", "--date", "20170101", "-o", "."}, in);
    Demgen({"tile", "--product", "DEM5A", "--code", "53393603", "--date", "20190101", "--seed", "5", "-o", "d"}, in);
    fs::rename(in / "d" / "FG-GML-5339-36-03-DEM5A-20190101.xml", in / "d" / "FG-GML-5339-36-03-DEM5A.xml");
}

// The lists of --latest against lists worked out by hand.
TEST(ConvertScale, LatestConvertsTheNewestSurveyOfEachCellAndListsTheRest)
{
    const TempDir dir;
    Resurveys(dir / "in");
    const std::string latest =
        // 00: the loose 2018 tile over the 2016 one in the old zip; 5B is a product of its own.
        "in/FG-GML-5339-36-00-DEM5A-20180101.xml\n"
        "in/FG-GML-5339-36-00-DEM5B-20100101.xml\n"
        // 01: the 2020 zip over the 2016 one.
        "in/b/FG-GML-5339-36-DEM5A.zip/FG-GML-5339-36-01-DEM5A-20200401.xml\n"
        // 02: one date twice, the later path wins.
        "in/c/FG-GML-5339-36-02-DEM5A-20200401.xml\n"
        // 03: the metadata's 2019 over the name's 2017.
        "in/d/FG-GML-5339-36-03-DEM5A.xml\n";
    const std::string superseded =
        "in/FG-GML-5339-36-03-DEM5A-20170101.xml\n"
        "in/a/FG-GML-5339-36-DEM5A.zip/FG-GML-5339-36-00-DEM5A-20161001.xml\n"
        "in/a/FG-GML-5339-36-DEM5A.zip/FG-GML-5339-36-01-DEM5A-20161001.xml\n"
        "in/b/FG-GML-5339-36-DEM5A.zip/FG-GML-5339-36-02-DEM5A-20200401.xml\n";
    // The same lists whatever the order of the PATHs.
    const std::vector<std::vector<std::string>> orders = {
        {"in"}, {"in/d", "in/c", "in/b", "in/a", "in/FG-GML-5339-36-03-DEM5A-20170101.xml",
                 "in/FG-GML-5339-36-00-DEM5B-20100101.xml", "in/FG-GML-5339-36-00-DEM5A-20180101.xml"}};
    for (std::size_t n = 0; n < orders.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string out = std::string("o").append(std::to_string(n));
        std::vector<std::string> args = {"--latest", "--txt", "--output-dir", out};
        args.insert(args.end(), orders[n].begin(), orders[n].end());
        const auto run = RunProgram("korvale-convert", args, dir.Path());
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(ReadFileBytes(dir / out / "latest.txt"), latest);
        EXPECT_EQ(ReadFileBytes(dir / out / "superseded.txt"), superseded);
        EXPECT_EQ(NamesIn(dir / out), (std::set<std::string>{
                                          "fg-gml-5339-36-00-dem5a-20180101.txt", "fg-gml-5339-36-00-dem5b-20100101.txt",
                                          "fg-gml-5339-36-01-dem5a-20200401.txt", "fg-gml-5339-36-02-dem5a-20200401.txt",
                                          "fg-gml-5339-36-03-dem5a.txt", "korvale-manifest.tsv", "latest.txt",
                                          "superseded.txt"}));
    }
    // The winner of a tie is the later path's file, not the one given last.
    const auto tie = RunProgram("korvale-convert", {"--latest", "--txt", "--output-dir", "t", "in/c", "in/b"}, dir.Path());
    ASSERT_EQ(tie.Status, 0) << tie.Err;
    const auto alone = RunProgram("korvale-convert", {"--txt", "--output-dir", "c", "in/c"}, dir.Path());
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    EXPECT_EQ(ReadFileBytes(dir / "t" / "fg-gml-5339-36-02-dem5a-20200401.txt"),
              ReadFileBytes(dir / "c" / "fg-gml-5339-36-02-dem5a-20200401.txt"));
    // A list's name taken by an input's output is refused before anything is written.
    WriteFileBytes(dir / "latest.mem", ReadFileBytes(SourceDir() / "samples" / "533945.mem"));
    const auto clash = RunProgram("korvale-convert", {"--latest", "--txt", "--output-dir", "x", "latest.mem"}, dir.Path());
    EXPECT_EQ(clash.Status, 2);
    EXPECT_EQ(clash.Err, "korvale-convert: x/latest.txt: the listing of latest.mem and the list latest.txt of --latest would "
                         "both be written there; nothing was written\n");
}

// A directory of inputs large enough to cut in parts: the sample sheets
// and the zip's tiles, zips of 10 m and 5 m tiles, a broken file.
void Region(const fs::path& in)
{
    fs::create_directories(in);
    for (const char* sheet : {"533925.mem", "533935.mem", "533936.mem", "533945.mem", "533946.mem"})
        fs::copy_file(SourceDir() / "samples" / sheet, in / sheet);
    fs::copy_file(SourceDir() / "samples" / "FG-GML-5339-36-DEM5A.zip", in / "FG-GML-5339-36-DEM5A.zip");
    Demgen({"zip", "--product", "DEM5A", "--code", "533946", "--tiles", "00,01,10,11,12", "-o", "."}, in);
    Demgen({"tile", "--product", "DEM10B", "--code", "533937", "-o", "."}, in);
    WriteFileBytes(in / "broken.mem", "not a sheet");
}

// Shards run side by side by GNU parallel, joined, against one run: for
// 1, 2, 3 and 7 parts, PATHs in two orders and several --jobs, the joined
// directory is the unsharded run's, byte for byte, manifest included.
TEST(ConvertScale, ShardsJoinedAreOneRunByteForByte)
{
    const TempDir dir;
    Region(dir / "in");
    const std::string convert = (BinDir() / "korvale-convert").string();
    const auto one = RunProgram("korvale-convert", {"--txt", "--csv", "--tif", "--output-dir", "one", "in"}, dir.Path());
    EXPECT_EQ(one.Status, 1) << one.Err;  // the broken sheet
    const std::map<std::string, std::string> whole = TreeOf(dir / "one");
    ASSERT_GT(whole.size(), 30u);
    struct Case {
        int Parts;
        const char* Jobs;
        std::vector<std::string> Paths;
    };
    const std::vector<std::string> backwards = {"in/FG-GML-5339-46-DEM5A.zip", "in/FG-GML-5339-37-DEM10B-20161001.xml",
                                                "in/533946.mem", "in/533945.mem", "in/broken.mem", "in/533936.mem",
                                                "in/533935.mem", "in/533925.mem", "in/FG-GML-5339-36-DEM5A.zip"};
    const Case cases[] = {{1, "2", {"in"}}, {2, "1", {"in"}}, {3, "4", backwards}, {7, "3", {"in"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Parts);
        const std::string parts = "parts" + std::to_string(c.Parts);
        std::vector<std::string> args = {"--halt", "never", "--jobs", "4", convert, "--shard", "{}/" + std::to_string(c.Parts),
                                         "--jobs", c.Jobs, "--txt", "--csv", "--tif", "--output-dir", parts + "/{}"};
        args.insert(args.end(), c.Paths.begin(), c.Paths.end());
        args.push_back(":::");
        for (int k = 1; k <= c.Parts; ++k) args.push_back(std::to_string(k));
        const auto shards = RunPeer("parallel", args, dir.Path());
        EXPECT_EQ(shards.Status, 1) << shards.Err;  // one shard met the broken sheet
        std::vector<std::string> join = {"--join", "joined" + std::to_string(c.Parts)};
        for (int k = 1; k <= c.Parts; ++k) join.push_back(parts + "/" + std::to_string(k));
        const auto joined = RunProgram("korvale-convert", join, dir.Path());
        ASSERT_EQ(joined.Status, 0) << joined.Err;
        EXPECT_TRUE(TreeOf(dir / ("joined" + std::to_string(c.Parts))) == whole);
        // The parts are disjoint: no file in two of them.
        std::size_t files = 0;
        for (int k = 1; k <= c.Parts; ++k) {
            const auto names = NamesIn(dir / parts / std::to_string(k));
            files += names.size() - names.count("korvale-manifest.tsv");
        }
        EXPECT_EQ(files, whole.size() - 1);
    }
    // Two parts that hold one output are no parts of one run.
    const auto twice = RunProgram("korvale-convert", {"--join", "j", "one", "parts2/1"}, dir.Path());
    EXPECT_EQ(twice.Status, 2);
    EXPECT_NE(twice.Err.find("; the parts of one run hold each output once"), std::string::npos) << twice.Err;
    EXPECT_FALSE(fs::exists(dir / "j"));
}

// A mosaic's shards run side by side by GNU parallel, each a band of its rows
// of tiles, joined (parts in reverse order) into the unsharded run's file,
// byte for byte: two 5 m zips side by side (4,500 x 1,500 cells, 3 rows of
// COG tiles, 6 of GeoTIFF tiles), COG and GeoTIFF, each codec, parts of
// several --jobs, more parts than rows of tiles (some empty).
TEST(ConvertScale, MosaicShardsJoinedAreOneRunByteForByte)
{
    const TempDir dir;
    fs::create_directories(dir / "in");
    for (const char* code : {"533945", "533946"})
        Demgen({"zip", "--product", "DEM5A", "--code", code, "--sea", "0.1", "--seed", "5", "-o", "."}, dir / "in");
    const std::string convert = (BinDir() / "korvale-convert").string();
    struct Case {
        const char* What;
        std::vector<std::string> Options;
        int Parts;
        const char* Jobs;
    };
    const Case cases[] = {
        {"COG, 2 parts", {"--cog"}, 2, "1"},
        {"COG, LERC, 3 parts", {"--cog", "--codec", "lerc"}, 3, "4"},
        {"COG, 4 parts (1 empty)", {"--cog"}, 4, "2"},
        {"GeoTIFF, ZSTD, 5 parts", {"--codec", "zstd"}, 5, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TempDir run;
        std::vector<std::string> args = {"--merge", "one.tif", "--progress", "none"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.push_back((dir / "in").string());
        const auto one = RunProgram("korvale-convert", args, run.Path());
        ASSERT_EQ(one.Status, 0) << one.Err;
        args = {"--halt", "now,fail=1", "--jobs", "4", convert, "--shard", "{}/" + std::to_string(c.Parts), "--jobs",
                c.Jobs, "--merge", "part{}", "--progress", "none"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.push_back((dir / "in").string());
        args.push_back(":::");
        for (int k = 1; k <= c.Parts; ++k) args.push_back(std::to_string(k));
        const auto shards = RunPeer("parallel", args, run.Path());
        ASSERT_EQ(shards.Status, 0) << shards.Err;
        std::vector<std::string> join = {"--join", "joined.tif"};
        for (int k = c.Parts; k >= 1; --k) join.push_back("part" + std::to_string(k));
        const auto joined = RunProgram("korvale-convert", join, run.Path());
        ASSERT_EQ(joined.Status, 0) << joined.Err;
        const std::string bytes = ReadFileBytes(run / "one.tif");
        EXPECT_GT(bytes.size(), 100000u);
        EXPECT_TRUE(ReadFileBytes(run / "joined.tif") == bytes);
    }

    // Refused, exit status 2 and nothing written: a part missing; a warped
    // mosaic in parts; per-input outputs beside a mosaic's part.
    const TempDir run;
    const auto first = RunProgram("korvale-convert", {"--shard", "1/2", "--merge", "p1", (dir / "in").string()}, run.Path());
    ASSERT_EQ(first.Status, 0) << first.Err;
    const auto missing = RunProgram("korvale-convert", {"--join", "m.tif", "p1"}, run.Path());
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Err, "korvale-convert: m.tif: part 2 of 2 is not given\n");
    // A part of the other sea is another mosaic's.
    const auto zero = RunProgram("korvale-convert", {"--shard", "2/2", "--merge", "z2", "--sea", "zero",
                                                     (dir / "in").string()}, run.Path());
    ASSERT_EQ(zero.Status, 0) << zero.Err;
    const auto other = RunProgram("korvale-convert", {"--join", "m.tif", "p1", "z2"}, run.Path());
    EXPECT_EQ(other.Status, 2);
    EXPECT_EQ(other.Err, "korvale-convert: z2: a part of another mosaic than p1\n");
    const std::string part = ReadFileBytes(run / "p1");
    const auto onPart = RunProgram("korvale-convert", {"--join", "p1", "p1", "z2"}, run.Path());
    EXPECT_EQ(onPart.Status, 2);
    EXPECT_EQ(onPart.Err, "korvale-convert: p1: is one of the parts; not replaced\n");
    EXPECT_TRUE(ReadFileBytes(run / "p1") == part);
    const auto warped = RunProgram("korvale-convert", {"--shard", "1/2", "--merge", "w", "--crs", "EPSG:6677",
                                                       (dir / "in").string()}, run.Path());
    EXPECT_EQ(warped.Status, 2);
    EXPECT_NE(warped.Err.find("a warped mosaic is made by one run"), std::string::npos) << warped.Err;
    const auto listing = RunProgram("korvale-convert", {"--shard", "1/2", "--merge", "l", "--csv",
                                                        (dir / "in").string()}, run.Path());
    EXPECT_EQ(listing.Status, 2);
    EXPECT_NE(listing.Err.find("per-input outputs go in a sharded run of their own"), std::string::npos) << listing.Err;
    const auto relief = RunProgram("korvale-convert", {"--shard", "1/2", "--merge", "r", "--relief", "hillshade",
                                                       (dir / "in").string()}, run.Path());
    EXPECT_EQ(relief.Status, 2);
    EXPECT_NE(relief.Err.find("a relief map's mosaic is made by one run"), std::string::npos) << relief.Err;
    EXPECT_EQ(NamesIn(run.Path()), (std::set<std::string>{"p1", "z2"}));
}

std::vector<std::string> JsonLinesChecked(const fs::path& dir, const std::string& out)
{
    // python3 reads each line as JSON and checks that the counts add up.
    WriteFileBytes(dir / "check.py", R"(import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
events = [l["event"] for l in lines]
assert events[0] == "start" and events[-1] == "end", events
start, end = lines[0], lines[-1]
inputs = [l for l in lines if l["event"] == "input"]
assert len(inputs) == start["total"] == end["total"], (len(inputs), start, end)
assert [l["done"] for l in inputs] == list(range(1, len(inputs) + 1))
assert all(l["total"] == start["total"] for l in inputs)
assert end["converted"] + end["failed"] + end["up_to_date"] == end["total"]
for status in ("converted", "failed", "up-to-date"):
    assert sum(1 for l in inputs if l["status"] == status) == end[status.replace("-", "_")], status
assert inputs[-1]["percent"] == 100.0 and end["done"] == end["total"]
assert all(isinstance(l["text"], str) and l["text"] for l in lines if l["event"] in ("warning", "error"))
assert end["bytes"] >= inputs[-1]["bytes"] and end["cells"] == inputs[-1]["cells"]
for l in lines:
    print(l["event"], l.get("status", ""), l.get("text", ""))
)");
    WriteFileBytes(dir / "progress.jsonl", out);
    const auto checked = RunPeer("python3", {"check.py", "progress.jsonl"}, dir);
    EXPECT_EQ(checked.Status, 0) << checked.Err << out;
    return SplitLines(checked.Out);
}

// The JSON lines parse, one per input, warning and error, and their counts
// add up; stderr says what it always said.
TEST(ConvertScale, JsonProgressLinesParseAndTheirCountsAddUp)
{
    const TempDir dir;
    Region(dir / "in");
    const auto plain = RunProgram("korvale-convert", {"--csv", "--output-dir", "p", "in"}, dir.Path());
    const auto run = RunProgram("korvale-convert", {"--csv", "--progress", "json", "--output-dir", "o", "in"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, plain.Err);
    EXPECT_EQ(plain.Out, "");
    const std::vector<std::string> events = JsonLinesChecked(dir.Path(), run.Out);
    std::size_t warnings = 0, errors = 0, inputs = 0;
    for (const std::string& e : events) {
        warnings += e.rfind("warning ", 0) == 0;
        errors += e.rfind("error ", 0) == 0;
        inputs += e.rfind("input ", 0) == 0;
    }
    EXPECT_EQ(inputs, 16u);  // 5 sheets and a broken one, 4 + 5 tiles of zips, one 10 m tile: sheets and tiles, not files
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(warnings, 1u);  // the coastal sheet's rows left out
    // The error's text is the line stderr has, without the program's name.
    const std::string errorLine = SplitLines(plain.Err).back();
    std::string errorEvent = "error  ";
    errorEvent.append(errorLine, std::string_view("korvale-convert: ").size());
    EXPECT_NE(std::find(events.begin(), events.end(), errorEvent), events.end()) << errorLine;
    // Again: every input up to date, and the counts still add up.
    const auto again = RunProgram("korvale-convert", {"--csv", "--progress", "json", "--output-dir", "o", "in"}, dir.Path());
    const std::vector<std::string> second = JsonLinesChecked(dir.Path(), again.Out);
    EXPECT_EQ(std::count(second.begin(), second.end(), "input up-to-date "), 15);
}

// What a re-run makes again: an input changed in content (not one touched
// alone), an output changed or removed, different options; --force all.
TEST(ConvertScale, ARerunMakesAgainOnlyWhatIsNotUpToDate)
{
    const TempDir dir;
    fs::create_directories(dir / "in");
    for (const char* sheet : {"533935.mem", "533936.mem", "533945.mem", "533946.mem"})
        fs::copy_file(SourceDir() / "samples" / sheet, dir / "in" / sheet);
    const auto statuses = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--txt", "--progress", "json", "--jobs", "2", "--output-dir", "o"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("in");
        const auto run = RunProgram("korvale-convert", args, dir.Path());
        EXPECT_EQ(run.Status, 0) << run.Err;
        JsonLinesChecked(dir.Path(), run.Out);
        std::map<std::string, std::string> byPath;  // sheet -> its status
        for (const std::string& line : SplitLines(run.Out)) {
            const auto path = line.find("\"path\":\"in/");
            if (path == std::string::npos) continue;
            const std::string name = line.substr(path + 11, 10);
            const auto st = line.find("\"status\":\"");
            byPath[name] = line.substr(st + 10, line.find('"', st + 10) - st - 10);
        }
        return byPath;
    };
    using Statuses = std::map<std::string, std::string>;
    const auto all = [](const char* s) {
        return Statuses{{"533935.mem", s}, {"533936.mem", s}, {"533945.mem", s}, {"533946.mem", s}};
    };
    EXPECT_EQ(statuses({}), all("converted"));
    EXPECT_EQ(statuses({}), all("up-to-date"));
    const std::string first = ReadFileBytes(dir / "o" / "korvale-manifest.tsv");
    // Touched alone: the same content, up to date still.
    fs::last_write_time(dir / "in" / "533935.mem", fs::last_write_time(dir / "in" / "533935.mem") + std::chrono::hours(1));
    // Another sheet's bytes under this name: made again.
    fs::copy_file(SourceDir() / "samples" / "533925.mem", dir / "in" / "533936.mem", fs::copy_options::overwrite_existing);
    // An output changed by hand, and one removed: made again.
    WriteFileBytes(dir / "o" / "533945.txt", "edited");
    fs::remove(dir / "o" / "533946.txt");
    EXPECT_EQ(statuses({}), (Statuses{{"533935.mem", "up-to-date"}, {"533936.mem", "converted"},
                                      {"533945.mem", "converted"}, {"533946.mem", "converted"}}));
    EXPECT_EQ(ReadFileBytes(dir / "o" / "533945.txt").substr(0, 6), ReadFileBytes(dir / "o" / "533935.txt").substr(0, 6));
    EXPECT_NE(ReadFileBytes(dir / "o" / "korvale-manifest.tsv"), first);
    EXPECT_EQ(statuses({"--force"}), all("converted"));
    EXPECT_EQ(statuses({}), all("up-to-date"));
    // The manifest records each input with its size, time and SHA-256, as sha256sum reads it.
    const auto sum = RunPeer("sha256sum", {"in/533936.mem"}, dir.Path());
    const std::string manifest = ReadFileBytes(dir / "o" / "korvale-manifest.tsv");
    const std::string inputLine = std::string("\t").append(sum.Out, 0, 64).append("\tin/533936.mem\n");
    EXPECT_NE(manifest.find(inputLine), std::string::npos) << manifest;
    const auto outSum = RunPeer("sha256sum", {"o/533936.txt"}, dir.Path());
    EXPECT_NE(manifest.find("output\t" + outSum.Out.substr(0, 64) + "\t"), std::string::npos) << manifest;
}

#ifndef _WIN32

// SIGINT once an input's outputs are written (the run held there), then the
// same command again: the result is the uninterrupted run's, byte for byte.
TEST(ConvertScale, ARunStoppedPartWayAndStartedAgainEndsAsOneRun)
{
    const TempDir dir;
    Region(dir / "in");
    fs::remove(dir / "in" / "broken.mem");
    const std::vector<std::string> args = {"--txt", "--csv", "--tif", "--jobs", "1", "--output-dir", "o", "in"};
    const auto one = RunProgram("korvale-convert", {"--txt", "--csv", "--tif", "--output-dir", "one", "in"}, dir.Path());
    ASSERT_EQ(one.Status, 0) << one.Err;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove_all(dir / "o");
        korvale::test::ChildProcess run("korvale-convert", args, dir.Path(), {"KORVALE_TEST_HOLD=input-written"});
        std::optional<std::string> held;
        while ((held = run.ReadLine()) && *held != "held: input-written") {
        }
        ASSERT_TRUE(held);
        run.Signal(signal);
        const auto end = run.Wait();
        EXPECT_EQ(end.Signal, signal);
        const auto partial = TreeOf(dir / "o");
        EXPECT_LT(partial.size(), TreeOf(dir / "one").size());
        EXPECT_EQ(partial.count("533925.txt"), 1u);  // the first input's, complete
        const auto resumed = RunProgram("korvale-convert", {"--progress", "json", "--txt", "--csv", "--tif", "--output-dir", "o", "in"},
                                        dir.Path());
        EXPECT_EQ(resumed.Status, 0) << resumed.Err;
        EXPECT_NE(resumed.Out.find("\"status\":\"up-to-date\""), std::string::npos);
        EXPECT_TRUE(TreeOf(dir / "o") == TreeOf(dir / "one"));
    }
}

#endif

}  // namespace
