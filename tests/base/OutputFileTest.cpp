// The writer's two forms: AtomicFile, whose file has no name until it is
// complete, and ScratchFile for writers that need a path; the whole or
// nothing of WriteFileAtomically through failures, limits and kills; and
// InputSet, which keeps a run's outputs off its inputs.
#include "base/OutputFile.h"

#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "base/Utf8Path.h"
#include "support/OrdinaryFileAccess.h"
#include "support/TestSupport.h"

namespace korvale::base {
namespace {

namespace fs = std::filesystem;
using korvale::test::NamesIn;
using korvale::test::ReadFileBytes;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return {names.begin(), names.end()};
}

#ifdef __linux__
TEST(AtomicFile, HasNoNameUntilItIsComplete)
{
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "old");
    {
        AtomicFile file(dir / "a.txt");
        file.Write("new ");
        EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"a.txt"});
        file.Write("bytes");
        file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "new bytes");
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"a.txt"});
}
#endif

TEST(AtomicFile, WithoutCommitTheTargetStaysAsItWas)
{
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "old");
    {
        AtomicFile file(dir / "a.txt");
        file.Write("new");
    }
    {
        AtomicFile file(dir / "b.txt");
        file.Write("new");
    }
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "old");
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"a.txt"});
}

TEST(ScratchFile, IsFilledByPathThenCommitted)
{
    TempDir dir;
    WriteFileBytes(dir / "tile.tif", "old");
#ifndef _WIN32
    ASSERT_EQ(::chmod((dir / "tile.tif").c_str(), 0640), 0);
#endif
    {
        ScratchFile temp(dir / "tile.tif");
        const std::string name = Utf8OfPath(temp.Path().filename());
        EXPECT_EQ(temp.Path().parent_path(), dir.Path());
        EXPECT_EQ(name.size(), 21u) << name;
        EXPECT_EQ(name.rfind(".korvale-", 0), 0u) << name;
        EXPECT_EQ(NamesIn(dir.Path()), (std::set<std::string>{"tile.tif", name}));
        WriteFileBytes(temp.Path(), "written by path");  // as GDAL writes
        temp.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir / "tile.tif"), "written by path");
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"tile.tif"});
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat((dir / "tile.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

TEST(ScratchFile, AbandonedItLeavesNothing)
{
    TempDir dir;
    WriteFileBytes(dir / "tile.tif", "old");
    {
        ScratchFile dropped(dir / "tile.tif");
        WriteFileBytes(dropped.Path(), "half");
        // A side file the writer added beside it goes with it.
        WriteFileBytes(dropped.Path().string() + ".ovr.tmp", "overviews");
    }
    ScratchFile abandoned(dir / "tile.tif");
    abandoned.Abandon();
    EXPECT_EQ(ReadFileBytes(dir / "tile.tif"), "old");
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"tile.tif"});
    EXPECT_THROW(ScratchFile(dir / "missing" / "tile.tif"), Error);
}

TEST(InputSet, HoldsTheSameFileUnderAnySpellingButNotALinkInItsPlace)
{
    TempDir dir;
    fs::create_directories(dir / "in" / "sub");
    WriteFileBytes(dir / "in" / "a.mem", "sheet");
    InputSet inputs;
    inputs.Add(dir / "in" / "a.mem");
    EXPECT_TRUE(inputs.Holds(dir / "in" / "a.mem"));
    EXPECT_TRUE(inputs.Holds(dir / "in" / "sub" / ".." / "a.mem"));
    EXPECT_FALSE(inputs.Holds(dir / "in" / "a.txt"));
    EXPECT_FALSE(inputs.Holds(dir / "a.mem"));
#ifndef _WIN32
    fs::create_directory_symlink("in", dir / "linked");
    EXPECT_TRUE(inputs.Holds(dir / "linked" / "a.mem"));
    fs::create_hard_link(dir / "in" / "a.mem", dir / "hard.txt");
    EXPECT_TRUE(inputs.Holds(dir / "hard.txt"));  // the same file
    fs::create_symlink("in/a.mem", dir / "soft.txt");
    EXPECT_FALSE(inputs.Holds(dir / "soft.txt"));  // an output replaces the link, not the file
#endif
    try {
        inputs.Check(dir / "in" / "a.mem");
        ADD_FAILURE() << "an input was let through";
    } catch (const Error& error) {
        EXPECT_EQ(error.Id(), MessageId::OutputIsInput);
        EXPECT_EQ(error.Path(), Utf8OfPath(dir / "in" / "a.mem"));
    }
    EXPECT_NO_THROW(inputs.Check(dir / "in" / "a.txt"));
}

