#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "geo/GeoConv.h"
#include "mesh/Export.h"
#include "mesh/MeshLoader.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/RunProgram.h"

namespace {

namespace fs = std::filesystem;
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
    using namespace korvale::mesh;
    korvale::geo::InitZoneTable();
    auto store = std::make_unique<MeshStore>();
    MeshLoad load(*store, 0, path.string());
    load.Start();
    while (load.ConvertNextRow()) {
    }
    const BlockView block = ViewOfSlot(*store, 0);
    return {TextExportBytes(load.InfoLines(), block), CsvExportBytes(block)};
}

std::set<std::string> FileNames(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::u8string name = entry.path().filename().u8string();
        names.insert(std::string(name.begin(), name.end()));
    }
    return names;
}

bool RunningAsRoot()
{
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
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
    const bool lockedCase = !RunningAsRoot();  // root reads a file of mode 000 all the same
#ifndef _WIN32
    if (lockedCase) {
        Put(dir / "in" / "bad" / "locked.mem", good);
        fs::permissions(dir / "in" / "bad" / "locked.mem", fs::perms::none);
    }
    fs::create_directory_symlink("..", dir / "in" / "sub" / "up");      // a loop, never followed
    fs::create_directory_symlink("..", dir / "in" / "sub" / "up.mem");  // nor taken as a file
    fs::create_symlink("nowhere.mem", dir / "in" / "bad" / "dangling.mem");
    ASSERT_EQ(mkfifo((dir / "in" / "bad" / "pipe.mem").c_str(), 0600), 0);
#endif

    const auto run = RunProgram("korvale-convert", {"--output-dir", "out", "in"}, dir.Path());
    EXPECT_EQ(run.Status, 1);

    const std::set<std::string> expected = {"a.txt", "a.csv", "x.mem.txt", "x.mem.csv",
                                            ".h.txt", ".h.csv", "b.txt", "b.csv"};
    EXPECT_EQ(FileNames(dir / "out"), expected);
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
    if (lockedCase) badFiles.push_back("in/bad/locked.mem");
#ifndef _WIN32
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
    if (lockedCase) fs::permissions(dir / "in" / "bad" / "locked.mem", fs::perms::owner_all);
#endif
}

TEST(Convert, FlagsChooseTheOutputs)
{
    struct Case {
        std::vector<std::string> Flags;
        std::set<std::string> Outputs;
    };
    const Case cases[] = {
        {{}, {"s.txt", "s.csv"}},
        {{"--txt"}, {"s.txt"}},
        {{"--csv"}, {"s.csv"}},
        {{"--csv", "--txt"}, {"s.txt", "s.csv"}},
        {{"--output-dir=out", "--txt"}, {"s.txt"}},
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
        EXPECT_EQ(FileNames(dir / "out"), c.Outputs);
    }
}

TEST(Convert, WritesIntoTheCurrentDirectoryByDefault)
{
    const TempDir dir;
    Put(dir / "in" / "A.MEM", GoodSheet());
    fs::create_directory(dir / "work");
    const auto run = RunProgram("korvale-convert", {"../in/A.MEM"}, dir / "work");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FileNames(dir / "work"), (std::set<std::string>{"a.txt", "a.csv"}));
    EXPECT_EQ(FileNames(dir / "in"), std::set<std::string>{"A.MEM"});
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
    EXPECT_EQ(FileNames(dir / "out"), (std::set<std::string>{"a.txt", "a.csv", "b.txt", "b.csv"}));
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
        EXPECT_EQ(FileNames(dir / "out"), (std::set<std::string>{"a.txt", "a.csv"}));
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
    // Should the program open the FIFO after all, a writer that comes and
    // goes at once ends its wait, so the test fails instead of hanging.
    std::atomic<bool> finished{false};
    std::thread release([&] {
        while (!finished) {
            const int fd = ::open((dir / "pipe.mem").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto run = RunProgram("korvale-convert", {"--txt", "pipe.mem", "/dev/null", "a.mem"}, dir.Path());
    finished = true;
    release.join();
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(SplitLines(run.Err), (std::vector<std::string>{"korvale-convert: pipe.mem: not a regular file",
                                                              "korvale-convert: /dev/null: not a regular file"}));
    EXPECT_EQ(FileNames(dir.Path()), (std::set<std::string>{"a.mem", "pipe.mem", "a.txt"}));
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
    EXPECT_EQ(FileNames(dir / "out"), (std::set<std::string>{"a.csv", "東京.csv"}));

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
    EXPECT_EQ(FileNames(dir / "linked"), (std::set<std::string>{"a.csv", "link.csv"}));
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
    EXPECT_EQ(FileNames(dir / "out").size(), 25u);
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
    EXPECT_EQ(FileNames(dir.Path()), std::set<std::string>{"a.mem"});

    const auto version = RunProgram("korvale-convert", {"--version"}, dir.Path());
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "korvale-convert 1.0.0\n");
    const auto help = RunProgram("korvale-convert", {"--help"}, dir.Path());
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Usage: korvale-convert [--txt] [--csv] [--output-dir DIR] PATH...\n", 0), 0u);
}

}  // namespace
