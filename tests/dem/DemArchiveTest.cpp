// Files and zip archives of tiles as GSI packs them, written by demgen: what
// the listing finds, and each tile read from its archive against the same
// entry inflated by unzip and read from memory.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dem/XmlDem.h"
#include "support/DemPeers.h"
#include "support/TestSupport.h"

namespace {

using namespace korvale::dem;
using korvale::test::Demgen;
using korvale::test::ReadFileBytes;
using korvale::test::TempDir;
using korvale::test::UnzipEntry;
using korvale::test::WriteFileBytes;

// Compares what places a grid (code, size, north-west corner in ticks) and then its cells. The
// checks are EXPECTs, so one call reports every field that differs. The two cell arrays are
// compared as a whole, and a mismatch says that they differ, not at which cell.
void ExpectSameGrid(const DemGrid& a, const DemGrid& b)
{
    EXPECT_EQ(a.Code, b.Code);
    EXPECT_EQ(a.Columns, b.Columns);
    EXPECT_EQ(a.Rows, b.Rows);
    EXPECT_EQ(a.Ticks.West, b.Ticks.West);
    EXPECT_EQ(a.Ticks.North, b.Ticks.North);
    EXPECT_TRUE(a.Heights == b.Heights);
    EXPECT_TRUE(a.Classes == b.Classes);
}

// The entry name of a DEM5B tile of mesh 5238 74: "01" gives FG-GML-5238-74-01-DEM5B-20161001.xml.
// The date matches the one demgen puts in its names when none is asked for.
std::string Tile(const char* code) { return std::string("FG-GML-5238-74-") + code + "-DEM5B-20161001.xml"; }

// Another GSI product: buildings.
constexpr const char* Buildings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Dataset xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n"
    "<gml:name>基盤地図情報ダウンロードデータ（GML版）</gml:name>\n"
    "<BldA gml:id=\"K1_1\"><type>普通建物</type></BldA>\n</Dataset>\n";

// Checks the metadata of each listed tile, taken from its name and header, and then its cells
// against a second route through unzip.
TEST(DemArchive, AZipOfFourTilesListsAndReadsEachOne)
{
    const TempDir dir;
    Demgen(dir.Path(), {"zip", "--product", "DEM5B", "--code", "523874", "--tiles", "00,01,10,11", "-o", "."});
    // With "-o ." demgen names the zip itself, after the mesh and the product; the path here has
    // to follow that naming.
    const auto zip = dir / "FG-GML-5238-74-DEM5B.zip";
    const DemArchive archive(zip);
    const DemListing listing = archive.List();
    EXPECT_TRUE(listing.Skipped.empty());
    // An ASSERT, since the loop below indexes four tiles whatever the listing holds.
    ASSERT_EQ(listing.Tiles.size(), 4u);
    const char* codes[] = {"00", "01", "10", "11"};
    for (std::size_t i = 0; i < 4; ++i) {
        const DemTileInfo& t = listing.Tiles[i];
        SCOPED_TRACE(Tile(codes[i]));
        EXPECT_EQ(t.Path.File, zip);
        EXPECT_EQ(t.Path.Entries, std::vector<std::string>{Tile(codes[i])});
        EXPECT_EQ(DisplayName(t.Path), zip.string() + "/" + Tile(codes[i]));
        // The code joins the mesh and the tile's two digits: 523874 and 01 give 52387401.
        EXPECT_EQ(t.Code, std::string("523874") + codes[i]);
        EXPECT_EQ(t.Product, DemProduct::Dem5B);
        EXPECT_EQ(t.Date, "2016-10-01");
        EXPECT_EQ(CatalogueText(t), "5mメッシュ（数値地形） 2016-10-01");
        EXPECT_EQ(t.Columns, 225);
        EXPECT_EQ(t.Rows, 150);
        // Both sides end in the same XML reading, so what this compares is the unpacking: the
        // archive's own inflating against unzip's.
        ExpectSameGrid(archive.Read(t.Path), ReadDemXml(UnzipEntry(zip, Tile(codes[i])), Tile(codes[i])));
    }
}

TEST(DemArchive, AZipWithoutTilesIsNamedAndSkipped)
{
    const TempDir dir;
    WriteFileBytes(dir / "buildings.xml", Buildings);
    WriteFileBytes(dir / "readme.txt", "not a tile\n");
    Demgen(dir.Path(), {"nest", "-o", "nodem.zip", "buildings.xml", "readme.txt"});
    const DemListing listing = ListDemTiles(dir / "nodem.zip");
    EXPECT_TRUE(listing.Tiles.empty());
    // The two are buildings.xml, refused as an entry, and the zip as a whole for holding no tile.
    // The text file gets no line of its own.
    ASSERT_EQ(listing.Skipped.size(), 2u);
    const std::string zip = (dir / "nodem.zip").string();
    EXPECT_EQ(KindOf(listing.Skipped[0]), DemErrorKind::NotDem);
    EXPECT_EQ(listing.Skipped[0].Path(), zip + "/buildings.xml");
    EXPECT_EQ(KindOf(listing.Skipped[1]), DemErrorKind::NotDem);
    EXPECT_EQ(std::string(listing.Skipped[1].what()), zip + ": holds no DEM tiles");
}

// Follows a tile's path through two levels of zips, and compares each route to it: the outer
// archive, the inner zip opened directly, and ReadDemTile, which is given the path alone.
TEST(DemArchive, AZipInsideAZipListsAndReadsItsTiles)
{
    const TempDir dir;
    Demgen(dir.Path(), {"zip", "--product", "DEM5B", "--code", "523874", "--tiles", "00,01", "-o", "."});
    Demgen(dir.Path(), {"tile", "--product", "DEM5A", "--code", "52387402", "-o", "."});
    WriteFileBytes(dir / "buildings.xml", Buildings);
    const std::string inner = "FG-GML-5238-74-DEM5B.zip", loose = "FG-GML-5238-74-02-DEM5A-20161001.xml";
    Demgen(dir.Path(), {"nest", "-o", "download.zip", inner, loose, "buildings.xml"});
    const auto outer = dir / "download.zip";

    const DemArchive archive(outer);
    const DemListing listing = archive.List();
    ASSERT_EQ(listing.Tiles.size(), 3u);
    ASSERT_EQ(listing.Skipped.size(), 1u);
    EXPECT_EQ(listing.Skipped[0].Path(), outer.string() + "/buildings.xml");
    // Entry names run from the outermost zip inwards, and tiles come in the order they were
    // packed: two from the inner zip, then the loose one with a single name.
    const std::vector<std::vector<std::string>> entries = {{inner, Tile("00")}, {inner, Tile("01")}, {loose}};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(listing.Tiles[i].Path.Entries, entries[i]);
    EXPECT_EQ(DisplayName(listing.Tiles[1].Path), outer.string() + "/" + inner + "/" + Tile("01"));

    const DemArchive direct(dir / inner);
    ExpectSameGrid(archive.Read(listing.Tiles[0].Path), direct.Read({dir / inner, {Tile("00")}}));
    ExpectSameGrid(ReadDemTile(listing.Tiles[1].Path), direct.Read({dir / inner, {Tile("01")}}));
    // The loose tile's file still lies in the folder, so its packed copy is compared with the file
    // itself, read with no entry names.
    ExpectSameGrid(archive.Read(listing.Tiles[2].Path), ReadDemTile({dir / loose, {}}));

    // One reader with its zips kept open reads each tile the same, in any
    // order and more than once, and fails as the archive does.
    DemTileReader reader(archive);
    // The order 2, 0, 1, 0, 2 goes from the outer zip into the inner one and back, and reads two
    // tiles twice, so a reader that kept its place from the read before would show up.
    for (const std::size_t i : {2, 0, 1, 0, 2})
        ExpectSameGrid(reader.Read(listing.Tiles[i].Path), archive.Read(listing.Tiles[i].Path));
    // The inner zip holds 00 and 01, so 11 is an absent entry; buildings.xml below is present but
    // is no tile. Both must throw even after good reads.
    EXPECT_THROW(reader.Read({outer, {inner, Tile("11")}}), korvale::base::Error);
    EXPECT_THROW(reader.Read({outer, {"buildings.xml"}}), korvale::base::Error);
}

// One const archive is read from eight threads with no lock in the test. Each result is then
// compared with a read made alone after the threads have ended.
TEST(DemArchive, ThreadsReadTheTilesOfOneArchiveAtOnce)
{
    const TempDir dir;
    Demgen(dir.Path(), {"zip", "--product", "DEM5B", "--code", "523874", "--tiles", "00,01,02,03,10,11,12,13", "-o",
                        "."});
    Demgen(dir.Path(), {"nest", "-o", "download.zip", "FG-GML-5238-74-DEM5B.zip"});
    const DemArchive archive(dir / "download.zip");
    const DemListing listing = archive.List();
    ASSERT_EQ(listing.Tiles.size(), 8u);
    // Sized before any thread starts: each thread writes its own element, and the vector never
    // grows while they run.
    std::vector<DemGrid> parallel(listing.Tiles.size());
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop goes on changing it while the thread may
    // not have started yet.
    for (std::size_t i = 0; i < listing.Tiles.size(); ++i)
        threads.emplace_back([&, i] { parallel[i] = archive.Read(listing.Tiles[i].Path); });
    // All threads are joined before their results are looked at; the join is what makes their
    // writes visible here.
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < listing.Tiles.size(); ++i)
        ExpectSameGrid(parallel[i], ReadDemTile(listing.Tiles[i].Path));
}

