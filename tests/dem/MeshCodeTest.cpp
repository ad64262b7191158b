// Mesh codes against corners worked out by hand from the definition of the
// standard grid squares (and, for 52387400, the envelope of a real GSI tile).
#include <gtest/gtest.h>

#include "dem/MeshCode.h"

namespace {

using korvale::dem::AreaOfMeshCode;
using korvale::dem::DegreesOfTicks;

struct Case {
    const char* Code;
    int Level;
    double South, West, North, East;  // degrees
};

TEST(MeshCode, CornersOfEachLevel)
{
    const Case cases[] = {
        // 53 / 1.5 = 35 1/3 degrees, 100 + 39 degrees; 40' x 1 degree.
        {"5339", 1, 35.0 + 20.0 / 60.0, 139.0, 36.0, 140.0},
        // + 4 x 5' and + 5 x 7'30"
        {"533945", 2, 35.0 + 40.0 / 60.0, 139.625, 35.75, 139.75},
        // A real 5 m tile: lowerCorner 35.25 138.5, upperCorner 35.258333333 138.5125.
        {"52387400", 3, 35.25, 138.5, 35.25 + 30.0 / 3600.0, 138.5125},
        {"52387499", 3, 35.25 + 270.0 / 3600.0, 138.5 + 405.0 / 3600.0, 35.25 + 300.0 / 3600.0, 138.625},
        {"0000", 1, 0.0, 100.0, 40.0 / 60.0, 101.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        const auto area = AreaOfMeshCode(c.Code);
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ(area->Level, c.Level);
        EXPECT_DOUBLE_EQ(DegreesOfTicks(area->South), c.South);
        EXPECT_DOUBLE_EQ(DegreesOfTicks(area->West), c.West);
        EXPECT_DOUBLE_EQ(DegreesOfTicks(area->South + area->Height), c.North);
        EXPECT_DOUBLE_EQ(DegreesOfTicks(area->West + area->Width), c.East);
    }
    // Exact where the corner has a binary form.
    EXPECT_EQ(DegreesOfTicks(AreaOfMeshCode("52387400")->South), 35.25);
    EXPECT_EQ(DegreesOfTicks(AreaOfMeshCode("52387400")->West), 138.5);
}

TEST(MeshCode, AnythingElseIsNoCode)
{
    for (const char* code : {"", "533", "53394", "5339451", "533985", "533948", "5339a5", "5339458a",
                             "533945000", " 533945", "-53394"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(AreaOfMeshCode(code).has_value());
    }
}

TEST(MeshCode, NeighbouringSheetsShareOneLattice)
{
    using korvale::dem::LatticeOfArea;
    using korvale::dem::OffsetInLattice;
    const auto sw = LatticeOfArea(*AreaOfMeshCode("533935"), 200, 200);
    const auto nw = LatticeOfArea(*AreaOfMeshCode("533945"), 200, 200);
    const auto se = LatticeOfArea(*AreaOfMeshCode("533936"), 200, 200);
    ASSERT_TRUE(sw.Exact);
    // 7'30" / 200 = 2.25", 5' / 200 = 1.5".
    EXPECT_EQ(sw.ColumnStep, 81000);
    EXPECT_EQ(sw.RowStep, 54000);

    const auto north = OffsetInLattice(nw, sw);
    ASSERT_TRUE(north.has_value());
    EXPECT_EQ(north->Rows, -200);
    EXPECT_EQ(north->Columns, 0);
    const auto east = OffsetInLattice(se, sw);
    ASSERT_TRUE(east.has_value());
    EXPECT_EQ(east->Rows, 0);
    EXPECT_EQ(east->Columns, 200);

    // Another cell size, or a corner off the lattice, is no offset.
    EXPECT_FALSE(OffsetInLattice(LatticeOfArea(*AreaOfMeshCode("533936"), 225, 150), sw).has_value());
    auto shifted = se;
    shifted.West += 1;
    EXPECT_FALSE(OffsetInLattice(shifted, sw).has_value());
    // A size that does not divide into whole ticks is no lattice.
    EXPECT_FALSE(LatticeOfArea(*AreaOfMeshCode("533936"), 7, 200).Exact);
}

TEST(MeshCode, GeoTransformOfTheTicks)
{
    // A 10 m tile: 1125 x 750 cells of 0.4".
    const auto t = korvale::dem::LatticeOfArea(*AreaOfMeshCode("523874"), 1125, 750);
    ASSERT_TRUE(t.Exact);
    const auto geo = korvale::dem::GeoOfTicks(t);
    EXPECT_EQ(geo.West, 138.5);
    EXPECT_DOUBLE_EQ(geo.North, 35.0 + 1.0 / 3.0);
    // 0.4" = 1/9000 degree, correctly rounded.
    EXPECT_EQ(geo.ColumnStep, 1.0 / 9000.0);
    EXPECT_EQ(geo.RowStep, 1.0 / 9000.0);
    EXPECT_EQ(korvale::dem::EpsgOfDatum(korvale::dem::DemDatum::Jgd2024), 6668);
}

}  // namespace
