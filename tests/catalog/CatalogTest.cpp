// The catalogue's rules: which names mark a mesh sheet, the order of names,
// and the fields read from a file's head.
#include "catalog/Catalog.h"

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "mesh/MeshError.h"
#include "tests/support/TestSupport.h"

namespace korvale::catalog {
namespace {

using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

TEST(KindOfName, AMeshSheetIsANameWithDotMemInAnyCase)
{
    struct Case {
        const char* Name;
        FileKind Kind;
    };
    const Case cases[] = {
        {"x.mem", FileKind::MeshSheet},      {"A.MEM", FileKind::MeshSheet},  {"notes.memo", FileKind::MeshSheet},
        {"x.mem.bak", FileKind::MeshSheet},  {".Mem", FileKind::MeshSheet},   {"533945.MeM", FileKind::MeshSheet},
        {"東京.mem", FileKind::MeshSheet},   {"x.me", FileKind::None},        {"mem", FileKind::None},
        {"x_mem", FileKind::None},           {".me m", FileKind::None},       {"", FileKind::None},
    };
    for (const Case& c : cases) EXPECT_EQ(KindOfName(c.Name), c.Kind) << c.Name;
}

TEST(NameBefore, LettersUpperCasedThenExactNames)
{
    // Sorted by hand: A-Z and a-z weigh alike and sort before '_' (0x5F,
    // after 'Z'); equal names in that sense go upper case first; bytes of
    // UTF-8 (0x80 and above) come after every ASCII byte.
    const std::vector<std::string> sorted = {".hidden", "A.MEM", "a.mem", "B", "b.mem", "sub", "Z", "_x",
                                             "東京.mem"};
    std::vector<std::string> names(sorted.rbegin(), sorted.rend());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameBefore(a, b); });
    EXPECT_EQ(names, sorted);
    for (const std::string& name : sorted) EXPECT_FALSE(NameBefore(name, name)) << name;
}

TEST(ReadCatalogueFields, TheBlockCodeAndRegionOfTheHead)
{
    TempDir dir;
    std::string header(1011, ' ');
    header.replace(0, 6, "533945");
    header.replace(58, 8, "\x93\x8c\x8b\x9e  \x8b\xe6");  // CP932 "東京  区"
    WriteFileBytes(dir / "a.mem", header + "\r\n" + std::string(3000, '9'));
    const auto fields = ReadCatalogueFields(dir / "a.mem", FileKind::MeshSheet);
    EXPECT_EQ(fields.BlockCode, "533945");
    EXPECT_EQ(fields.RegionName, "\x93\x8c\x8b\x9e  \x8b\xe6" + std::string(12, ' '));

    // A file shorter than a field gives what it has.
    WriteFileBytes(dir / "s.mem", "123");
    EXPECT_EQ(ReadCatalogueFields(dir / "s.mem", FileKind::MeshSheet).BlockCode, "123");
    EXPECT_EQ(ReadCatalogueFields(dir / "s.mem", FileKind::MeshSheet).RegionName, "");
    EXPECT_THROW(ReadCatalogueFields(dir / "missing.mem", FileKind::MeshSheet), mesh::MeshError);
}

#ifndef _WIN32
TEST(ReadCatalogueFields, AFifoIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "p.mem").c_str(), 0600), 0);
    const korvale::test::FifoRelease release(dir / "p.mem");
    try {
        ReadCatalogueFields(dir / "p.mem", FileKind::MeshSheet);
        ADD_FAILURE() << "a FIFO was read";
    } catch (const mesh::MeshError& error) {
        EXPECT_EQ(error.Id(), mesh::MessageId::NotARegularFile);
    }
}
#endif

}  // namespace
}  // namespace korvale::catalog
