// Reading inputs: a file is opened without waiting and read only when the
// opened file is a regular one, so a FIFO, a device or a directory put in a
// mesh file's place is refused at once instead of blocking the reader.
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "base/Utf8Path.h"
#include "mesh/InputFile.h"
#include "mesh/MeshLoader.h"
#include "tests/support/TestSupport.h"

namespace korvale::mesh {
namespace {

namespace fs = std::filesystem;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

TEST(InputFile, ReadsARegularFileToItsEnd)
{
    TempDir dir;
    WriteFileBytes(dir / "a.mem", std::string(70000, 'x') + "end");
    InputFile file(dir / "a.mem");
    std::string bytes(80000, '\0');
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes.size(), 70003u);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "end");
    char more[4];
    EXPECT_EQ(file.Read(more, sizeof more), 0u);
    EXPECT_EQ(file.Identity(), IdentityOf(dir / "a.mem", true));
    EXPECT_EQ(ReadFileHead(dir / "a.mem", 5), "xxxxx");
}

// What is no regular file is refused as it is opened: the reason names the
// file and says why.
TEST(InputFile, RefusesWhatIsNoRegularFile)
{
    TempDir dir;
    fs::create_directory(dir / "d.mem");
    struct Case {
        fs::path Path;
        base::MessageId Id;
        const char* Reason;
    };
    std::vector<Case> cases = {
        {dir / "missing.mem", base::MessageId::CannotOpen, "cannot open the file: No such file or directory"},
#ifndef _WIN32
        {dir / "d.mem", base::MessageId::NotARegularFile, "not a regular file"},
        {"/dev/null", base::MessageId::NotARegularFile, "not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.string());
        try {
            InputFile file(c.Path);
            ADD_FAILURE() << "opened";
        } catch (const base::Error& error) {
            EXPECT_EQ(error.Path(), base::Utf8OfPath(c.Path));
            EXPECT_EQ(error.Id(), c.Id);
            EXPECT_EQ(error.Reason(), c.Reason);
        }
    }
}

#ifndef _WIN32
// A FIFO put where a mesh file was found blocked the load for ever.
TEST(MeshLoad, AFifoIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "a.mem").c_str(), 0600), 0);
    const korvale::test::FifoRelease release(dir / "a.mem");
    MeshStore store;
    MeshLoad load(store, 0, (dir / "a.mem").string());
    try {
        load.Read();
        ADD_FAILURE() << "a FIFO was read";
    } catch (const base::Error& error) {
        EXPECT_EQ(error.Path(), (dir / "a.mem").string());
        EXPECT_EQ(error.Reason(), "not a regular file");
    }
}
#endif

}  // namespace
}  // namespace korvale::mesh
