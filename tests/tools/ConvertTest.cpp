#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "block/Export.h"
#include "geo/GeoConv.h"
#include "mesh/MeshLoader.h"
#include "support/OrdinaryFileAccess.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using korvale::test::NamesIn;
using korvale::test::ReadFileBytes;
using korvale::test::RunProgram;
using korvale::test::SplitLines;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

// A valid 3-row sheet made by the real generator.
std::string GoodSheet()
{
    static const std::string bytes = [] {
        const TempDir dir;
        const auto run = RunProgram("memgen", {"--code", "533946", "--rows", "3", "--seed", "7", "-o", "g.mem"},
                                    dir.Path());
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ReadFileBytes(dir / "g.mem");
    }();
    return bytes;
}

void Put(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
}

// The two exports as the viewer makes them for a tab loaded from path.
std::pair<std::string, std::string> ViewerExports(const fs::path& path)
{
    using namespace korvale::block;
    using namespace korvale::mesh;
    auto store = std::make_unique<MeshStore>();
    MeshLoad load(*store, 0, path.string());
    load.Start();
    while (load.ConvertNextRow()) {
    }
    const BlockView block = ViewOfSlot(*store, 0);
    return {TextExportBytes(load.InfoLines(), block), CsvExportBytes(block)};
}

TEST(Convert, TreeOfGoodAndBadFiles)
{
    const TempDir dir;
    const std::string good = GoodSheet();
    Put(dir / "in" / "A.MEM", good);
    Put(dir / "in" / "sub" / "deeper" / "x.mem.bak", good);
    Put(dir / "in" / ".hidden" / ".h.mem", good);
    Put(dir / "in" / "old.mem" / "b.mem", good);  // a directory named like a mesh file is searched
    Put(dir / "in" / "notes.txt", good);
    Put(dir / "in" / "x.me", good);

    std::string zeroRows = good;
    zeroRows.replace(142, 3, "  0");
    Put(dir / "in" / "bad" / "zero.mem", zeroRows);
    Put(dir / "in" / "bad" / "short.mem", good.substr(0, 2 * 1011));  // header and 1 of 3 data lines
    Put(dir / "in" / "bad" / "empty.mem", "");
#ifndef _WIN32
    // Root reads a file of mode 000 all the same: the converter runs held
    // to the permission bits, or this case would never run under CI.
    Put(dir / "in" / "bad" / "locked.mem", good);
    fs::permissions(dir / "in" / "bad" / "locked.mem", fs::perms::none);
    fs::create_directory_symlink("..", dir / "in" / "sub" / "up");      // a loop, never followed
    fs::create_directory_symlink("..", dir / "in" / "sub" / "up.mem");  // nor taken as a file
    fs::create_symlink("nowhere.mem", dir / "in" / "bad" / "dangling.mem");
    ASSERT_EQ(mkfifo((dir / "in" / "bad" / "pipe.mem").c_str(), 0600), 0);
#endif

    const auto run = [&] {
        const korvale::test::OrdinaryFileAccess ordinary;
        return RunProgram("korvale-convert", {"--output-dir", "out", "in"}, dir.Path());
    }();
    EXPECT_EQ(run.Status, 1);

    const std::set<std::string> expected = {"a.txt", "a.csv", "x.mem.txt", "x.mem.csv", ".h.txt",
                                            ".h.csv", "b.txt", "b.csv", "korvale-manifest.tsv"};
    EXPECT_EQ(NamesIn(dir / "out"), expected);
    const auto [text, csv] = ViewerExports(dir / "in" / "A.MEM");
    for (const char* name : {"a", "x.mem", ".h", "b"}) {
        EXPECT_TRUE(ReadFileBytes(dir / "out" / (std::string(name) + ".txt")) == text) << name;
        EXPECT_TRUE(ReadFileBytes(dir / "out" / (std::string(name) + ".csv")) == csv) << name;
    }

    // One line per bad file, in the order the search meets them (names sorted).
    std::vector<std::string> badFiles;
#ifndef _WIN32
    badFiles.push_back("in/bad/dangling.mem");
#endif
    badFiles.push_back("in/bad/empty.mem");
#ifndef _WIN32
    badFiles.push_back("in/bad/locked.mem");
    badFiles.push_back("in/bad/pipe.mem");
#endif
    badFiles.push_back("in/bad/short.mem");
    badFiles.push_back("in/bad/zero.mem");
    const auto lines = SplitLines(run.Err);
    ASSERT_EQ(lines.size(), badFiles.size()) << run.Err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string prefix = "korvale-convert: " + badFiles[i] + ": ";
        EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
        EXPECT_GT(lines[i].size(), prefix.size()) << "no reason given: " << lines[i];
    }
    EXPECT_NE(run.Err.find("short.mem: line 3"), std::string::npos) << "the missing line is named";
