// The three height encodings: every one of the 2^24 codes of each decodes to
// a height that encodes to the same code again; heights between codes go to
// the nearest, a half step up; the ends clamp; and cells without a value
// become what each encoding and the caller's choice say.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dem/DemGrid.h"
#include "raster/HeightCodec.h"

namespace korvale::raster {
namespace {

constexpr HeightEncoding Encodings[] = {HeightEncoding::Terrarium, HeightEncoding::TerrainRgb, HeightEncoding::Gsi};

TEST(HeightCodecTest, EveryCodeDecodesToAHeightThatEncodesToItAgain)
{
    for (const HeightEncoding e : Encodings) {
        SCOPED_TRACE(static_cast<int>(e));
        std::size_t failures = 0;
        double previous = -std::numeric_limits<double>::infinity();
        for (std::uint32_t code = 0; code < (1u << 24); ++code) {
            const Rgb8 rgb{static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 8),
                           static_cast<std::uint8_t>(code)};
            if (e == HeightEncoding::Gsi && rgb == GsiNoData) {
                EXPECT_TRUE(std::isnan(Decode(e, rgb)));
                continue;
            }
            const double h = Decode(e, rgb);
            failures += !(Encode(e, h) == rgb);
            // Terrarium and Terrain-RGB rise with the code throughout.
            if (e != HeightEncoding::Gsi) {
                failures += !(h > previous);
                previous = h;
            }
        }
        EXPECT_EQ(failures, 0u);
    }
}

TEST(HeightCodecTest, TheFormulasOfEachEncoding)
{
    const struct {
        HeightEncoding Encoding;
        Rgb8 Code;
        double Height;
    } cases[] = {
        {HeightEncoding::Terrarium, {128, 0, 0}, 0.0},
        {HeightEncoding::Terrarium, {0, 0, 0}, -32768.0},
        {HeightEncoding::Terrarium, {128, 3, 128}, 3.5},
        {HeightEncoding::Terrarium, {255, 255, 255}, 32768.0 - 1.0 / 256.0},
        {HeightEncoding::TerrainRgb, {0, 0, 0}, -10000.0},
        {HeightEncoding::TerrainRgb, {1, 134, 160}, 0.0},  // 100000 tenths
        {HeightEncoding::TerrainRgb, {1, 164, 241}, 776.1},
        {HeightEncoding::Gsi, {0, 0, 0}, 0.0},
        {HeightEncoding::Gsi, {0, 0, 1}, 0.01},
        {HeightEncoding::Gsi, {0, 148, 105}, 379.93},          // 37993
        {HeightEncoding::Gsi, {255, 255, 255}, -0.01},         // 2^24 - 1
        {HeightEncoding::Gsi, {255, 254, 12}, -5.0},           // 2^24 - 500
        {HeightEncoding::Gsi, {127, 255, 255}, 83886.07},      // 2^23 - 1
        {HeightEncoding::Gsi, {128, 0, 1}, -83886.07},         // 2^23 + 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Height);
        EXPECT_EQ(Encode(c.Encoding, c.Height), c.Code);
        EXPECT_NEAR(Decode(c.Encoding, c.Code), c.Height, 1e-9);
    }
}

// Heights between codes go to the nearest code; exactly half way, the
// greater height wins.
TEST(HeightCodecTest, HeightsBetweenCodesRoundToTheNearestHalfUp)
{
    for (const HeightEncoding e : Encodings) {
        SCOPED_TRACE(static_cast<int>(e));
        const EncodingRange range = RangeOf(e);
        std::size_t far = 0;
        // A dense sweep of Float32 heights, as the grids hold them.
        for (double h = -1200.0; h < 4000.0; h += 0.0137) {
            const float f = static_cast<float>(h);
            far += !(std::abs(Decode(e, Encode(e, f)) - f) <= range.Step / 2 * (1 + 1e-9));
        }
        EXPECT_EQ(far, 0u);
        // Half way between two codes, and a hair either side of it.
        for (const double base : {-700.0, -0.5, 0.0, 3.25, 1234.0}) {
            const Rgb8 low = Encode(e, base), high = Encode(e, Decode(e, low) + range.Step);
            const double middle = (Decode(e, low) + Decode(e, high)) / 2;
            EXPECT_EQ(Encode(e, middle), high) << base;
            EXPECT_EQ(Encode(e, middle - range.Step / 100), low) << base;
        }
    }
}

TEST(HeightCodecTest, HeightsBeyondAnEncodingClampToItsEnds)
{
    for (const HeightEncoding e : Encodings) {
        const EncodingRange range = RangeOf(e);
        EXPECT_EQ(Encode(e, range.Low - 1000.0), Encode(e, range.Low));
        EXPECT_EQ(Encode(e, range.High + 1000.0), Encode(e, range.High));
        EXPECT_EQ(Encode(e, -HUGE_VAL), Encode(e, range.Low));
        EXPECT_EQ(Encode(e, HUGE_VAL), Encode(e, range.High));
        EXPECT_NEAR(Decode(e, Encode(e, range.High)), range.High, 1e-6);
    }
    // GSI never writes its own no-value code for a height.
    EXPECT_EQ(Encode(HeightEncoding::Gsi, 1e9), (Rgb8{127, 255, 255}));
    EXPECT_EQ(Encode(HeightEncoding::Gsi, -1e9), (Rgb8{128, 0, 1}));
}

TEST(HeightCodecTest, CellsWithoutAValueAreZeroMetresOrGsisCodeOrTransparent)
{
    const std::vector<float> heights = {12.5f, dem::NoData, std::numeric_limits<float>::quiet_NaN(), -3.0f};
    for (const HeightEncoding e : Encodings) {
        SCOPED_TRACE(static_cast<int>(e));
        const Rgb8 none = e == HeightEncoding::Gsi ? GsiNoData : Encode(e, 0.0);
        std::vector<std::uint8_t> rgb(3 * heights.size()), rgba(4 * heights.size());
        EncodeRgb(e, heights, rgb.data());
        EncodeRgba(e, heights, rgba.data());
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const bool has = i == 0 || i == 3;
            const Rgb8 expected = has ? Encode(e, heights[i]) : none;
            EXPECT_EQ((Rgb8{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), expected) << i;
            EXPECT_EQ((Rgb8{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]}), expected) << i;
            EXPECT_EQ(rgba[4 * i + 3], has ? 255 : 0) << i;
        }
    }
}

}  // namespace
}  // namespace korvale::raster
