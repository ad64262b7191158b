// Reading inputs: a file is opened without waiting and read only when the
// opened file is a regular one, so a FIFO, a device or a directory put in a
// mesh file's place is refused at once instead of blocking the reader.
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "base/InputFile.h"
#include "base/Utf8Path.h"
#include "support/TestSupport.h"

namespace korvale::base {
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
        MessageId Id;
        const char* Reason;
    };
    std::vector<Case> cases = {
        {dir / "missing.mem", MessageId::CannotOpen, "cannot open the file: No such file or directory"},
#ifndef _WIN32
        {dir / "d.mem", MessageId::NotARegularFile, "not a regular file"},
        {"/dev/null", MessageId::NotARegularFile, "not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.string());
        try {
            InputFile file(c.Path);
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            EXPECT_EQ(error.Path(), Utf8OfPath(c.Path));
            EXPECT_EQ(error.Id(), c.Id);
            EXPECT_EQ(error.Reason(), c.Reason);
        }
    }
}

}  // namespace
}  // namespace korvale::base
