// Zone table, zone selection, degrees from DMS and the projection's reference
// points.
#include "geo/GeoConv.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using namespace korvale::geo;

// Besides serving as bad input, this prefills the outputs of several tests: no comparison with NaN
// holds, so a projection that left an output unwritten would fail there.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Expected projections are given to the millimetre (six decimals of a km),
// so a result may lie up to half a millimetre from them.
constexpr double HalfMm = 0.5e-6;

// Stricter than ==, which takes 0.0 and -0.0 as equal: here the sign of a zero counts, and a
// last-bit difference fails.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class GeoConv : public ::testing::Test {};

TEST_F(GeoConv, TableHoldsTheNearestDoubleOfEachOrigin)
{
    struct Row {
        double Latitude, Longitude;
    };
    // Row 0 is a placeholder that lets the zone number be the index; the loop below starts at 1
    // and leaves it unchecked. Thirds of a degree are written out to the nearest double, as in 132
    // + 10/60 = 132.16666666666666 for zone 3.
    const Row expected[ZoneCount + 1] = {
        {0, 0},       {33.0, 129.5}, {33.0, 131.0}, {36.0, 132.16666666666666}, {33.0, 133.5},
        {36.0, 134.33333333333334},  {36.0, 136.0}, {36.0, 137.16666666666666}, {36.0, 138.5},
        {36.0, 139.83333333333334},  {40.0, 140.83333333333334}, {44.0, 140.25}, {44.0, 142.25},
        {44.0, 144.25}, {26.0, 142.0}, {26.0, 127.5}, {26.0, 124.0}, {26.0, 131.0}, {20.0, 136.0},
        {26.0, 154.0},
    };
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        SCOPED_TRACE(zone);
        EXPECT_TRUE(SameBits(ZoneTable[zone].OriginLatitude, expected[zone].Latitude));
        EXPECT_TRUE(SameBits(ZoneTable[zone].OriginLongitude, expected[zone].Longitude));
    }
}

// The table is formed by the compiler; DmsToDegrees at run time must give the
// same bits from the same degrees and minutes, or a zone chosen here and an
// origin formed at run time would disagree.
TEST_F(GeoConv, TheConstantTableIsWhatDmsToDegreesGivesAtRunTime)
{
    static_assert(std::is_const_v<decltype(ZoneTable)>, "no one may write the zone table");
    struct Origin {
        double LatitudeDegrees, LatitudeMinutes, LongitudeDegrees, LongitudeMinutes;
    };
    // volatile: the sums below are formed when the test runs, not folded.
    volatile Origin origins[ZoneCount + 1] = {
        {0, 0, 0, 0},     {33, 0, 129, 30}, {33, 0, 131, 0},  {36, 0, 132, 10}, {33, 0, 133, 30},
        {36, 0, 134, 20}, {36, 0, 136, 0},  {36, 0, 137, 10}, {36, 0, 138, 30}, {36, 0, 139, 50},
        {40, 0, 140, 50}, {44, 0, 140, 15}, {44, 0, 142, 15}, {44, 0, 144, 15}, {26, 0, 142, 0},
        {26, 0, 127, 30}, {26, 0, 124, 0},  {26, 0, 131, 0},  {20, 0, 136, 0},  {26, 0, 154, 0},
    };
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        SCOPED_TRACE(zone);
        const volatile Origin& o = origins[zone];
        EXPECT_TRUE(SameBits(ZoneTable[zone].OriginLatitude, DmsToDegrees(o.LatitudeDegrees, o.LatitudeMinutes, 0)));
        EXPECT_TRUE(SameBits(ZoneTable[zone].OriginLongitude, DmsToDegrees(o.LongitudeDegrees, o.LongitudeMinutes, 0)));
    }
}