TEST(DemArchive, TheListingReadsNoTupleList)
{
    // A height that is no number, deep in the list: the listing does not see
    // it, the read names the archive and the entry.
    const TempDir dir;
    Demgen(dir.Path(), {"tile", "--product", "DEM5B", "--code", "52387400", "-o", "."});
    std::string xml = ReadFileBytes(dir / Tile("00"));
    const std::size_t list = xml.find("<gml:tupleList>");
    // Starts half the file's length past the list's opening tag and takes the next line end, so
    // the bad tuple becomes a whole line of its own well inside the list.
    const std::size_t deep = xml.find('\n', list + xml.size() / 2);
    xml.insert(deep + 1, "地表面,12.3.4\r\n");
    WriteFileBytes(dir / Tile("00"), xml);
    Demgen(dir.Path(), {"nest", "-o", "broken.zip", Tile("00")});

    const DemArchive archive(dir / "broken.zip");
    const DemListing listing = archive.List();
    // The tile is listed in spite of its bad line, which is half of what the test shows; the read
    // below is the other half.
    ASSERT_EQ(listing.Tiles.size(), 1u);
    try {
        archive.Read(listing.Tiles[0].Path);
        ADD_FAILURE() << "read";
    } catch (const korvale::base::Error& e) {
        EXPECT_EQ(KindOf(e), DemErrorKind::Invalid);
        // rfind with position 0 tests for a prefix: the message must begin with the archive, the
        // entry and a line number, whatever follows.
        EXPECT_EQ(std::string(e.what()).rfind((dir / "broken.zip").string() + "/" + Tile("00") + ": line ", 0), 0u)
            << e.what();
    }
}

