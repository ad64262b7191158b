// What the scene draws: height bands and their colours, the sea colour, the
// selection names of picked points and the pick status text.
#include "block/MeshScene.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/MeshFormat.h"

namespace korvale::block {
namespace {

// Bands truncate toward zero instead of flooring, so heights above -20 and below 0 share band 0
// with 0 to 20. From -20 down, and for NaN, the band is -1, which must not be used as a table
// index.
TEST(HeightBand, TwentyUnitBandsRepeatingEveryFourHundred)
{
    struct Case {
        float y;
        int band;
    };
    // 420 wraps to 420 - 400 = 20 and so gives band 1; 399.5 is still in band 19 and 400 starts
    // again at 0.
    const Case cases[] = {
        {0.0f, 0},    {19.99f, 0},  {20.0f, 1},    {39.99f, 1},  {380.0f, 19},        {399.5f, 19},
        {400.0f, 0},  {420.0f, 1},  {4000.0f, 0},  {-5.0f, 0},   {-19.99f, 0},        {-20.0f, -1},
        {-99.99f, -1}, {-1000.0f, -1}, {8000.0f, 0}, {1.0e9f, 0},
        {std::numeric_limits<float>::quiet_NaN(), -1},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(HeightBand(c.y), c.band) << c.y;
    // Absurd heights still land in the table.
    for (float y : {1.0e20f, 3.0e38f}) {
        // Neighbouring floats here lie much further apart than 400, so the exact band means
        // nothing; what counts is that the result can index the table.
        EXPECT_GE(HeightBand(y), 0) << y;
        EXPECT_LT(HeightBand(y), 20) << y;
    }
}

TEST(ColorOfHeight, BandColoursAndTheSea)
{
    EXPECT_EQ(ColorOfHeight(0.0f), (Rgb{120, 255, 153}));
    EXPECT_EQ(ColorOfHeight(20.0f), (Rgb{120, 40, 40}));
    // 150 / 20 = 7.5, so this is the colour of band 7.
    EXPECT_EQ(ColorOfHeight(150.0f), (Rgb{255, 217, 50}));
    EXPECT_EQ(ColorOfHeight(399.5f), (Rgb{144, 140, 255}));
    EXPECT_EQ(ColorOfHeight(-5.0f), (Rgb{120, 255, 153}));
    EXPECT_EQ(ColorOfHeight(-20.0f), SeaColor);
    EXPECT_EQ(ColorOfHeight(-99.99f), SeaColor);
    // A band sharing the sea's colour would make land and water indistinguishable in the drawing
    // and the legend.
    for (const Rgb& band : HeightColors) EXPECT_FALSE(band == SeaColor);
}

TEST(ColorOfHeight, EveryHeightFieldGetsATableColourOrTheSea)
{
    // Heights of five-character fields, -9999 .. 99999 tenths of a metre.
    for (long h = -9999; h <= 99999; ++h) {
        // The product is formed in long double and rounded once to float: -9999 becomes -99.99 and
        // 99999 becomes 999.99, in units of 10 m.
        const auto y = static_cast<float>(static_cast<long double>(h) * 0.01L);
        const int band = HeightBand(y);
        // ASSERT stops the test here, because a band outside the range would index past
        // HeightColors two lines below.
        ASSERT_GE(band, -1) << h;
        ASSERT_LT(band, 20) << h;
        ASSERT_EQ(ColorOfHeight(y), band < 0 ? SeaColor : HeightColors[static_cast<std::size_t>(band)]) << h;
    }
}

// The name is Tab * 2^24 + Point + 1: for tab 3, point 29999 that is 50331648 + 30000 = 50361648.
TEST(SelectionName, TabInTheTopBitsPointPlusOneBelow)
{
    EXPECT_EQ(SelectionName(1, 0), 16777217u);
    EXPECT_EQ(SelectionName(0, 29999), 30000u);
    EXPECT_EQ(SelectionName(3, 29999), 50361648u);
    EXPECT_EQ(SelectionName(1, 4), 16777221u);
    EXPECT_EQ(SelectionName(255, 199799), 0xFF030C78u);
    // Tab 256 is shifted out of the 32 bits and gets the name of tab 0, point 0, so names are
    // unique just for tabs 0 to 255.
    EXPECT_EQ(SelectionName(256, 0), 1u);
    EXPECT_EQ(SelectionName(2, 0xFFFFFF), 0x02000000u);  // the point number wraps at 2^24
    EXPECT_EQ(SelectedLift, 30.0f);
}

TEST(SelectionName, PointOfSelectionNameUndoesIt)
{
    struct Case {
        int Tab, Point;
    };
    // The low 24 bits must hold Point + 1, so the MaxBlockPoints case fails once that constant
    // exceeds 2^24 - 1.
    const Case cases[] = {{0, 0}, {1, 4}, {3, 29999}, {255, 199799}, {255, MaxBlockPoints - 1}, {128, 843749}};
    for (const Case& c : cases)
        EXPECT_EQ(PointOfSelectionName(SelectionName(c.Tab, c.Point)), (NamedPoint{c.Tab, c.Point})) << c.Tab;
    // The tab alone can't tell an empty name from tab 0; a caller has to look for Point -1.
    EXPECT_EQ(PointOfSelectionName(0), (NamedPoint{0, -1}));  // names no point
    EXPECT_EQ(PointOfSelectionName(0x02000000u), (NamedPoint{2, -1}));
}

TEST(PickReport, CaptionIndexRowColumnAndThreeValues)
{
    std::vector<MeshPoint> points(30000);
    points[4321] = MeshPoint{12.5f, 6.5f, -3697.8125f};
    // Rows hold 200 points, so 4321 is row 21, column 121. The view reads the vector's own memory,
    // which must not be reallocated while the view is in use.
    const BlockView block = FullRowsView(points.data(), 30000, 150, mesh::MeshColumns);
    EXPECT_EQ(PickReport("533946/東京都", block, 4321),
              "533946/東京都:プロット番号 4321(21/121) 直行座標緯度:-3697.81250000 経度: 12.50000000 "
              "高さ: 65.00000000");
    EXPECT_EQ(PickReport("a", block, 4),
              "a:プロット番号 4(0/4) 直行座標緯度:  0.00000000 経度:  0.00000000 高さ:  0.00000000");

    // The height is y widened to double, then times 10 in double.
    const MeshPoint q{-754.4233f, 123.45f, 3697.8179f};
    // 123.45f is really 123.44999695, so the double product prints as 1234.49996948, where a float
    // product would round to 1234.5.
    points[29999] = q;
    char expected[256];
    // The string returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    std::snprintf(expected, sizeof expected, "T:プロット番号 29999(149/199) 直行座標緯度:%12.8f 経度:%12.8f 高さ:%12.8f",
                  static_cast<double>(q.z), static_cast<double>(q.x), static_cast<double>(q.y) * 10.0);
    // Restored before PickReport runs, so the report is made under the caller's locale, not the
    // one forced for the expected text.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(PickReport("T", block, 29999), expected);
}

// The sea begins at -20, the same limit at which HeightBand turns to -1, so colour and drawn
// height agree. Land between -20 and 0 keeps its negative height.
TEST(SeaLevel, TheSeaIsDrawnAtZeroAndLandAsStored)
{
    struct Case {
        float Stored;
        bool Sea;
        float Drawn;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -99.99 is a .mem file's -9999 tenths of a metre, -999.9 an XML DEM's -9999 m.
    const Case cases[] = {{-99.99f, true, 0.0f}, {-999.9f, true, 0.0f}, {-20.0f, true, 0.0f},
                          {-19.99f, false, -19.99f}, {-0.3f, false, -0.3f}, {0.0f, false, 0.0f},
                          {377.61f, false, 377.61f}, {nan, true, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsSeaHeight(c.Stored), c.Sea) << c.Stored;
        EXPECT_EQ(DrawnHeight(c.Stored), c.Drawn) << c.Stored;
    }
    struct Range {
        float Low, High, DrawnLow, DrawnHigh;
    };
    // DrawnRange sees just the two stored extremes. With sea at the low end and land at the high
    // end, the lowest land is unknown, so -20 stands as its bound; in the last case the sea at 0
    // lies above the land's -5 and becomes the high end.
    const Range ranges[] = {
        {5.0f, 30.0f, 5.0f, 30.0f},          // no sea
        {-99.99f, -99.99f, 0.0f, 0.0f},      // all sea
        {-99.99f, 30.0f, -20.0f, 30.0f},     // a coast: sea at 0, land above -20
        {-99.99f, -5.0f, -20.0f, 0.0f},      // sea and land below sea level
    };
    for (const Range& r : ranges) {
        const auto drawn = DrawnRange(r.Low, r.High);
        EXPECT_EQ(drawn[0], r.DrawnLow) << r.Low << ".." << r.High;
        EXPECT_EQ(drawn[1], r.DrawnHigh) << r.Low << ".." << r.High;
    }
}

TEST(DrawnBounds, OutlinesAndConvertedRowsAtTheirDrawnHeights)
{
    MeshStore store;
    // An empty store gives no box at all, as a box at the origin would look like something to
    // frame.
    EXPECT_FALSE(DrawnBounds(store).has_value());
    // Tab 0: two rows of 200, the first all sea, the second from 3 to 12
    // units; one row only converted. Tab 1: a failed load, outline at the
    // origin, which frames nothing. Tab 2: selected, outline only.
    const auto grid = [](int rows, int columns) {
        NewBlock block;
        block.Rows = rows;
        block.Columns = columns;
        return block;
    };
    AddBlock(store, 0, grid(2, 200));
    store.Outlines[0] = {{{100, 0, -50}, {100, 0, -60}, {110, 0, -60}, {110, 0, -50}}};
    store.RowBoxes[0][0] = {{101, -99.99f, -51}, {109, -99.99f, -51}};
    store.RowBoxes[0][1] = {{101, 3, -52}, {109, 12, -52}};
    // 200 points make up row 0 alone, so the box of row 1, though already filled in, must not
    // count yet.
    store.ConvertedCounts[0] = 200;
    AddBlock(store, 2, grid(1, 200));
    store.Outlines[2] = {{{0, 0, -55}, {0, 0, -58}, {105, 0, -58}, {105, 0, -55}}};
    store.LastTab = 2;
    store.SelectedTab = 2;
    auto bounds = DrawnBounds(store);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(bounds->Min.x, 0.0f);
    EXPECT_EQ(bounds->Max.x, 110.0f);
    EXPECT_EQ(bounds->Min.z, -60.0f);
    // Tab 1's outline at the origin would have pulled this up to 0.
    EXPECT_EQ(bounds->Max.z, -50.0f);
    EXPECT_EQ(bounds->Min.y, 0.0f);  // the sea row at sea level, not 1 km down
    // Neither the 12 of the unconverted row nor the lift of selected tab 2 shows, since that tab
    // has no converted row to lift.
    EXPECT_EQ(bounds->Max.y, 0.0f);

    store.ConvertedCounts[0] = 400;
    store.SelectedTab = 0;  // lifted by 30
    bounds = DrawnBounds(store);
    EXPECT_EQ(bounds->Min.y, 0.0f);  // the outlines stay at 0
    // Row 1's top of 12 plus SelectedLift of 30; the lifted sea row reaches just 30.
    EXPECT_EQ(bounds->Max.y, 42.0f);
}

TEST(HeightLegend, EveryBandFromTheHighestThenTheSea)
{
    const std::vector<LegendLine> lines = HeightLegend();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front().Label, "3800–4000");
    EXPECT_EQ(lines.front().Color, HeightColors[19]);
    EXPECT_EQ(lines[18].Label, "200–400");
    EXPECT_EQ(lines[18].Color, HeightColors[1]);
    EXPECT_EQ(lines[19].Label, "0–200");
    EXPECT_EQ(lines[19].Color, HeightColors[0]);
    EXPECT_EQ(lines.back().Label, "海");
    EXPECT_EQ(lines.back().Color, SeaColor);
    EXPECT_STREQ(HeightLegendTitle, "標高 (m)");
}

}  // namespace
}  // namespace korvale::block