TEST(WriteFileAtomically, CreatesAndReplacesWhole)
{
    TempDir dir;
    const auto target = dir / "a.csv";
    WriteFileAtomically(target, "first version, rather long\r\n");
    EXPECT_EQ(ReadFileBytes(target), "first version, rather long\r\n");
    WriteFileAtomically(target, "second\r\n");
    EXPECT_EQ(ReadFileBytes(target), "second\r\n");
    WriteFileAtomically(target, "");
    EXPECT_EQ(ReadFileBytes(target), "");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.csv"});
}

TEST(WriteFileAtomically, FailsWithoutTouchingAnything)
{
    TempDir dir;
    // The target's directory does not exist.
    EXPECT_THROW(WriteFileAtomically(dir / "missing" / "a.txt", "bytes"), Error);
    EXPECT_TRUE(DirectoryEntries(dir.Path()).empty());

    // A directory stands where the file should go.
    std::filesystem::create_directory(dir / "a.txt");
    WriteFileBytes(dir / "a.txt" / "inside", "kept");
    try {
        WriteFileAtomically(dir / "a.txt", "bytes");
        ADD_FAILURE() << "wrote over a directory";
    } catch (const Error& error) {
        EXPECT_EQ(error.Path(), (dir / "a.txt").string());
        EXPECT_EQ(std::string(error.what()).rfind((dir / "a.txt").string() + ": ", 0), 0u);
    }
    EXPECT_EQ(ReadFileBytes(dir / "a.txt" / "inside"), "kept");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.txt"});
}

#ifndef _WIN32
// Runs under root too: it skipped there, so CI never ran it.
TEST(WriteFileAtomically, UnwritableDirectoryKeepsTheOldFile)
{
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "old");
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        const korvale::test::OrdinaryFileAccess ordinary;
        EXPECT_THROW(WriteFileAtomically(dir / "a.txt", "new"), Error);
    }
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "old");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.txt"});
}

// A write that fails part way (here at a file size limit, which binds root
// too) leaves the old file whole and no temporary file behind.
TEST(WriteFileAtomically, AWriteFailingPartWayKeepsTheOldFile)
{
    TempDir dir;
    WriteFileBytes(dir / "a.csv", "old content\r\n");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 64 * 1024;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool threw = false;
    std::string message;
    try {
        WriteFileAtomically(dir / "a.csv", std::string(1 << 20, 'x'));
    } catch (const Error& error) {
        threw = true;
        message = error.what();
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(dir / "a.csv"), "old content\r\n");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.csv"});
}
#endif

// A legal 251-byte output name failed: the temporary name beside it was 265
// bytes, longer than a file name may be.
TEST(WriteFileAtomically, TheLongestNamesAreWritten)
{
    TempDir dir;
    const std::string name = std::string(251, 'a').replace(247, 4, ".csv");
    WriteFileAtomically(dir / name, "bytes");
    EXPECT_EQ(ReadFileBytes(dir / name), "bytes");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{name});
}

#ifndef _WIN32
// A replaced file took the mode of a new one instead of keeping its own.
TEST(WriteFileAtomically, KeepsTheModeOfTheFileItReplaces)
{
    TempDir dir;
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    const mode_t mask = ::umask(022);
    WriteFileAtomically(dir / "new.csv", "new");
    EXPECT_EQ(modeOf(dir / "new.csv"), 0644u);
    for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
        WriteFileBytes(dir / "a.csv", "old");
        ASSERT_EQ(::chmod((dir / "a.csv").c_str(), mode), 0);
        WriteFileAtomically(dir / "a.csv", "replaced");
        EXPECT_EQ(ReadFileBytes(dir / "a.csv"), "replaced");
        EXPECT_EQ(modeOf(dir / "a.csv"), mode) << std::oct << mode;
    }
    ::umask(mask);
}
#endif

#ifdef __linux__
// A process killed while it wrote an export left its temporary file behind
// for good. Here the kill is the file size limit's SIGXFSZ.
TEST(WriteFileAtomically, AKillDuringTheWriteLeavesNoTemporaryFile)
{
    TempDir dir;
    WriteFileBytes(dir / "a.csv", "old\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limited{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limited);
        try {
            WriteFileAtomically(dir / "a.csv", std::string(1 << 20, 'x'));
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not killed";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFileBytes(dir / "a.csv"), "old\r\n");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.csv"});
}
#endif

}  // namespace
}  // namespace korvale::base