// Covers files that give no tiles at all. A well-formed XML of another product is reported in
// Skipped, while a broken or absent file throws; a last case asks for an entry its archive lacks.
TEST(DemArchive, FilesThatHoldNoTile)
{
    const TempDir dir;
    WriteFileBytes(dir / "buildings.xml", Buildings);
    const DemListing other = ListDemTiles(dir / "buildings.xml");
    EXPECT_TRUE(other.Tiles.empty());
    ASSERT_EQ(other.Skipped.size(), 1u);
    EXPECT_EQ(KindOf(other.Skipped[0]), DemErrorKind::NotDem);
    EXPECT_EQ(other.Skipped[0].Path(), (dir / "buildings.xml").string());

    // Whether a file is a zip is told by its bytes, not its name.
    Demgen(dir.Path(), {"zip", "--product", "DEM5B", "--code", "523874", "--tiles", "00", "-o", "tiles.xml"});
    EXPECT_EQ(ListDemTiles(dir / "tiles.xml").Tiles.size(), 1u);

    struct Case {
        const char* What;
        std::string File;
        // Empty means that the file is not written at all, which makes the "no file" case.
        std::string Bytes;
    };
    // The first case has the opening bytes of a zip entry, so it is taken for a zip and fails as
    // one.
    const Case broken[] = {
        {"a broken zip", "broken.zip", "PK\x03\x04 and nothing of a zip after it"},
        {"no file", "missing.zip", ""},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.What);
        if (!c.Bytes.empty()) WriteFileBytes(dir / c.File, c.Bytes);
        try {
            ListDemTiles(dir / c.File);
            ADD_FAILURE() << "listed";
        } catch (const korvale::base::Error& e) {
            EXPECT_EQ(KindOf(e), DemErrorKind::Invalid);
            EXPECT_EQ(e.Path(), (dir / c.File).string());
        }
    }

    // Uses the zip named tiles.xml made above, which holds tile 00 alone, so the archive opens and
    // the lookup of 99 is what fails.
    const DemTilePath absent{dir / "tiles.xml", {"FG-GML-5238-74-99-DEM5B-20161001.xml"}};
    try {
        ReadDemTile(absent);
        ADD_FAILURE() << "read";
    } catch (const korvale::base::Error& e) {
        EXPECT_EQ(std::string(e.what()), DisplayName(absent) + ": is not in its archive");
    }
}

}  // namespace
