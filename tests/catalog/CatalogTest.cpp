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

#include "base/Cp932.h"
#include "base/Error.h"
#include "support/DemPeers.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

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
        // DEM tiles: FG-GML-*-DEM*.xml in any case; any zip may hold them.
        {"FG-GML-5238-74-00-DEM5A-20161001.xml", FileKind::DemTile},
        {"fg-gml-5339-45-dem10b.XML", FileKind::DemTile},
        {"FG-GML-DEM.xml", FileKind::DemTile},
        {"FG-GML-5238-74-00-FGD-20161001.xml", FileKind::None},  // another product
        {"FG-GML-5238-74-DEM5A.xml.bak", FileKind::None},
        {"x-DEM5A.xml", FileKind::None},
        {"FG-GML-5238-74-DEM5A.zip", FileKind::DemArchive},
        {"PackDLMap.ZIP", FileKind::DemArchive},
        {"x.zip.txt", FileKind::None},
        {"533945.mem.zip", FileKind::MeshSheet},  // the first rule decides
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
    EXPECT_THROW(ReadCatalogueFields(dir / "missing.mem", FileKind::MeshSheet), base::Error);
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
    } catch (const base::Error& error) {
        EXPECT_EQ(error.Id(), base::MessageId::NotARegularFile);
    }
}
#endif

// A zip's tiles become one entry each, read from their metadata alone: a
// tile whose tuple list is broken is listed all the same. An XML name that
// holds no DEM, and a zip without tiles, give no entry.
TEST(ReadCatalogueEntries, OneEntryPerDemTileFromItsMetadata)
{
    TempDir dir;
    korvale::test::Demgen(dir.Path(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00,01,10,11",
                                       "--date", "20161001", "-o", "four.zip"});
    korvale::test::Demgen(dir.Path(), {"tile", "--product", "DEM10B", "--code", "533945", "--date", "20190301",
                                       "-o", "FG-GML-5339-45-DEM10B-20190301.xml"});
    std::string broken = korvale::test::ReadFileBytes(dir / "FG-GML-5339-45-DEM10B-20190301.xml");
    const std::size_t tuple = broken.find(',', broken.find("<gml:tupleList>") + 1000);
    broken.replace(tuple + 1, 3, "x?y");
    WriteFileBytes(dir / "FG-GML-5339-45-DEM10B-20190302.xml", broken);
    WriteFileBytes(dir / "FG-GML-0000-00-DEM5A.xml", "<?xml version=\"1.0\"?><Other/>");
    WriteFileBytes(dir / "notes.txt", "no tiles here");
    ASSERT_EQ(korvale::test::RunPeer("zip", {"-q", "plain.zip", "notes.txt"},
                                        dir.Path())
                  .Status,
              0);

    struct Case {
        const char* Name;
        FileKind Kind;
        std::vector<std::string> Entries;  // "code|region|entry" in CP932 as UTF-8
    };
    const Case cases[] = {
        {"four.zip",
         FileKind::DemArchive,
         {"52387400|5mメッシュ（標高） 2016-10-01|FG-GML-5238-74-00-DEM5A-20161001.xml",
          "52387401|5mメッシュ（標高） 2016-10-01|FG-GML-5238-74-01-DEM5A-20161001.xml",
          "52387410|5mメッシュ（標高） 2016-10-01|FG-GML-5238-74-10-DEM5A-20161001.xml",
          "52387411|5mメッシュ（標高） 2016-10-01|FG-GML-5238-74-11-DEM5A-20161001.xml"}},
        {"FG-GML-5339-45-DEM10B-20190301.xml", FileKind::DemTile, {"533945|10mメッシュ（標高） 2019-03-01|"}},
        {"FG-GML-5339-45-DEM10B-20190302.xml", FileKind::DemTile, {"533945|10mメッシュ（標高） 2019-03-02|"}},
        {"FG-GML-0000-00-DEM5A.xml", FileKind::DemTile, {}},
        {"plain.zip", FileKind::DemArchive, {}},
        {"missing.zip", FileKind::DemArchive, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> got;
        for (const CatalogueEntry& e : ReadCatalogueEntries(dir / c.Name, c.Kind)) {
            EXPECT_EQ(e.Tile.File, dir / c.Name);
            got.push_back(base::Cp932ToUtf8(e.Fields.BlockCode) + "|" + base::Cp932ToUtf8(e.Fields.RegionName) + "|" +
                          (e.Tile.Entries.empty() ? std::string() : e.Tile.Entries.back()));
        }
        EXPECT_EQ(got, c.Entries);
    }
    // The sheet's entry is its head's fields.
    std::string header(1011, ' ');
    header.replace(0, 6, "533945");
    WriteFileBytes(dir / "a.mem", header);
    const auto sheet = ReadCatalogueEntries(dir / "a.mem", FileKind::MeshSheet);
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].Fields.BlockCode, "533945");
    EXPECT_EQ(sheet[0].Tile, (dem::DemTilePath{dir / "a.mem", {}}));
}

#ifndef _WIN32
TEST(ReadCatalogueEntries, AFifoNamedLikeATileOrZipIsRefusedWithoutWaiting)
{
    TempDir dir;
    for (const char* name : {"FG-GML-5238-74-00-DEM5A.xml", "p.zip"}) {
        ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
        const korvale::test::FifoRelease release(dir / name);
        EXPECT_TRUE(ReadCatalogueEntries(dir / name, KindOfName(name)).empty()) << name;
    }
}
#endif

// What a file's first bytes show it to be, whatever its name.
TEST(Catalog, KindOfContentReadsTheFirstBytes)
{
    using namespace std::string_literals;
    struct Case {
        std::string Head;
        FileKind Kind;
    };
    const Case cases[] = {
        {"PK\x03\x04rest", FileKind::DemArchive},
        {"PK\x05\x06"s + std::string(18, '\0'), FileKind::DemArchive},  // an empty zip
        {"<?xml version=\"1.0\"?>", FileKind::DemTile},
        {"\xEF\xBB\xBF<?xml", FileKind::DemTile},
        {"\r\n\r\n  \t<Dataset>", FileKind::DemTile},
        {"\xFF\xFE<\0?\0"s, FileKind::DemTile},  // UTF-16, refused by the reader by name
        {"\0<\0?"s, FileKind::DemTile},
        {"\0\0\0<"s, FileKind::DemTile},
        {"533945 25000", FileKind::None},  // a mesh sheet's block code
        {"", FileKind::None},
        {"   ", FileKind::None},
    };
    for (const Case& c : cases) EXPECT_EQ(KindOfContent(c.Head), c.Kind) << c.Head;
}

}  // namespace
}  // namespace korvale::catalog
