// A part of a sharded tile set read back as it was written: its header, its
// tiles and heights in their order, an empty part; a part cut short at any
// byte, or with bytes after its end, is told as damaged, and a file of
// another kind as no part.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Error.h"
#include "dem/DemGrid.h"
#include "support/TestSupport.h"
#include "tiles/TilePart.h"
#include "tilespeer/TilesPeers.h"

namespace {

using namespace korvale::test;
using namespace korvale::tiles;
using korvale::base::Error;
using korvale::base::MessageId;

TilePartHeader Header(int k, int n)
{
    TilePartHeader h;
    h.Run = 0x0123456789abcdefull;
    h.K = k;
    h.N = n;
    h.ShardZoom = 9;
    h.TileSize = 256;
    h.Format = TileFormat::Png;
    h.Encoding = korvale::raster::HeightEncoding::Gsi;
    h.NoDataAlpha = true;
    h.Info = JapanInfo(5, 12);
    h.Info.Attribution = "<a href=\"https://www.gsi.go.jp/\">国土地理院</a>";
    return h;
}

std::vector<float> Heights()
{
    std::vector<float> heights(256 * 256);
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>(i % 977) * 0.25f - 3.5f;
    heights[5] = korvale::dem::NoData;
    heights[6] = std::nanf("");
    return heights;
}

void WritePart(const std::filesystem::path& path, const TilePartHeader& header)
{
    const auto part = OpenTilePart(path, header);
    part->Add({12, 3638, 1612}, "tile one");
    part->AddHeights({9, 454, 201}, Heights());
    part->Add({10, 909, 403}, std::string("\0two\0", 5));
    part->Finish();
}

TEST(TilePart, ReadsBackWhatWasWritten)
{
    const TempDir dir;
    const TilePartHeader written = Header(2, 3);
    WritePart(dir / "p", written);
    ASSERT_TRUE(IsTilePart(dir / "p"));
    TilePartReader reader(dir / "p");
    const TilePartHeader& h = reader.Header();
    EXPECT_EQ(h.Run, written.Run);
    EXPECT_EQ(h.K, 2);
    EXPECT_EQ(h.N, 3);
    EXPECT_EQ(h.ShardZoom, 9);
    EXPECT_EQ(h.TileSize, 256);
    EXPECT_EQ(h.Format, TileFormat::Png);
    EXPECT_EQ(h.Encoding, korvale::raster::HeightEncoding::Gsi);
    EXPECT_TRUE(h.NoDataAlpha);
    EXPECT_EQ(h.Info.Attribution, written.Info.Attribution);
    EXPECT_EQ(TileSetJson(h.Info, TileFormat::Png), TileSetJson(written.Info, TileFormat::Png));

    // The heights as they came, then the tiles by their ids (whatever order
    // they came in).
    TilePartReader::Record r;
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.Tile, (TileId{9, 454, 201}));
    EXPECT_TRUE(r.Bytes.empty());
    const std::vector<float> heights = Heights();
    ASSERT_EQ(r.Heights.size(), heights.size());
    // Bit for bit, NaN and NoData included.
    EXPECT_EQ(std::memcmp(r.Heights.data(), heights.data(), heights.size() * sizeof(float)), 0);
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.Tile, (TileId{10, 909, 403}));
    EXPECT_EQ(r.Bytes, std::string("\0two\0", 5));
    ASSERT_TRUE(reader.Next(r));
    EXPECT_EQ(r.Tile, (TileId{12, 3638, 1612}));
    EXPECT_EQ(r.Bytes, "tile one");
    EXPECT_FALSE(reader.Next(r));
    EXPECT_FALSE(reader.Next(r));
}

TEST(TilePart, APartWithoutTilesIsWhole)
{
    const TempDir dir;
    OpenTilePart(dir / "empty", Header(1, 1))->Finish();
    TilePartReader reader(dir / "empty");
    TilePartReader::Record r;
    EXPECT_FALSE(reader.Next(r));
}

TEST(TilePart, WritingRefusesWhatNoPartHolds)
{
    const TempDir dir;
    EXPECT_THROW(OpenTilePart(dir / "p", Header(4, 3)), std::invalid_argument);
    TilePartHeader offZoom = Header(1, 1);
    offZoom.ShardZoom = 13;
    EXPECT_THROW(OpenTilePart(dir / "p", offZoom), std::invalid_argument);
    const auto part = OpenTilePart(dir / "p", Header(1, 2));
    EXPECT_THROW(part->AddHeights({10, 908, 402}, Heights()), std::invalid_argument);  // not the shard zoom
    EXPECT_THROW(part->AddHeights({9, 454, 201}, std::vector<float>(10)), std::invalid_argument);
    EXPECT_THROW(part->Add({4, 14, 6}, "below the set"), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir / "p"));  // never finished
}

MessageId ReadAll(const std::filesystem::path& path)
{
    try {
        TilePartReader reader(path);
        TilePartReader::Record r;
        while (reader.Next(r)) {
        }
    } catch (const Error& e) {
        EXPECT_EQ(e.Path(), path.string());
        return e.Id();
    }
    return MessageId::Unexpected;  // read whole
}

TEST(TilePart, ACutOrLengthenedPartIsDamaged)
{
    const TempDir dir;
    WritePart(dir / "p", Header(1, 2));
    const std::string bytes = ReadFileBytes(dir / "p");
    // Lengths short of the whole: inside the signature no part at all, after
    // it a damaged one. Every length through the header and the records'
    // fields, then along the heights, and the last bytes one by one.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length < bytes.size(); ++length)
        if (length < 400 || length % 1009 == 0 || length + 40 >= bytes.size()) lengths.push_back(length);
    for (const std::size_t length : lengths) {
        WriteFileBytes(dir / "cut", bytes.substr(0, length));
        const MessageId id = ReadAll(dir / "cut");
        EXPECT_EQ(id, length < 16 ? MessageId::NotATilePart : MessageId::TilePartBroken) << length;
    }
    WriteFileBytes(dir / "long", bytes + "x");
    EXPECT_EQ(ReadAll(dir / "long"), MessageId::TilePartBroken);
    WriteFileBytes(dir / "other", "\x89PNG\r\n\x1a\n and more bytes than a signature");
    EXPECT_FALSE(IsTilePart(dir / "other"));
    EXPECT_EQ(ReadAll(dir / "other"), MessageId::NotATilePart);
    EXPECT_FALSE(IsTilePart(dir.Path()));
}

}  // namespace