#ifndef _WIN32
    fs::permissions(dir / "in" / "bad" / "locked.mem", fs::perms::owner_all);
#endif
}

TEST(Convert, FlagsChooseTheOutputs)
{
    struct Case {
        std::vector<std::string> Flags;
        std::set<std::string> Outputs;
    };
    const Case cases[] = {
        {{}, {"s.txt", "s.csv", "korvale-manifest.tsv"}},
        {{"--txt"}, {"s.txt", "korvale-manifest.tsv"}},
        {{"--csv"}, {"s.csv", "korvale-manifest.tsv"}},
        {{"--csv", "--txt"}, {"s.txt", "s.csv", "korvale-manifest.tsv"}},
        {{"--output-dir=out", "--txt"}, {"s.txt", "korvale-manifest.tsv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Flags));
        const TempDir dir;
        Put(dir / "S.Mem", GoodSheet());
        std::vector<std::string> args = c.Flags;
        if (c.Flags.empty() || c.Flags[0].rfind("--output-dir", 0) != 0) args.insert(args.end(), {"--output-dir", "out"});
        args.push_back("S.Mem");
        const auto run = RunProgram("korvale-convert", args, dir.Path());
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(NamesIn(dir / "out"), c.Outputs);
    }
}

// A real coastal sheet (all-sea rows left out, RowCount the records present)
// keeps its listing and CSV, and the run names the records left out.
TEST(Convert, WarnsOfRowsLeftOutAndKeepsTheExports)
{
    const TempDir dir;
    const auto gen = RunProgram("memgen", {"--code", "533944", "--seed", "29", "--sea-north", "2", "--sea-south", "1",
                                           "--omit-sea-rows", "-o", "coast.mem"},
                                dir.Path());
    ASSERT_EQ(gen.Status, 0) << gen.Err;
    Put(dir / "whole.mem", GoodSheet());
    const auto run = RunProgram("korvale-convert", {"--output-dir", "out", "coast.mem", "whole.mem"}, dir.Path());
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "korvale-convert: warning: coast.mem: the record numbers show rows left out of the sheet's "
                       "200: records 1-2, 200; the listing and the CSV hold the 197 records present\n");
    const auto [text, csv] = ViewerExports(dir / "coast.mem");
    EXPECT_TRUE(ReadFileBytes(dir / "out" / "coast.txt") == text);
    EXPECT_TRUE(ReadFileBytes(dir / "out" / "coast.csv") == csv);
}

TEST(Convert, WritesIntoTheCurrentDirectoryByDefault)
{
    const TempDir dir;
    Put(dir / "in" / "A.MEM", GoodSheet());
    fs::create_directory(dir / "work");
    const auto run = RunProgram("korvale-convert", {"../in/A.MEM"}, dir / "work");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(NamesIn(dir / "work"), (std::set<std::string>{"korvale-manifest.tsv", "a.txt", "a.csv"}));
    EXPECT_EQ(NamesIn(dir / "in"), std::set<std::string>{"A.MEM"});
}

TEST(Convert, MatchesTheCheckedInExportsUnderAnyLocale)
{
    // tests/data/tools/coast.mem: memgen --code 533935 --rows 4 --seed 29 --sea 0.2 --name 東京南西部
    // (sea, coast and hills); coast.txt and coast.csv were made from it and checked by hand.
    const fs::path data = korvale::test::SourceDir() / "tests" / "data" / "tools";
    for (const char* locale : {"LC_ALL=C", "LC_ALL=de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const TempDir dir;
        const auto run = RunProgram("korvale-convert", {"--output-dir", dir.Path().string(), (data / "coast.mem").string()},
                                    dir.Path(), {locale});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(ReadFileBytes(dir / "coast.txt") == ReadFileBytes(data / "coast.txt"));
        EXPECT_TRUE(ReadFileBytes(dir / "coast.csv") == ReadFileBytes(data / "coast.csv"));
    }
}

TEST(Convert, AFailedWriteKeepsTheOtherOutput)
{
    // The text export was removed when the CSV could not be written.
    const TempDir dir;
    Put(dir / "in" / "a.mem", GoodSheet());
    Put(dir / "in" / "b.mem", GoodSheet());
    fs::create_directories(dir / "out" / "a.csv");  // a directory in the way of the CSV
    const auto run = RunProgram("korvale-convert", {"--output-dir", "out", "in"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    const auto lines = SplitLines(run.Err);
    ASSERT_EQ(lines.size(), 1u) << run.Err;
    EXPECT_EQ(lines[0].rfind("korvale-convert: in/a.mem: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("a.csv"), std::string::npos) << lines[0];
    EXPECT_EQ(NamesIn(dir / "out"), (std::set<std::string>{"korvale-manifest.tsv", "a.txt", "a.csv", "b.txt", "b.csv"}));
    EXPECT_TRUE(fs::is_directory(dir / "out" / "a.csv"));
    EXPECT_TRUE(ReadFileBytes(dir / "out" / "a.txt") == ViewerExports(dir / "in" / "a.mem").first);
}

TEST(Convert, NothingThatStoodBeforeIsLost)
{
    // An older NAME.txt was deleted when the CSV of NAME could not be written.
    std::string zeroRows = GoodSheet();
    zeroRows.replace(142, 3, "  0");
    struct Case {
        const char* Label;
        std::vector<std::string> Flags;
        std::string Input;
        bool TextReplaced;  // else the old a.txt stays as it was
    };
    const Case cases[] = {
        {"both outputs, the CSV in the way", {}, GoodSheet(), true},
        {"the CSV alone, in the way", {"--csv"}, GoodSheet(), false},
        {"an input that does not convert", {}, zeroRows, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const TempDir dir;
        Put(dir / "in" / "a.mem", c.Input);
        Put(dir / "out" / "a.txt", "old text\r\n");
        fs::create_directories(dir / "out" / "a.csv");
        std::vector<std::string> args = c.Flags;
        args.insert(args.end(), {"--output-dir", "out", "in/a.mem"});
        const auto run = RunProgram("korvale-convert", args, dir.Path());
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(SplitLines(run.Err).size(), 1u) << run.Err;
        EXPECT_EQ(run.Err.rfind("korvale-convert: in/a.mem: ", 0), 0u) << run.Err;
        std::set<std::string> names = {"a.txt", "a.csv"};
        if (c.TextReplaced) names.insert("korvale-manifest.tsv");  // of the listing written
        EXPECT_EQ(NamesIn(dir / "out"), names);
        EXPECT_TRUE(fs::is_directory(dir / "out" / "a.csv"));
        const std::string text = ReadFileBytes(dir / "out" / "a.txt");
        if (c.TextReplaced)
            EXPECT_TRUE(text == ViewerExports(dir / "in" / "a.mem").first);
        else
            EXPECT_EQ(text, "old text\r\n");
    }

    // An earlier input's export of the same NAME stays when a later input does not convert.
    const TempDir dir;
    Put(dir / "in" / "1" / "a.mem", GoodSheet());
    Put(dir / "in" / "2" / "a.mem", zeroRows);
    fs::create_directories(dir / "out");
    const auto run = RunProgram("korvale-convert", {"--txt", "--output-dir", "out", "in"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(ReadFileBytes(dir / "out" / "a.txt") == ViewerExports(dir / "in" / "1" / "a.mem").first);
}

#ifndef _WIN32
TEST(Convert, SpecialFilesNamedOnTheCommandLineAreRefused)
{
    // A FIFO named on the command line was opened and waited on for ever.
    const TempDir dir;
    Put(dir / "a.mem", GoodSheet());
    ASSERT_EQ(mkfifo((dir / "pipe.mem").c_str(), 0600), 0);
    const korvale::test::FifoRelease release(dir / "pipe.mem");
    const auto run = RunProgram("korvale-convert", {"--txt", "pipe.mem", "/dev/null", "a.mem"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(SplitLines(run.Err), (std::vector<std::string>{"korvale-convert: pipe.mem: not a regular file",
                                                              "korvale-convert: /dev/null: not a regular file"}));
    EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"korvale-manifest.tsv", "a.mem", "pipe.mem", "a.txt"}));
}
#endif

TEST(Convert, EachFileIsConvertedOnce)
{
    // A file named twice, or inside a directory also named, was converted twice
    // and warned about as replacing its own output.
    const TempDir dir;
    Put(dir / "in" / "a.mem", GoodSheet());
    Put(dir / "in" / "東京.MEM", GoodSheet());
    const auto once = RunProgram("korvale-convert", {"--csv", "--output-dir", "out", "in", "in/a.mem", "./in//a.mem",
                                                     "../" + dir.Path().filename().string() + "/in"},
                                 dir.Path());
    EXPECT_EQ(once.Status, 0) << once.Err;
    EXPECT_EQ(once.Err, "");
    EXPECT_EQ(NamesIn(dir / "out"), (std::set<std::string>{"korvale-manifest.tsv", "a.csv", "東京.csv"}));

    // Different files with the same output name still warn.
    Put(dir / "in" / "sub" / "A.MEM", GoodSheet());
    const auto twice = RunProgram("korvale-convert", {"--csv", "--output-dir", "out", "in"}, dir.Path());
    EXPECT_EQ(twice.Status, 0);
    EXPECT_EQ(twice.Err, "korvale-convert: warning: in/sub/A.MEM: its output replaced that of in/a.mem\n");
#ifndef _WIN32
    // A link under another name gives exports of that name too.
    fs::create_symlink("a.mem", dir / "in" / "link.mem");
    const auto linked = RunProgram("korvale-convert", {"--csv", "--output-dir", "linked", "in/a.mem", "in/link.mem"},
                                   dir.Path());
    EXPECT_EQ(linked.Status, 0) << linked.Err;
    EXPECT_EQ(NamesIn(dir / "linked"), (std::set<std::string>{"korvale-manifest.tsv", "a.csv", "link.csv"}));
#endif
}

TEST(Convert, MissingPathsFailAndTheOthersStillConvert)
{
    const TempDir dir;
    Put(dir / "a.mem", GoodSheet());
    const auto run = RunProgram("korvale-convert", {"--txt", "nothing.mem", "a.mem", "nodir"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    const auto lines = SplitLines(run.Err);
    ASSERT_EQ(lines.size(), 2u) << run.Err;
    EXPECT_EQ(lines[0].rfind("korvale-convert: nothing.mem: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("korvale-convert: nodir: ", 0), 0u);
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
}

TEST(Convert, ManyFilesWithoutATerminalPrintNoProgress)
{
    const TempDir dir;
    for (int i = 0; i < 25; ++i) Put(dir / "in" / std::string("s").append(std::to_string(i)).append(".mem"), GoodSheet());
    const auto run = RunProgram("korvale-convert", {"--csv", "--output-dir", "out", "in"}, dir.Path());
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(NamesIn(dir / "out").size(), 26u  /* and the manifest */);
}

TEST(Convert, UsageErrorsExitWithTwo)
{
    const TempDir dir;
    Put(dir / "a.mem", GoodSheet());
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--txt"}, {"--bogus", "a.mem"}, {"a.mem", "--output-dir"}, {"--output-dir=", "a.mem"}, {"-x", "a.mem"},
    };
    for (const auto& args : cases) {
        const auto run = RunProgram("korvale-convert", args, dir.Path());
        EXPECT_EQ(run.Status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.Err.rfind("korvale-convert: ", 0), 0u) << run.Err;
    }
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"a.mem"});

    const auto version = RunProgram("korvale-convert", {"--version"}, dir.Path());
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "korvale-convert 1.0.0\n");
    const auto help = RunProgram("korvale-convert", {"--help"}, dir.Path());
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Usage: korvale-convert [--txt] [--csv] [--tif] [--cog] [--merge FILE] [--crs CRS]\n", 0), 0u);
}

// An input whose export has its own name (data.csv, b.mem.csv or c.mem.txt in
// the output directory) was replaced by its own export, and the run exited 0.
TEST(Convert, NoOutputReplacesAnInputOfTheRun)
{
    struct Case {
        const char* Label;
        std::vector<std::string> Inputs;  // files made from the good sheet
        std::vector<std::string> Args;
        std::vector<std::string> Refused;  // "input|output", in the order of the run
        std::set<std::string> Out;         // the output directory afterwards
    };
    const Case cases[] = {
        {"exports named as their inputs",
         {"d/data.csv", "d/b.mem.csv", "d/c.mem.txt"},
         {"--output-dir", "d", "d", "d/data.csv"},
         {"d/b.mem.csv|d/b.mem.csv", "d/c.mem.txt|d/c.mem.txt", "d/data.csv|d/data.csv"},
         {"data.csv", "b.mem.csv", "c.mem.txt", "b.mem.txt", "c.mem.csv", "data.txt", "korvale-manifest.tsv"}},
        {"an input named later",
         {"in/x.mem", "out/x.txt"},
         {"--txt", "--output-dir", "out", "in/x.mem", "out/x.txt"},
         {"in/x.mem|out/x.txt", "out/x.txt|out/x.txt"},
         {"x.txt"}},
        {"an input reached through a linked directory",
         {"in/e.mem.txt"},
         {"--txt", "--output-dir", "link", "in/e.mem.txt"},
         {"in/e.mem.txt|link/e.mem.txt"},
         {"e.mem.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const TempDir dir;
        for (const std::string& input : c.Inputs) Put(dir / input, GoodSheet());
#ifdef _WIN32
        if (std::string(c.Label).find("link") != std::string::npos) continue;
#else
        fs::create_directory_symlink("in", dir / "link");
#endif
        const auto run = RunProgram("korvale-convert", c.Args, dir.Path());
        EXPECT_EQ(run.Status, 1);
        for (const std::string& input : c.Inputs) EXPECT_TRUE(ReadFileBytes(dir / input) == GoodSheet()) << input;
        const auto lines = SplitLines(run.Err);
        ASSERT_EQ(lines.size(), c.Refused.size()) << run.Err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& refused = c.Refused[i];
            const std::string input = refused.substr(0, refused.find('|'));
            const std::string output = refused.substr(refused.find('|') + 1);
            EXPECT_EQ(lines[i], "korvale-convert: " + input + ": " + output +
                                    ": would overwrite an input of this run; not written");
        }
        const fs::path out = dir / fs::path(c.Refused.front().substr(c.Refused.front().find('|') + 1)).parent_path();
        EXPECT_EQ(NamesIn(out), c.Out);
    }
}

#ifndef _WIN32
// A file that only replaces a link to an input, or a hard link beside it,
// leaves the input's bytes alone: the link is replaced, not the file. A hard
// link is the input itself, though, and is refused.
TEST(Convert, ALinkToAnInputIsNoInput)
{
    const TempDir dir;
    Put(dir / "in" / "a.mem", GoodSheet());
    fs::create_directory(dir / "out");
    fs::create_symlink("../in/a.mem", dir / "out" / "a.txt");
    fs::create_hard_link(dir / "in" / "a.mem", dir / "out" / "a.csv");
    const auto run = RunProgram("korvale-convert", {"--output-dir", "out", "in/a.mem"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "korvale-convert: in/a.mem: out/a.csv: would overwrite an input of this run; not written\n");
    EXPECT_TRUE(ReadFileBytes(dir / "in" / "a.mem") == GoodSheet());
    EXPECT_FALSE(fs::is_symlink(dir / "out" / "a.txt"));
    EXPECT_TRUE(ReadFileBytes(dir / "out" / "a.txt") == ViewerExports(dir / "in" / "a.mem").first);
}

// A file size limit (ulimit -f) killed the converter with SIGXFSZ part way
// through an export and left its temporary file behind.
TEST(Convert, AFileSizeLimitIsAnOrdinaryWriteError)
{
    const TempDir dir;
    fs::create_directory(dir / "in");
    const auto big = RunProgram("memgen", {"--code", "533946", "--rows", "200", "-o", "in/big.mem"}, dir.Path());
    ASSERT_EQ(big.Status, 0) << big.Err;
    Put(dir / "in" / "small.mem", GoodSheet());
    // 128 blocks of 512 bytes (dash) or 1024 (bash): the small exports fit, the big ones not.
    const auto run = RunProgram("korvale-convert", {"--output-dir", "out", "in"}, dir.Path(), {}, "ulimit -f 128");
    EXPECT_EQ(run.Status, 1) << run.Err;
    const auto lines = SplitLines(run.Err);
    ASSERT_EQ(lines.size(), 2u) << run.Err;
    EXPECT_EQ(lines[0], "korvale-convert: in/big.mem: out/big.txt: cannot write the file: File too large");
    EXPECT_EQ(lines[1], "korvale-convert: in/big.mem: out/big.csv: cannot write the file: File too large");
    EXPECT_EQ(NamesIn(dir / "out"), (std::set<std::string>{"korvale-manifest.tsv", "small.txt", "small.csv"}));
}
#endif

// The converter took a directory's files in byte order (upper case first),
// the viewer's catalogue in the order of names with case ignored.
TEST(Convert, TakesFilesInTheCataloguesOrder)
{
    const TempDir dir;
    for (const char* name : {"B.mem", "a.mem", "C.MEM", "b.mem", "_.mem"}) Put(dir / "in" / name, "");
    const auto run = RunProgram("korvale-convert", {"--output-dir", "out", "in"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    std::vector<std::string> files;
    for (const std::string& line : SplitLines(run.Err)) files.push_back(line.substr(0, line.find(": ", 17)));
    // Names are compared upper-cased: '_' (0x5F) comes after every letter.
    EXPECT_EQ(files, (std::vector<std::string>{"korvale-convert: in/a.mem", "korvale-convert: in/B.mem",
                                                "korvale-convert: in/b.mem", "korvale-convert: in/C.MEM",
                                                "korvale-convert: in/_.mem"}));
}

}  // namespace
