// Tile ids: the format's own examples, every tile of the coarse zooms there
// and back, and the pmtiles package's numbering of tiles up to the finest
// zoom it can address.
#include "tiles/TileId.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tilespeer/TilesPeers.h"

namespace {

using korvale::tiles::IsValidTile;
using korvale::tiles::MaxTileZoom;
using korvale::tiles::TileIdOf;
using korvale::tiles::TileId;
using korvale::tiles::TileOfId;

// The first id of zoom z is the number of coarser tiles, (4^z - 1) / 3: 21 for z3 and 366503875925
// for z20. The table is checked in both directions.
TEST(TileId, FollowsTheFormatsNumbering)
{
    // z0; the four z1 tiles along the curve; the first of z2, z3 and z20
    // (the count of the coarser tiles); the z12 example of the reference
    // implementations' tests.
    const struct {
        TileId Key;
        std::uint64_t Id;
    } cases[] = {
        {{0, 0, 0}, 0},   {{1, 0, 0}, 1},   {{1, 0, 1}, 2},   {{1, 1, 1}, 3},
        {{1, 1, 0}, 4},   {{2, 0, 0}, 5},   {{3, 0, 0}, 21},  {{20, 0, 0}, 366503875925},
        {{12, 3423, 1763}, 19078479},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TileIdOf(c.Key), c.Id) << c.Key.Zoom << "/" << c.Key.X << "/" << c.Key.Y;
        EXPECT_EQ(TileOfId(c.Id), c.Key) << c.Id;
    }
}

// Zoom z has 4^z tiles. If their ids all fall in a range of 4^z numbers and none comes twice, the
// range is filled without gaps. For z2 that is 5 to 20, and z3 starts at 21.
TEST(TileId, EveryTileOfTheCoarseZoomsHasItsOwnIdAndComesBack)
{
    std::uint64_t expected = 0;
    for (int z = 0; z <= 7; ++z) {
        std::vector<bool> seen(std::size_t{1} << (2 * z));
        const std::uint64_t first = expected;
        for (int x = 0; x < (1 << z); ++x) {
            for (int y = 0; y < (1 << z); ++y) {
                const std::uint64_t id = TileIdOf({z, x, y});
                // These two are ASSERTs because the id becomes an index below. An id under first
                // would wrap round in the unsigned subtraction, and one past the range would read
                // outside seen.
                ASSERT_GE(id, first);
                ASSERT_LT(id - first, seen.size());
                EXPECT_FALSE(seen[id - first]);
                seen[id - first] = true;
                EXPECT_EQ(TileOfId(id), (TileId{z, x, y}));
            }
        }
        expected += seen.size();
    }
}

TEST(TileId, KeysOutsideTheirZoomAreNoTiles)
{
    EXPECT_TRUE(IsValidTile({0, 0, 0}));
    // The last tile of the finest zoom, in the far corner, is still valid.
    EXPECT_TRUE(IsValidTile({MaxTileZoom, (1 << MaxTileZoom) - 1, (1 << MaxTileZoom) - 1}));
    EXPECT_FALSE(IsValidTile({-1, 0, 0}));
    EXPECT_FALSE(IsValidTile({MaxTileZoom + 1, 0, 0}));
    EXPECT_FALSE(IsValidTile({3, 8, 0}));
    EXPECT_FALSE(IsValidTile({3, 0, 8}));
    // The first id of the finest zoom plus its 4^MaxTileZoom tiles is the first id that belongs to
    // no valid tile.
    const std::uint64_t pastLast = TileIdOf({MaxTileZoom, 0, 0}) + (std::uint64_t{1} << (2 * MaxTileZoom));
    // TileOfId does not throw for such an id. It answers with a zoom one too fine, which
    // IsValidTile refuses, so a caller can tell by checking the result.
    EXPECT_EQ(TileOfId(pastLast).Zoom, MaxTileZoom + 1);
    EXPECT_EQ(TileOfId(pastLast - 1).Zoom, MaxTileZoom);
}

TEST(TileId, MatchesThePmtilesPackage)
{
    if (!korvale::test::HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    std::vector<TileId> keys;
    // A fixed seed: the same tiles are compared in each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int z = 0; z <= MaxTileZoom; ++z) {
        // Also the mask for the random tiles below. It has the low z bits set, so masking keeps a
        // number within 0 to last: at zoom 3, last is 7. At zoom 0 the corners and random tiles
        // are all 0/0/0, which does no harm as answers are matched by position.
        const int last = (1 << z) - 1;
        keys.push_back({z, 0, 0});
        keys.push_back({z, last, 0});
        keys.push_back({z, 0, last});
        keys.push_back({z, last, last});
        for (int i = 0; i < 8; ++i) {
            keys.push_back({z, static_cast<int>(random() & static_cast<unsigned>(last)), static_cast<int>(random() & static_cast<unsigned>(last))});
        }
    }
    // All tiles go to the peer in two runs, not one run per tile. "ids" takes three arguments for
    // a tile and "zxy" takes one.
    std::vector<std::string> idArgs{"ids"};
    std::vector<std::string> zxyArgs{"zxy"};
    for (const TileId& k : keys) {
        idArgs.insert(idArgs.end(), {std::to_string(k.Zoom), std::to_string(k.X), std::to_string(k.Y)});
        zxyArgs.push_back(std::to_string(TileIdOf(k)));
    }
    const std::vector<std::string> ids = korvale::test::NodePeer(idArgs);
    const std::vector<std::string> zxys = korvale::test::NodePeer(zxyArgs);
    // The answers are matched to keys by position, so a missing line must stop the test before the
    // loop indexes past the end.
    ASSERT_EQ(ids.size(), keys.size());
    ASSERT_EQ(zxys.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const TileId& k = keys[i];
        const std::string name = std::to_string(k.Zoom) + " " + std::to_string(k.X) + " " + std::to_string(k.Y);
        EXPECT_EQ(ids[i], std::to_string(TileIdOf(k))) << name;
        EXPECT_EQ(zxys[i], name);
    }
}

}  // namespace
