// PMTiles archives as the pmtiles package (the reader web maps use) reads
// them: its header, every directory, every tile and the metadata, for a
// pyramid with runs of repeated tiles and a set large enough for leaf
// directories; the same bytes whatever order the tiles came in.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "base/TextFormat.h"
#include "support/TestSupport.h"
#include "tiles/ImageCodec.h"
#include "tiles/TileSink.h"
#include "tilespeer/TilesPeers.h"

namespace {

using namespace korvale::test;
using namespace korvale::tiles;

// Every tile of z0 to z4; the southern quarter of each zoom is sea, one
// tile's bytes repeated, which makes runs along the curve and repeats far
// apart. The others differ.
TileSet Pyramid()
{
    const std::vector<std::uint8_t> zeros(8 * 8 * 3, 0);
    // Written by the PNG encoder once and then shared, so all sea tiles have equal bytes.
    const std::string sea = EncodePng({zeros.data(), 8, 8, 3, 0});
    TileSet set;
    for (int z = 0; z <= 4; ++z) {
        const int side = 1 << z;
        for (int x = 0; x < side; ++x) {
            for (int y = 0; y < side; ++y) {
                // At zoom 4 the sea is rows 12 to 15, at zoom 2 only row 3; at zoom 1 no row
                // qualifies, as 4 is less than 6. Of the 341 tiles 84 are sea, which leaves 258
                // different contents. Land tiles are plain text, because the test compares bytes
                // and never decodes them.
                set[{z, x, y}] = 4 * y >= 3 * side && z > 0
                                     ? sea
                                     : "land " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
            }
        }
    }
    return set;
}

// 20,000 tiny tiles of z12, each different: their entries do not fit in a
// root directory.
TileSet Crowd()
{
    TileSet set;
    for (int x = 3600; x < 3700; ++x) {
        // The y range spans 200 values, far fewer than the factor 7919, so no two tiles get the
        // same number.
        for (int y = 1500; y < 1700; ++y) set[{12, x, y}] = std::to_string(x * 7919u + y);
    }
    return set;
}

// The number the header must give as its count of contents: repeats count once, wherever they lie.
std::size_t DistinctContents(const TileSet& set)
{
    std::set<std::string> contents;
    for (const auto& [key, bytes] : set) contents.insert(bytes);
    return contents.size();
}

// A set to be written, with the zooms and format to declare for it. Make is a function so that
// each test builds the set when it needs it.
struct Archive {
    const char* Name;
    TileSet (*Make)();
    int MinZoom, MaxZoom;
    TileFormat Format;
};
// The crowd declares zooms 10 to 12 but has tiles at 12 only, so the header's lowest zoom must
// come from the TileSetInfo and not from the tiles.
const Archive Archives[] = {
    {"pyramid", Pyramid, 0, 4, TileFormat::Png},
    {"crowd", Crowd, 10, 12, TileFormat::Webp},
};

TEST(PmTiles, ThePmtilesPackageReadsEveryTile)
{
    if (!HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    for (const Archive& archive : Archives) {
        SCOPED_TRACE(archive.Name);
        const TempDir dir;
        const TileSet set = archive.Make();
        const TileSetInfo info = JapanInfo(archive.MinZoom, archive.MaxZoom);
        WriteTiles(dir / "set.pmtiles", archive.Format, info, set, ArrivalOrders(set.size()).back());
        // The first word of each line tells its kind: header, directory, tile or metadata.
        const std::vector<std::string> lines = NodePeer({"dump", (dir / "set.pmtiles").string()});

        const auto header = PeerFacts(lines, "header");
        EXPECT_EQ(header.at("specVersion"), "3");
        EXPECT_EQ(header.at("clustered"), "true");
        EXPECT_EQ(header.at("internalCompression"), "2") << "gzip";
        EXPECT_EQ(header.at("tileCompression"), "1") << "none";
        // The PMTiles codes for tile types: 2 is PNG, 4 is WebP.
        EXPECT_EQ(header.at("tileType"), archive.Format == TileFormat::Png ? "2" : "4");
        EXPECT_EQ(header.at("minZoom"), std::to_string(archive.MinZoom));
        EXPECT_EQ(header.at("maxZoom"), std::to_string(archive.MaxZoom));
        EXPECT_EQ(header.at("centerZoom"), std::to_string(info.CenterZoom));
        const struct {
            const char* Name;
            double Value;
        } degrees[] = {{"minLon", info.Bounds.West},         {"minLat", info.Bounds.South},
                       {"maxLon", info.Bounds.East},         {"maxLat", info.Bounds.North},
                       {"centerLon", info.CenterLongitude},  {"centerLat", info.CenterLatitude}};
        // The header stores degrees as whole numbers of 1e-7, so a value may be off by up to one
        // such step; the extra hundredth leaves room for floating-point error.
        for (const auto& d : degrees) EXPECT_NEAR(korvale::base::ParseCDouble(header.at(d.Name)), d.Value, 1.01e-7) << d.Name;
        // Addressed tiles count each place, contents count each different run of bytes: 341 and
        // 258 for the pyramid, 20,000 for both in the crowd.
        EXPECT_EQ(header.at("numAddressedTiles"), std::to_string(set.size()));
        EXPECT_EQ(header.at("numTileContents"), std::to_string(DistinctContents(set)));
        // The root lies within the first 16 KiB, which readers fetch at once.
        EXPECT_LE(std::stoull(header.at("rootDirectoryOffset")) + std::stoull(header.at("rootDirectoryLength")), 16384u);

        TileSet read;
        int leaves = 0;
        int runs = 0;
        for (const std::string& line : lines) {
            if (line.rfind("directory ", 0) == 0) {
                int depth = 0, count = 0, longRuns = 0;
                ASSERT_EQ(std::sscanf(line.c_str(), "directory %d %d %d", &depth, &count, &longRuns), 3);
                // Depth 1 is a directory below the root, that is, a leaf; the comparison adds 1 or
                // 0.
                leaves += depth == 1;
                runs += longRuns;
                EXPECT_GT(count, 0) << "a directory must hold entries";
            } else if (line.rfind("tile ", 0) == 0) {
                int z = 0;
                int x = 0, y = 0;
                char base64[4096] = "";
                // The width 4095 leaves room for the closing zero in the buffer. A longer text
                // would be cut and then fail the comparison with the set.
                ASSERT_EQ(std::sscanf(line.c_str(), "tile %d %d %d %4095s", &z, &x, &y, base64), 4) << line;
                // emplace does not replace an entry, so its flag shows a tile that was reported
                // twice, which plain assignment would hide.
                EXPECT_TRUE(read.emplace(TileId{z, x, y}, FromBase64(base64)).second) << "tile twice: " << line;
            }
        }
        EXPECT_TRUE(read == set) << read.size() << " tiles read of " << set.size();
        // Tells the two archives apart by size: 20,000 tiles against 341.
        if (set.size() > 10000) {
            EXPECT_GT(leaves, 1) << "the crowd needs leaf directories";
        } else {
            EXPECT_EQ(leaves, 0) << "the pyramid fits in the root";
            EXPECT_GT(runs, 0) << "repeated neighbours make runs";
        }
    }
}

TEST(PmTiles, MetadataIsTheSetsDescription)
{
    if (!HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    const TempDir dir;
    const TileSet set = Pyramid();
    WriteTiles(dir / "set.pmtiles", TileFormat::Webp, JapanInfo(0, 4), set, ArrivalOrders(set.size()).front());
    const auto metadata = PeerFacts(NodePeer({"dump", (dir / "set.pmtiles").string()}), "metadata");
    // Values are compared as JSON text: strings keep their quotes and escapes, while the zooms and
    // the arrays of bounds and centre are bare numbers. The last number of the centre is its zoom.
    const std::map<std::string, std::string> expected = {
        {"name", "\"標高タイル test\""},
        {"description", "\"heights \\\"quoted\\\", a tab\\tand a line\\nend\""},
        {"attribution", "\"<a href=\\\"https://maps.gsi.go.jp/development/ichiran.html\\\">国土地理院</a>\""},
        {"type", "\"baselayer\""},
        {"format", "\"webp\""},
        {"encoding", "\"terrarium\""},
        {"bounds", "[122.93,20.42,153.99,45.56]"},
        {"center", "[139.7671,35.6812,0]"},
        {"minzoom", "0"},
        {"maxzoom", "4"},
    };
    EXPECT_EQ(metadata, expected);
}

TEST(PmTiles, SameBytesWhateverOrderTheTilesCome)
{
    for (const Archive& archive : Archives) {
        SCOPED_TRACE(archive.Name);
        const TempDir dir;
        const TileSet set = archive.Make();
        const TileSetInfo info = JapanInfo(archive.MinZoom, archive.MaxZoom);
        std::string first;
        // Each order writes over the same file; the first result is the reference for the rest.
        for (const auto& order : ArrivalOrders(set.size())) {
            WriteTiles(dir / "set.pmtiles", archive.Format, info, set, order);
            const std::string bytes = ReadFileBytes(dir / "set.pmtiles");
            if (first.empty()) first = bytes;
            EXPECT_TRUE(bytes == first);
        }
        EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"set.pmtiles"});
        // The gzipped metadata and root carry no time and name no system.
        for (const std::size_t offsetField : {8u, 24u}) {
            std::uint64_t at = 0;
            // Header numbers are 64-bit little-endian, so the bytes are taken from the last to the
            // first: 7F followed by seven zeros gives 127. Field 8 is the root directory's offset,
            // field 24 the metadata's.
            for (int i = 7; i >= 0; --i) at = (at << 8) | static_cast<unsigned char>(first[offsetField + static_cast<std::size_t>(i)]);
            // Keeps the ten bytes read next inside the file.
            ASSERT_LT(at + 10, first.size());
            // A gzip header: two magic bytes, method 8 for deflate, no flags, four zero bytes of
            // time, no extra flags, and 255 for an unknown system. The length 10 is given because
            // the text holds zero bytes, at which a plain literal would end.
            EXPECT_EQ(first.substr(at, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
        }
    }
}

// Repeats are found by a 32-bit hash of the bytes (std::hash, cut to 32
// bits) and then compared byte for byte: two different tiles whose hashes
// agree stay two tiles.
TEST(PmTiles, TilesWhoseHashesAgreeStayApart)
{
    if (!HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string a, b;
    // Runs until two texts share a hash. With 32 bits that takes about 80,000 tries on average,
    // since any pair will do.
    for (std::uint32_t i = 0; b.empty(); ++i) {
        const std::string bytes = "tile" + std::to_string(i);
        // Has to be the same hash, cut the same way, as the one used to find repeats; with another
        // one the pair would no longer collide there and the test would prove nothing.
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(bytes));
        const auto [it, fresh] = seen.emplace(hash, bytes);
        // The texts differ because each i gives another number, so a repeated hash is a true
        // collision and not a repeated tile.
        if (!fresh) a = it->second, b = bytes;
    }
    // The text a stands at two places and b between them, so one check covers both sides: equal
    // bytes are stored once, colliding ones apart, which makes two contents for three tiles.
    const TileSet set = {{{3, 1, 1}, a}, {{3, 1, 2}, b}, {{3, 5, 5}, a}};
    const TempDir dir;
    WriteTiles(dir / "set.pmtiles", TileFormat::Png, JapanInfo(0, 3), set, {2, 1, 0});
    const std::vector<std::string> lines = NodePeer({"dump", (dir / "set.pmtiles").string()});
    EXPECT_EQ(PeerFacts(lines, "header").at("numTileContents"), "2");
    TileSet read;
    for (const std::string& line : lines) {
        int z = 0;
        int x = 0, y = 0;
        char base64[256] = "";
        // Lines of other kinds do not match the word tile and are passed over. The texts are
        // short, so 255 characters of base64 are ample.
        if (std::sscanf(line.c_str(), "tile %d %d %d %255s", &z, &x, &y, base64) == 4)
            read[{z, x, y}] = FromBase64(base64);
    }
    EXPECT_TRUE(read == set);
}

}  // namespace
