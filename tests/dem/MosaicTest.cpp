// Mosaic layouts against offsets worked out by hand from the mesh codes: a
// sheet is 200 x 200 cells of 2.25" x 1.5", so neighbours lie 200 cells apart.
#include "dem/Mosaic.h"

#include <gtest/gtest.h>

namespace korvale::dem {
namespace {

// A tile whose lattice divides the mesh into 200 columns and the given rows: 200 rows of 5' are
// 54000 ticks each, 150 are 72000. The code must be a valid one, as the area is used without a
// check.
MosaicTile Sheet(const char* code, int rows = 200, DemDatum datum = DemDatum::Tokyo)
{
    return {LatticeOfArea(*AreaOfMeshCode(code), 200, rows), 200, rows, datum};
}

TEST(Mosaic, SheetsAtTheirOffsetsInTheSmallestGridHoldingThem)
{
    struct Case {
        std::vector<const char*> Codes;
        int Columns, Rows;
        const char* NorthWest;              // the sheet whose corner is the mosaic's
        // Rows come first, counted southwards from the mosaic's north edge, then columns eastwards
        // from its west edge.
        std::vector<LatticeOffset> Offsets;  // per sheet, in the order given
    };
    // In the third case 533930 lies seven sheets west of 533937, hence 7 * 200 = 1400 columns and
    // a width of 1600. In the diagonal case the corner is that of 533945, which is not among the
    // tiles: it comes from the outline of them all. A sheet given twice gets the same offset
    // twice.
    const Case cases[] = {
        {{"533935", "533936", "533945", "533946"}, 400, 400, "533945", {{200, 0}, {200, 200}, {0, 0}, {0, 200}}},
        {{"533946", "533935"}, 400, 400, "533945", {{0, 200}, {200, 0}}},  // a diagonal leaves two gaps
        {{"533937", "533930"}, 1600, 200, "533930", {{0, 1400}, {0, 0}}},
        // Across a first-level boundary: 5339 row 7 borders 5439 row 0.
        {{"533977", "543907"}, 200, 400, "543907", {{200, 0}, {0, 0}}},
        {{"533945"}, 200, 200, "533945", {{0, 0}}},
        {{"533945", "533945"}, 200, 200, "533945", {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<MosaicTile> tiles;
        for (const char* code : c.Codes) tiles.push_back(Sheet(code));
        SCOPED_TRACE(c.Codes.front());
        const MosaicLayout layout = LayOutMosaic(tiles);
        ASSERT_TRUE(layout.Ok());
        EXPECT_EQ(layout.Columns, c.Columns);
        EXPECT_EQ(layout.Rows, c.Rows);
        const MeshArea corner = *AreaOfMeshCode(c.NorthWest);
        EXPECT_EQ(layout.Ticks.West, corner.West);
        // A mesh area is stored by its south-west corner, so the north edge is south plus height.
        EXPECT_EQ(layout.Ticks.North, corner.South + corner.Height);
        EXPECT_EQ(layout.Ticks.ColumnStep, 81000);
        EXPECT_EQ(layout.Ticks.RowStep, 54000);
        ASSERT_EQ(layout.Offsets.size(), c.Offsets.size());
        for (std::size_t i = 0; i < c.Offsets.size(); ++i) {
            EXPECT_EQ(layout.Offsets[i].Rows, c.Offsets[i].Rows) << i;
            EXPECT_EQ(layout.Offsets[i].Columns, c.Offsets[i].Columns) << i;
        }
    }
}

TEST(Mosaic, TilesOffTheFirstTilesLatticeAreNamed)
{
    MosaicTile shifted = Sheet("533936");
    shifted.Ticks.West += 40500;  // half a column
    // 5' are 10800000 ticks, which do not divide by 7.
    MosaicTile inexact = Sheet("533936", 7);
    MosaicTile empty = Sheet("533936");
    // Set after the lattice was made, so the ticks stay exact and only the missing cells can make
    // it a misfit.
    empty.Columns = 0;
    struct Case {
        const char* What;
        std::vector<MosaicTile> Tiles;
        // Indices into Tiles. The first tile sets the lattice, so when it has no exact one itself,
        // every tile is named: {0, 1}.
        std::vector<std::size_t> Misfits;
    };
    const Case cases[] = {
        {"other cell heights", {Sheet("533935"), Sheet("533936", 150), Sheet("533945"), Sheet("533946", 100)}, {1, 3}},
        {"half a cell off", {Sheet("533935"), shifted}, {1}},
        {"another datum", {Sheet("533935"), Sheet("533936", 200, DemDatum::Jgd2011)}, {1}},
        {"no whole ticks", {Sheet("533935"), inexact}, {1}},
        {"the first has no whole ticks", {inexact, Sheet("533935")}, {0, 1}},
        {"no cells", {Sheet("533935"), empty}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const MosaicLayout layout = LayOutMosaic(c.Tiles);
        EXPECT_FALSE(layout.Ok());
        EXPECT_EQ(layout.Misfits, c.Misfits);
        EXPECT_TRUE(layout.Offsets.empty());
    }
    EXPECT_FALSE(LayOutMosaic({}).Ok());
}

TEST(Mosaic, MoreThanGdalsLimitIsTooLarge)
{
    MosaicTile far = Sheet("533935");
    // 2^31 whole columns to the east: still on the lattice, so no misfit, but the mosaic would be
    // 2^31 + 200 columns wide, more than an int holds. The shift is made in 64 bits because it
    // would overflow an int.
    far.Ticks.West += (std::int64_t{1} << 31) * far.Ticks.ColumnStep;
    const MosaicLayout layout = LayOutMosaic(std::vector<MosaicTile>{Sheet("533935"), far});
    EXPECT_TRUE(layout.TooLarge);
    EXPECT_FALSE(layout.Ok());
}

}  // namespace
}  // namespace korvale::dem
