// Tile folders: every tile at {z}/{x}/{y}.png|webp with its bytes, and
// metadata.json, which JSON readers take for the same description the
// archives carry; the same folder whatever order the tiles came in.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tiles/TileSink.h"
#include "tilespeer/TilesPeers.h"

namespace {

using namespace korvale::test;
using namespace korvale::tiles;

// 18 tiles, none at zoom 0 although the tests describe zooms 0 to 3, so gaps in a set are allowed.
// Each tile's bytes spell its own position, which makes a tile stored under another's name show
// up.
TileSet SomeTiles()
{
    TileSet set;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) set[{2, x, y}] = "tile 2/" + std::to_string(x) + "/" + std::to_string(y);
    }
    set[{3, 7, 2}] = "tile 3/7/2";
    set[{1, 0, 1}] = "tile 1/0/1";
    return set;
}

TEST(TileDirectory, EveryTileIsAFileOfItsOwn)
{
    for (const TileFormat format : {TileFormat::Png, TileFormat::Webp}) {
        const TempDir dir;
        const TileSet set = SomeTiles();
        // back() is the shuffled order, so columns and zooms come mixed.
        WriteTiles(dir / "tiles", format, JapanInfo(0, 3), set, ArrivalOrders(set.size()).back());
        std::vector<std::string> expected{"metadata.json"};
        for (const auto& [key, bytes] : set) {
            const std::string z = std::to_string(key.Zoom);
            const std::string x = z + "/" + std::to_string(key.X);
            // Each tile adds its zoom folder, its column folder and its file: 3/7/2 gives "3",
            // "3/7" and "3/7/2.png".
            expected.insert(expected.end(), {z, x, x + "/" + std::to_string(key.Y) + "." + FormatName(format)});
            EXPECT_EQ(ReadFileBytes(dir / "tiles" / x / (std::to_string(key.Y) + "." + FormatName(format))), bytes);
        }
        // Tiles share folders, so "2" comes in 16 times. unique drops only neighbours that are
        // equal, hence the sort first. What remains is 28 entries: metadata.json, 3 zooms, 6
        // columns and 18 files.
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(TreeEntries(dir / "tiles"), expected);
        EXPECT_EQ(ReadFileBytes(dir / "tiles" / "metadata.json"), TileSetJson(JapanInfo(0, 3), format));
    }
}

TEST(TileDirectory, MetadataReadsAsTheArchivesDescription)
{
    if (!HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    const TempDir dir;
    const TileSet set = SomeTiles();
    WriteTiles(dir / "tiles", TileFormat::Png, JapanInfo(0, 3), set, ArrivalOrders(set.size()).front());
    WriteTiles(dir / "set.pmtiles", TileFormat::Png, JapanInfo(0, 3), set, ArrivalOrders(set.size()).front());
    // The peer reads the folder's JSON file directly and the archive through a dump; PeerFacts
    // keeps the metadata lines of both, so the two maps can be compared.
    const auto folder = PeerFacts(NodePeer({"json", (dir / "tiles" / "metadata.json").string()}), "metadata");
    const auto archive = PeerFacts(NodePeer({"dump", (dir / "set.pmtiles").string()}), "metadata");
    // Without the count, two empty maps would pass as equal when the peer printed no metadata
    // lines.
    EXPECT_EQ(folder.size(), 10u);
    EXPECT_EQ(folder, archive);
}

TEST(TileDirectory, SameFolderWhateverOrderTheTilesCome)
{
    const TileSet set = SomeTiles();
    std::vector<std::string> firstEntries;
    for (const auto& order : ArrivalOrders(set.size())) {
        const TempDir out;
        WriteTiles(out / "tiles", TileFormat::Webp, JapanInfo(0, 3), set, order);
        std::vector<std::string> entries = TreeEntries(out / "tiles");
        for (std::string& entry : entries) {
            // The path is built before the file's bytes are appended to the entry, as the entry is
            // no longer a path afterwards.
            const auto path = out / "tiles" / entry;
            if (std::filesystem::is_regular_file(path)) entry.append(" ").append(ReadFileBytes(path));
        }
        // The first order sets the measure and is compared with itself; the later ones are
        // compared with it. The list is empty just in the first round, since a written folder has
        // entries.
        if (firstEntries.empty()) firstEntries = entries;
        EXPECT_EQ(entries, firstEntries);
    }
}

TEST(TileDirectory, AnExistingFolderTakesTheSet)
{
    const TempDir dir;
    // The folder and one of its zoom folders are there already. The set must go into both:
    // 2/3/1.png lands in the old "2", and the foreign README stays.
    std::filesystem::create_directories(dir / "tiles" / "2");
    WriteFileBytes(dir / "tiles" / "README", "kept");
    WriteTiles(dir / "tiles", TileFormat::Png, JapanInfo(0, 3), SomeTiles(), ArrivalOrders(SomeTiles().size()).front());
    EXPECT_EQ(ReadFileBytes(dir / "tiles" / "README"), "kept");
    EXPECT_EQ(ReadFileBytes(dir / "tiles" / "2" / "3" / "1.png"), "tile 2/3/1");
}

}  // namespace
