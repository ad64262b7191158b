// The GRS80 row routine must give exactly the bits of its per-point routine,
// as the Bessel one does: the viewer converts a tile's rows with the row
// routine and its corners point by point.
#include "geo/GeoConv.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace korvale::geo;

class Grs80Row : public ::testing::Test {};

TEST_F(Grs80Row, RowsMatchPerPointBitForBitInEveryZone)
{
    // A 10 m tile's lattice (1125 x 750 cells of 0.4") over 2 x 3 degrees
    // around each origin, every 250th row; zone 0 takes the zone 9 fallback.
    constexpr int Columns = 1125;
    const double step = 1.0 / 9000.0;
    for (int zone = 0; zone <= ZoneCount; ++zone) {
        const ZoneRow o = ZoneOrigin(zone);
        std::vector<double> longitudes(Columns);
        for (int k = 0; k < Columns; ++k) longitudes[k] = o.OriginLongitude - 1.5 + (k + 0.5) * (3.0 / Columns);
        std::vector<double> rowX(Columns), rowY(Columns);
        int differing = 0;
        for (int i = 0; i < 18000; i += 250) {
            const double latitude = o.OriginLatitude + 1.0 - (i + 0.5) * step;
            LatLonRowToPlane(latitude, longitudes.data(), Columns, rowX.data(), rowY.data(), zone, Grs80(), PlaneScale);
            for (int k = 0; k < Columns; ++k) {
                double x = 0.0, y = 0.0;
                LatLonToPlane(latitude, longitudes[k], x, y, zone, Grs80(), PlaneScale);
                if (std::memcmp(&x, &rowX[k], sizeof x) != 0 || std::memcmp(&y, &rowY[k], sizeof y) != 0) ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "zone " << zone;
    }
}

}  // namespace
