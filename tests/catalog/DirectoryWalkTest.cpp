// The catalogue's walk over real trees: depth first in name order, hidden
// entries, directory links not followed, what each matching name turns out
// to be, directories that cannot be listed, and a file that becomes a FIFO
// between the listing and its reading.
#include "catalog/DirectoryWalk.h"

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "base/Error.h"
#include "base/Utf8Path.h"
#include "support/TestSupport.h"

namespace korvale::catalog {
namespace {

namespace fs = std::filesystem;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

const char* TypeName(FoundType type)
{
    switch (type) {
    case FoundType::RegularFile: return "file";
    case FoundType::Directory: return "directory";
    case FoundType::Other: return "other";
    case FoundType::BrokenLink: return "broken link";
    case FoundType::Unknown: return "unknown";
    }
    return "?";
}

// Every event of a walk of root as a line, paths relative to root.
std::vector<std::string> Walk(const fs::path& root, int entriesPerStep = 1000)
{
    std::vector<std::string> events;
    const auto relative = [&root](const fs::path& path) { return base::Utf8OfPath(path.lexically_relative(root)); };
    WalkEvents handlers;
    handlers.DirectoryEntered = [&](const fs::path& path) { events.push_back("enter " + relative(path)); };
    handlers.DirectoryFailed = [&](const fs::path& path, const std::error_code&) {
        events.push_back("cannot list " + relative(path));
    };
    handlers.NameMatched = [&](const fs::path& path, FileKind kind, FoundType type, const std::error_code&) {
        EXPECT_EQ(kind, FileKind::MeshSheet);
        events.push_back(relative(path) + ": " + TypeName(type));
    };
    DirectoryWalk walk(root, std::move(handlers));
    while (walk.Step(entriesPerStep)) {
    }
    EXPECT_TRUE(walk.Done());
    return events;
}

TEST(DirectoryWalk, DepthFirstInNameOrderWithWhatEachMatchIs)
{
    TempDir dir;
    const fs::path r = dir.Path();
    for (const char* file : {"a.mem", "A.MEM", "x.me", ".hid/h.mem", "old.mem/d.mem", "sub/deeper/c.mem"}) {
        fs::create_directories((r / file).parent_path());
        WriteFileBytes(r / file, "533945");
    }
#ifndef _WIN32
    fs::create_directory_symlink(r, r / "loop");      // would recurse for ever if followed
    fs::create_directory_symlink(r, r / "loop.mem");  // a match, but no file and not followed
    fs::create_symlink("a.mem", r / "link.mem");
    fs::create_symlink("nowhere", r / "dangling.mem");
    ASSERT_EQ(mkfifo((r / "pipe.mem").c_str(), 0600), 0);
#endif
    const std::vector<std::string> expected = {
        "enter .hid",
        ".hid/h.mem: file",
        "A.MEM: file",
        "a.mem: file",
#ifndef _WIN32
        "dangling.mem: broken link",
        "link.mem: file",
        "loop.mem: directory",
#endif
        "enter old.mem",
        "old.mem/d.mem: file",
        "old.mem: directory",
#ifndef _WIN32
        "pipe.mem: other",
#endif
        "enter sub",
        "enter sub/deeper",
        "sub/deeper/c.mem: file",
    };
    EXPECT_EQ(Walk(r), expected);
    EXPECT_EQ(Walk(r, 1), expected);  // the same in steps of one entry
}

TEST(DirectoryWalk, ARootThatCannotBeListedIsReported)
{
    TempDir dir;
    WriteFileBytes(dir / "file.mem", "");
    EXPECT_EQ(Walk(dir / "file.mem"), std::vector<std::string>{"cannot list ."});
    EXPECT_EQ(Walk(dir / "missing"), std::vector<std::string>{"cannot list ."});
}

#ifndef _WIN32
// A file that became a FIFO after the directory was listed was opened and
// waited on.
TEST(DirectoryWalk, AFileThatBecomesAFifoIsRefusedWhenRead)
{
    TempDir dir;
    WriteFileBytes(dir / "f.mem", "533945");
    std::vector<std::string> read;
    WalkEvents events;
    events.NameMatched = [&read](const fs::path& path, FileKind kind, FoundType type, const std::error_code&) {
        ASSERT_EQ(type, FoundType::RegularFile);  // as listed
        try {
            read.push_back(ReadCatalogueFields(path, kind).BlockCode);
        } catch (const base::Error& error) {
            read.push_back(error.Reason());
        }
    };
    DirectoryWalk walk(dir.Path(), std::move(events));  // lists the directory
    fs::remove(dir / "f.mem");
    ASSERT_EQ(mkfifo((dir / "f.mem").c_str(), 0600), 0);
    const korvale::test::FifoRelease release(dir / "f.mem");
    while (walk.Step(10)) {
    }
    EXPECT_EQ(read, std::vector<std::string>{"not a regular file"});
}
#endif

}  // namespace
}  // namespace korvale::catalog
