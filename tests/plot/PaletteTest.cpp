// The palette for indexed-colour pixel formats.
#include <gtest/gtest.h>

#include "plot/Palette.h"

namespace korvale::plot {
namespace {

// A component is the index shifted right, cut to its bit count and scaled to 0..255, rounding
// down: 3 of 7 gives 3 * 255 / 7 = 109. Widths of 0, 4 and 8 bits give 0.
TEST(PaletteTest, ComponentRamps)
{
    struct Case {
        int Index, Bits, Shift, Value;
    };
    // The shift comes before the cut to 8 bits: 0x1FF >> 6 is 7, hence 255; cutting first would
    // leave 3, hence 109.
    const Case cases[] = {
        {0, 1, 0, 0},    {1, 1, 0, 255},  {2, 1, 0, 0},    {3, 2, 0, 255}, {2, 2, 0, 170},
        {1, 2, 0, 85},   {3, 3, 0, 109},  {7, 3, 0, 255},  {0x38, 3, 3, 255},
        {0xC0, 2, 6, 255}, {0x1FF, 3, 6, 255}, {0x100, 1, 0, 0},  // only the low 8 bits after the shift
        {255, 4, 0, 0},  {255, 0, 0, 0},  {255, 8, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(PaletteComponent(k.Index, k.Bits, k.Shift), k.Value)
            << k.Index << " " << k.Bits << " " << k.Shift;
}

TEST(PaletteTest, EightBit332KeepsTheSystemColours)
{
    const auto palette = BuildPalette(8, 3, 0, 3, 3, 2, 6);
    // Stops the test here on a wrong size, since the lambda indexes without a bounds check.
    ASSERT_EQ(palette.size(), 256u);
    auto rgb = [&](int i) {
        const PaletteEntry& e = palette[static_cast<std::size_t>(i)];
        return std::array<int, 4>{e.Red, e.Green, e.Blue, e.Flags};
    };
    EXPECT_EQ(rgb(0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(rgb(3), (std::array<int, 4>{128, 0, 0, 0}));  // 109, 0, 0 by the ramps
    // The ramps would give 109, 109, 85 for 91 (red 3, green 3, blue 1).
    EXPECT_EQ(rgb(91), (std::array<int, 4>{128, 128, 128, 0}));
    EXPECT_EQ(rgb(247), (std::array<int, 4>{255, 251, 240, 0}));
    EXPECT_EQ(rgb(255), (std::array<int, 4>{255, 255, 255, 0}));
    EXPECT_EQ(rgb(5), (std::array<int, 4>{182, 0, 0, 0}));  // not a system colour: the ramps
    EXPECT_EQ(rgb(0x3F), (std::array<int, 4>{255, 255, 0, 0}));
}

TEST(PaletteTest, OtherFormats)
{
    // A 4-bit component is 0 everywhere.
    const auto fourBitRed = BuildPalette(8, 4, 0, 2, 4, 2, 6);
    ASSERT_EQ(fourBitRed.size(), 256u);
    for (const PaletteEntry& e : fourBitRed) EXPECT_EQ(e.Red, 0);
    EXPECT_EQ(fourBitRed[255].Green, 255);
    // The system colours belong to the 3-3-2 layout only.
    const auto other = BuildPalette(8, 3, 5, 3, 2, 2, 0);
    // Red is 3 >> 5 = 0 and blue 3 of 3; the system colour at 3 would be 128, 0, 0.
    EXPECT_EQ(other[3].Red, 0);
    EXPECT_EQ(other[3].Blue, 255);
    // One entry per index: 2^4 = 16.
    EXPECT_EQ(BuildPalette(4, 1, 0, 2, 1, 1, 3).size(), 16u);
    EXPECT_TRUE(BuildPalette(24, 8, 16, 8, 8, 8, 0).empty());
}

}  // namespace
}  // namespace korvale::plot
