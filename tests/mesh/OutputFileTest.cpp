// The writer's two forms: AtomicFile, whose file has no name until it is
// complete, and NamedTempFile for writers that need a path; and InputSet,
// which keeps a run's outputs off its inputs.
#include "mesh/OutputFile.h"

#include <set>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "base/Utf8Path.h"
#include "tests/support/TestSupport.h"

namespace korvale::mesh {
namespace {

namespace fs = std::filesystem;
using korvale::test::NamesIn;
using korvale::test::ReadFileBytes;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

#ifdef __linux__
// Listing the directory between the two writes is what proves the point: a temporary file with a
// name would show up as a second entry beside a.txt.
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

// Covers a target that exists and one that doesn't. Each writer sits in its own block so that its
// destructor has run, without Commit, before the directory is checked.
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

TEST(NamedTempFile, IsFilledByPathThenCommitted)
{
    TempDir dir;
    WriteFileBytes(dir / "tile.tif", "old");
#ifndef _WIN32
    // 0640 differs from the 0644 that a usual umask of 022 gives a new file, so the check after
    // Commit can tell a kept mode from a default one.
    ASSERT_EQ(::chmod((dir / "tile.tif").c_str(), 0640), 0);
#endif
    {
        NamedTempFile temp(dir / "tile.tif");
        const std::string name = base::Utf8OfPath(temp.Path().filename());
        // A rename replaces its target in one step only within one file system, so the temporary
        // file has to be the target's neighbour.
        EXPECT_EQ(temp.Path().parent_path(), dir.Path());
        // The prefix takes 9 of the 21 characters, which leaves 12 for the part that varies.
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
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

TEST(NamedTempFile, AbandonedItLeavesNothing)
{
    TempDir dir;
    WriteFileBytes(dir / "tile.tif", "old");
    {
        NamedTempFile dropped(dir / "tile.tif");
        WriteFileBytes(dropped.Path(), "half");
    }
    // No inner block here: the object is still alive during the checks below, so Abandon itself
    // must have removed the file, not the destructor.
    NamedTempFile abandoned(dir / "tile.tif");
    abandoned.Abandon();
    EXPECT_EQ(ReadFileBytes(dir / "tile.tif"), "old");
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"tile.tif"});
    // A missing directory is reported on construction, before a writer has produced anything.
    EXPECT_THROW(NamedTempFile(dir / "missing" / "tile.tif"), base::Error);
}

TEST(InputSet, HoldsTheSameFileUnderAnySpellingButNotALinkInItsPlace)
{
    TempDir dir;
    fs::create_directories(dir / "in" / "sub");
    WriteFileBytes(dir / "in" / "a.mem", "sheet");
    InputSet inputs;
    inputs.Add(dir / "in" / "a.mem");
    EXPECT_TRUE(inputs.Holds(dir / "in" / "a.mem"));
    // The sub directory has to exist, since POSIX resolves ".." through the real directory.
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
    // EXPECT_THROW would not show the error's id and path, hence the try block; ADD_FAILURE
    // catches the case where nothing is thrown.
    try {
        inputs.Check(dir / "in" / "a.mem");
        ADD_FAILURE() << "an input was let through";
    } catch (const base::Error& error) {
        EXPECT_EQ(error.Id(), base::MessageId::OutputIsInput);
        EXPECT_EQ(error.Path(), base::Utf8OfPath(dir / "in" / "a.mem"));
    }
    EXPECT_NO_THROW(inputs.Check(dir / "in" / "a.txt"));
}

}  // namespace
}  // namespace korvale::mesh