TEST_F(GeoConv, DmsToDegreesRoundsOnce)
{
    // 10/60 and 1/3600 are inexact; the sum must still be the nearest double.
    EXPECT_EQ(DmsToDegrees(132, 10, 0), 132.16666666666666);
    EXPECT_EQ(DmsToDegrees(35, 40, 0), 35.666666666666664);
    EXPECT_EQ(DmsToDegrees(35, 0, 1), 35.000277777777775);
    // 45/60 + 30.5/3600 = 0.75 + 0.00847222..., compared with == and no tolerance, so an extra
    // rounding on the way could show.
    EXPECT_EQ(DmsToDegrees(139, 45, 30.5), 139.75847222222222);
    EXPECT_TRUE(std::isnan(DmsToDegrees(NaN, 0, 0)));
}

TEST_F(GeoConv, SelectZoneTakesTheNearestOriginInDegrees)
{
    struct Case {
        double Latitude, Longitude;
        int Zone;
    };
    // Distance is taken in plain degrees. For 43.0, 141.35 the squares are 1 + 1.21 = 2.21 to zone
    // 11 and 1 + 0.81 = 1.81 to zone 12, so 12 wins. A coordinate that is not finite selects 0,
    // which is no zone.
    const Case cases[] = {
        {36.0, 139.83333333333334, 9},   // zone 9's origin itself
        {33.0, 130.25, 1},               // 0.75 deg from zones 1 and 2: the lower wins
        {44.0, 141.25, 11},              // 1.0 deg from zones 11 and 12: the lower wins
        {33.5, 133.5, 4},
        {35.666666666666664, 139.75, 9},
        {43.0, 141.35, 12},              // longitude not shortened by cos(latitude)
        {0.0, 0.0, 16},                  // far outside: still the nearest origin
        {20.0, 136.0, 18},
        {26.0, 154.0, 19},
        {NaN, 139.8, 0},
        {36.0, NaN, 0},
        {Inf, 139.8, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectZone(c.Latitude, c.Longitude), c.Zone) << c.Latitude << ", " << c.Longitude;
    }
}

TEST_F(GeoConv, ZoneOriginFallsBackToZoneNine)
{
    // Both neighbours of the valid range 1 to 19, and the extremes of int, must give zone 9's
    // origin instead of indexing the table.
    for (int zone : {0, -1, 20, INT_MIN, INT_MAX}) {
        const ZoneRow o = ZoneOrigin(zone);
        EXPECT_EQ(o.OriginLatitude, 36.0) << zone;
        EXPECT_EQ(o.OriginLongitude, 139.83333333333334) << zone;
    }
    // The last valid zone still gets its own row, so the fallback starts only at 20.
    EXPECT_EQ(ZoneOrigin(19).OriginLongitude, 154.0);
}

TEST_F(GeoConv, ProjectsTheReferencePoints)
{
    struct Case {
        double Latitude, Longitude;
        int Zone;
        double X, Y;  // km
    };
    // X is the northing and Y the easting, both from the zone's origin. At 36.0, 140.5 the point
    // lies on the origin's parallel, yet X is 0.205531 km because the parallel curves north of the
    // grid's east line away from the central meridian.
    const Case cases[] = {
        {33.5, 133.5, 4, 55.448641, 0.0},        // central meridian: the arc difference
        {37.0, 139.83333333333334, 9, 110.956486, 0.0},  // scale 1: a full degree of arc
        {35.666666666666664, 139.75, 9, -36.978180, -7.544233},
        {36.0, 140.5, 9, 0.205531, 60.102367},   // north of the origin's parallel
        {33.0, 130.25, 1, 0.249828, 70.082393},
        {35.5, 139.5, 9, -55.420219, -30.239576},
        {35.5, 139.5, 0, -55.420219, -30.239576},  // outside 1..19: zone 9
        {35.5, 139.5, 20, -55.420219, -30.239576},
        {35.5, 139.5, -1, -55.420219, -30.239576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Latitude << ", " << c.Longitude << " zone " << c.Zone);
        double x = NaN, y = NaN;
        LatLonToPlane(c.Latitude, c.Longitude, x, y, c.Zone);
        EXPECT_NEAR(x, c.X, HalfMm);
        EXPECT_NEAR(y, c.Y, HalfMm);
    }
}

