// Web Mercator tile arithmetic that needs no peer: the natural zooms the
// header gives for GSI's grids, the tiles that cover a box, and the pixel
// and tile conversions against each other.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "raster/WebMercator.h"

namespace korvale::raster {
namespace {

constexpr double ArcSecond = 1.0 / 3600.0;

TEST(WebMercatorTest, NaturalZoomsOfGsisGridsOverJapan)
{
    // A step of 0.25 is exact in binary, so the loop does reach 46.0. The latitudes 33.0 and 33.25
    // lie on either side of the change at 33.14 below.
    for (double latitude = 24.0; latitude <= 46.0; latitude += 0.25) {
        SCOPED_TRACE(latitude);
        for (const int tileSize : {256, 512}) {
            // A tile of 512 pixels has at zoom z the pixel size a tile of 256 has at z + 1, so its
            // natural zoom is one less.
            const int less = tileSize == 512 ? 1 : 0;
            // In longitude the cell is 2.25 / 3600 = 0.000625 degrees. With 256 pixels a tile,
            // zoom 11 has pixels of 360 / (256 * 2048) = 0.000687, still too large, and zoom 12
            // has 0.000343.
            EXPECT_EQ(NaturalZoomOfGeographic(2.25 * ArcSecond, 1.5 * ArcSecond, latitude, tileSize), 12 - less);
            EXPECT_EQ(NaturalZoomOfGeographic(0.4 * ArcSecond, 0.4 * ArcSecond, latitude, tileSize), 14 - less);
            EXPECT_EQ(NaturalZoomOfGeographic(0.2 * ArcSecond, 0.2 * ArcSecond, latitude, tileSize), 15 - less);
            // A pixel of zoom 17 is 1.1943 m cos(latitude): 1 m from 33.14 N.
            EXPECT_EQ(NaturalZoomOfMetres(1.0, latitude, tileSize), (latitude >= 33.14 ? 17 : 18) - less);
        }
    }
}

TEST(WebMercatorTest, TheNaturalZoomIsTheFirstWhosePixelIsNoLargerThanTheCell)
{
    for (const double cell : {0.3, 1.0, 5.0, 10.0, 50.0, 1000.0})
        for (const double latitude : {0.0, 35.0, 60.0}) {
            const int zoom = NaturalZoomOfMetres(cell, latitude, 256);
            // Ground width of a pixel, worked out apart from the header's function: the world's
            // width over its pixels, shrunk by cos(latitude). For a cell of 10 m at the equator,
            // zoom 13 gives 19.11 m and zoom 14 gives 9.55 m, so 14 is expected.
            auto pixel = [&](int z) { return 2 * MercatorHalfWorld * std::cos(latitude * M_PI / 180) / (256 << z); };
            EXPECT_LE(pixel(zoom), cell);
            // Zoom 0 has no coarser zoom to compare with, and a shift by -1 would be undefined.
            if (zoom > 0) { EXPECT_GT(pixel(zoom - 1), cell); }
        }
    // A pixel exactly the size of the cell is no larger than it.
    EXPECT_EQ(NaturalZoomOfGeographic(360.0 / (256 << 10), 1.0, 0.0, 256), 10);
}

TEST(WebMercatorTest, TheTilesCoveringABoxAreThoseItTouches)
{
    // The third box ends exactly on tile edges. The last one runs past the latitude where the
    // projection stops, so its rows must end at the first and last of the zoom.
    const std::vector<GeoBox> boxes = {{122.9, 24.0, 153.99, 45.56},  // Japan
                                       {139.70, 35.60, 139.80, 35.72},
                                       {-180.0, 0.0, 0.0, 85.0511287798066},
                                       {10.0, -89.0, 20.0, 89.0}};
    for (const GeoBox& box : boxes)
        for (const int zoom : {0, 1, 5, 12, 17}) {
            SCOPED_TRACE(testing::Message() << box.West << " " << box.South << " zoom " << zoom);
            const TileRange range = TilesCovering(box, zoom);
            ASSERT_GT(range.Count(), 0);
            auto touches = [&](int x, int y) {
                // Strict comparisons: a tile that only shares an edge with the box does not touch
                // it.
                const GeoBox t = TileBoundsDegrees({zoom, x, y});
                return t.West < box.East && box.West < t.East && t.South < box.North && box.South < t.North;
            };
            const int last = (1 << zoom) - 1;
            // Columns and rows are independent, so if the corner tiles touch the box, all between
            // them do. One step beyond each side then shows that the range is not too small.
            for (const int x : {range.MinX, range.MaxX})
                for (const int y : {range.MinY, range.MaxY}) EXPECT_TRUE(touches(x, y)) << x << " " << y;
            // A side that already lies on the world's edge has no neighbour to test; at zoom 0
            // none of these four checks runs.
            if (range.MinX > 0) { EXPECT_FALSE(touches(range.MinX - 1, range.MinY)); }
            if (range.MaxX < last) { EXPECT_FALSE(touches(range.MaxX + 1, range.MinY)); }
            if (range.MinY > 0) { EXPECT_FALSE(touches(range.MinX, range.MinY - 1)); }
            if (range.MaxY < last) { EXPECT_FALSE(touches(range.MinX, range.MaxY + 1)); }
        }
    // A box on tile edges takes no tile beyond them.
    const TileRange quarter = TilesCovering({-180.0, 0.0, 0.0, 85.0511287798066}, 1);
    // The box is the north-west quarter of the world, which is tile 0, 0 of zoom 1. Counting the
    // tiles that begin on its east and south edges would give 1 for MaxX and MaxY.
    EXPECT_EQ(quarter.MinX, 0);
    EXPECT_EQ(quarter.MaxX, 0);
    EXPECT_EQ(quarter.MinY, 0);
    EXPECT_EQ(quarter.MaxY, 0);
}

TEST(WebMercatorTest, PixelsTilesMetresAndDegreesAgree)
{
    // Longitude 180 is the right edge of the world and has to come back as 180, not as -180. The
    // latitudes stay within the projection's limit of about 85.0511.
    for (const int zoom : {0, 7, 15, 20})
        for (const double longitude : {-179.9, -0.3, 139.76, 180.0})
            for (const double latitude : {-85.0, -12.5, 0.0, 35.68, 85.05}) {
                const double x = PixelXOfLongitude(longitude, zoom, 512), y = PixelYOfLatitude(latitude, zoom, 512);
                // 1e-9 degrees is about 0.1 mm on the ground.
                EXPECT_NEAR(LongitudeOfPixelX(x, zoom, 512), longitude, 1e-9);
                EXPECT_NEAR(LatitudeOfPixelY(y, zoom, 512), latitude, 1e-9);
            }
    const TileId tile{14, 14552, 6451};
    const MercatorBox m = TileBoundsMetres(tile);
    const GeoBox d = TileBoundsDegrees(tile);
    EXPECT_NEAR(MercatorX(d.West), m.West, 1e-6);
    EXPECT_NEAR(MercatorX(d.East), m.East, 1e-6);
    EXPECT_NEAR(MercatorY(d.North), m.North, 1e-6);
    EXPECT_NEAR(MercatorY(d.South), m.South, 1e-6);
    // The world's width over the 2^14 tiles of a row, about 2446 m.
    EXPECT_NEAR(m.East - m.West, 2 * MercatorHalfWorld / 16384, 1e-6);
    // The top of the world is compared exactly in metres; in degrees it passes through
    // transcendental functions, hence the tolerance in the next check.
    EXPECT_EQ(TileBoundsMetres({0, 0, 0}).North, MercatorHalfWorld);
    EXPECT_NEAR(TileBoundsDegrees({0, 0, 0}).North, MercatorMaxLatitude, 1e-12);
}

}  // namespace
}  // namespace korvale::raster
