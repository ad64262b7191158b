// The row routine must give exactly the bits of the per-point routine: the
// listings and exports print these numbers, and a load converts its rows with
// the row routine while single points (the corners) go through LatLonToPlane.
#include "geo/GeoConv.h"

#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace korvale::geo;

constexpr int Columns = 200;

struct Block {
    double LowerLeftLatitude, LowerLeftLongitude, UpperRightLatitude, UpperRightLongitude;
    int RowCount;
};

// Counts the grid rows of a block, formed the way the loader forms them, whose
// row conversion differs in any bit from per-point conversion.
int RowsThatDiffer(const Block& b, int zone, std::string& firstDifference)
{
    const double latitudeStep = (b.UpperRightLatitude - b.LowerLeftLatitude) / b.RowCount;
    const double longitudeStep = static_cast<double>((b.UpperRightLongitude - b.LowerLeftLongitude) * 0.005L);
    std::array<double, Columns> longitudes{};
    for (int k = 0; k < Columns; ++k) {
        longitudes[k] = static_cast<double>(k * static_cast<long double>(longitudeStep) + b.LowerLeftLongitude);
    }

    int differing = 0;
    std::array<double, Columns> rowX{}, rowY{}, pointX{}, pointY{};
    for (int i = 0; i < b.RowCount; ++i) {
        const double latitude = static_cast<double>(i * static_cast<long double>(latitudeStep) + b.LowerLeftLatitude);
        LatLonRowToPlane(latitude, longitudes.data(), Columns, rowX.data(), rowY.data(), zone);
        for (int k = 0; k < Columns; ++k) LatLonToPlane(latitude, longitudes[k], pointX[k], pointY[k], zone);
        if (std::memcmp(rowX.data(), pointX.data(), sizeof rowX) != 0
            || std::memcmp(rowY.data(), pointY.data(), sizeof rowY) != 0) {
            if (differing++ == 0) firstDifference = "row " + std::to_string(i);
        }
    }
    return differing;
}

class RowToPlane : public ::testing::Test {};

TEST_F(RowToPlane, FullBlocksMatchPerPointBitForBitInEveryZone)
{
    // Zone 0 takes the zone 9 fallback. For each zone, a map sheet (5' by
    // 7'30") around the origin and a block over the whole zone (2 by 3 deg).
    for (int zone = 0; zone <= ZoneCount; ++zone) {
        const ZoneRow o = ZoneOrigin(zone);
        const double lat0 = o.OriginLatitude;
        const double lon0 = o.OriginLongitude;
        const Block blocks[] = {
            {lat0 - 2.5 / 60, lon0 - 3.75 / 60, lat0 + 2.5 / 60, lon0 + 3.75 / 60, 200},
            {lat0 - 1.0, lon0 - 1.5, lat0 + 1.0, lon0 + 1.5, 200},
        };
        for (const Block& b : blocks) {
            std::string first;
            EXPECT_EQ(RowsThatDiffer(b, zone, first), 0)
                << "zone " << zone << ", block at " << b.LowerLeftLatitude << ", " << b.LowerLeftLongitude
                << ": first at " << first;
        }
    }
}

TEST_F(RowToPlane, SpecialLongitudesMatchToo)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const std::vector<double> longitudes = {139.83333333333334, -0.0, 0.0, NaN, Inf, -Inf, 1e300, -180.0, 180.0};
    const int n = static_cast<int>(longitudes.size());
    for (double latitude : {36.0, -36.0, 0.0, 89.999, NaN}) {
        for (int zone : {9, 19, 0}) {
            std::vector<double> rowX(longitudes.size()), rowY(longitudes.size());
            LatLonRowToPlane(latitude, longitudes.data(), n, rowX.data(), rowY.data(), zone);
            for (int k = 0; k < n; ++k) {
                double x = 0.0, y = 0.0;
                LatLonToPlane(latitude, longitudes[k], x, y, zone);
                EXPECT_EQ(std::memcmp(&x, &rowX[k], sizeof x), 0) << latitude << ", " << longitudes[k];
                EXPECT_EQ(std::memcmp(&y, &rowY[k], sizeof y), 0) << latitude << ", " << longitudes[k];
            }
        }
    }
}

TEST_F(RowToPlane, OutputMayOverwriteTheLongitudes)
{
    std::array<double, 3> longitudes = {139.5, 139.9, 140.3};
    std::array<double, 3> x{}, y{};
    LatLonRowToPlane(35.9, longitudes.data(), 3, x.data(), y.data(), 9);
    std::array<double, 3> inPlaceX = longitudes, inPlaceY{};
    LatLonRowToPlane(35.9, inPlaceX.data(), 3, inPlaceX.data(), inPlaceY.data(), 9);
    EXPECT_EQ(std::memcmp(x.data(), inPlaceX.data(), sizeof x), 0);
    EXPECT_EQ(std::memcmp(y.data(), inPlaceY.data(), sizeof y), 0);
}

TEST_F(RowToPlane, EmptyRowWritesNothing)
{
    double longitude = 140.0, x = 7.0, y = 8.0;
    LatLonRowToPlane(36.0, &longitude, 0, &x, &y, 9);
    LatLonRowToPlane(36.0, &longitude, -5, &x, &y, 9);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(y, 8.0);
}

}  // namespace