TEST_F(GeoConv, OriginAndCentralMeridianAreExact)
{
    double x = NaN, y = NaN;
    LatLonToPlane(36.0, 139.83333333333334, x, y, 9);
    // Exactly +0.0 is required; -0.0 would fail, as would a remainder from subtracting the
    // origin's arc.
    EXPECT_TRUE(SameBits(x, 0.0));
    EXPECT_TRUE(SameBits(y, 0.0));

    for (int zone = 1; zone <= ZoneCount; ++zone) {
        const ZoneRow o = ZoneOrigin(zone);
        LatLonToPlane(o.OriginLatitude, o.OriginLongitude, x, y, zone);
        EXPECT_TRUE(SameBits(x, 0.0)) << zone;
        EXPECT_TRUE(SameBits(y, 0.0)) << zone;
        // Half a degree south on the central meridian: only the northing may move, and the easting
        // must stay +0.0 whatever the latitude.
        LatLonToPlane(o.OriginLatitude - 0.5, o.OriginLongitude, x, y, zone);
        EXPECT_LT(x, 0.0) << zone;
        EXPECT_TRUE(SameBits(y, 0.0)) << zone;
    }
}

TEST_F(GeoConv, SignsFollowTheQuadrant)
{
    double x = NaN, y = NaN;
    LatLonToPlane(36.5, 139.0, x, y, 9);  // north-west of the origin
    EXPECT_GT(x, 0.0);
    EXPECT_LT(y, 0.0);
    LatLonToPlane(35.5, 140.5, x, y, 9);  // south-east
    EXPECT_LT(x, 0.0);
    EXPECT_GT(y, 0.0);
}

TEST_F(GeoConv, GaussKrugerForwardTakesLongitudeFirst)
{
    double x = NaN, y = NaN;
    LatLonToPlane(35.666666666666664, 139.75, x, y, 9);
    // Longitude comes first here and latitude second, the reverse of LatLonToPlane. The point's
    // northing and easting differ (about -36.98 and -7.54 km), so swapped results would be caught
    // too.
    const PlanePair p = GaussKrugerForward(139.75, 35.666666666666664, 9);
    EXPECT_TRUE(SameBits(p.Northing, x));
    EXPECT_TRUE(SameBits(p.Easting, y));
}

TEST_F(GeoConv, NotANumberInGivesNotANumberOut)
{
    struct Case {
        double Latitude, Longitude;
        int Zone;
    };
    const Case cases[] = {{NaN, 139.75, 9}, {35.6, NaN, 9}, {NaN, NaN, 9}, {NaN, 139.75, 0}};
    for (const Case& c : cases) {
        // Started at zero, not NaN, so that the NaN found afterwards must have been written by the
        // call.
        double x = 0.0, y = 0.0;
        LatLonToPlane(c.Latitude, c.Longitude, x, y, c.Zone);
        EXPECT_TRUE(std::isnan(x)) << c.Latitude << ", " << c.Longitude;
        EXPECT_TRUE(std::isnan(y)) << c.Latitude << ", " << c.Longitude;
    }
    // A block with a NaN corner: SelectZone gives 0, which projects as zone 9.
    double x = 0.0, y = 0.0;
    LatLonToPlane(NaN, 139.75, x, y, SelectZone(NaN, 139.75));
    EXPECT_TRUE(std::isnan(x));
    EXPECT_TRUE(std::isnan(y));
}

TEST_F(GeoConv, MeridianArcIsOddAndStartsAtTheEquator)
{
    const double e2 = 0.006674372174975093;  // Bessel
    EXPECT_EQ(MeridianArc(0.0, e2), 0.0);
    // The angle is in radians. Equality is exact, so the southern arc must mirror the northern one
    // to the last bit.
    EXPECT_EQ(MeridianArc(-0.6, e2), -MeridianArc(0.6, e2));
    EXPECT_GT(MeridianArc(0.6, e2), MeridianArc(0.5, e2));
}

}  // namespace
