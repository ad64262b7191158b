/*
 * Converts heights to and from 24-bit codes stored as the R, G and B bytes of a pixel, in three
 * encodings. Encoding scales the height, rounds and clamps it in Nearest and splits the code into
 * bytes; Decode reverses the scaling. The row functions choose the encoding once, then run a loop
 * compiled for it, and only they recognise dem::NoData.
 */
#include "raster/HeightCodec.h"

#include <cmath>

#include "dem/DemGrid.h"

namespace korvale::raster {

namespace {

constexpr std::int64_t Codes = std::int64_t{1} << 24;
constexpr std::int64_t GsiNoDataCode = std::int64_t{1} << 23;

Rgb8 RgbOf(std::int64_t code) noexcept
{
    return {static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>((code >> 8) & 0xff),
            static_cast<std::uint8_t>(code & 0xff)};
}

std::int64_t CodeOf(Rgb8 c) noexcept { return std::int64_t{c.R} << 16 | std::int64_t{c.G} << 8 | c.B; }

// The nearest whole number to v, a half rounded up, within [low, high].
// floor(y) is taken by truncation, corrected below zero: the same number as
// std::floor, which without SSE4.1 is a call for every pixel.
std::int64_t Nearest(double v, std::int64_t low, std::int64_t high) noexcept
{
    // For -2.7, y is -2.2: truncation gives -2, which lies above y, so the result is -3.
    const double y = v + 0.5;
    // Both limits are tested before the cast, since converting a double that the integer cannot
    // hold is undefined.
    if (!(y >= static_cast<double>(low))) return low;  // NaN too
    if (y >= static_cast<double>(high)) return high;
    const std::int64_t n = static_cast<std::int64_t>(y);
    return static_cast<double>(n) > y ? n - 1 : n;
}

bool HasValue(float h) noexcept { return h == h && h != dem::NoData; }

}  // namespace

// Lowest height, highest height and step. Gsi spans -83886.07 to 83886.07, symmetric because code
// 2^23 is kept for no data.
EncodingRange RangeOf(HeightEncoding encoding) noexcept
{
    switch (encoding) {
    case HeightEncoding::Terrarium: return {-32768.0, 32768.0 - 1.0 / 256.0, 1.0 / 256.0};
    case HeightEncoding::TerrainRgb: return {-10000.0, -10000.0 + 0.1 * static_cast<double>(Codes - 1), 0.1};
    case HeightEncoding::Gsi: break;
    }
    return {-0.01 * static_cast<double>(GsiNoDataCode - 1), 0.01 * static_cast<double>(GsiNoDataCode - 1), 0.01};
}

namespace {

// One encoding's code of a height, the switch taken once per tile by the
// loops below rather than once per pixel.
template <HeightEncoding E>
inline Rgb8 EncodeAs(double height) noexcept
{
    // NaN becomes height 0 in each encoding; without this, Nearest would turn it into the lowest
    // code.
    if (height != height) height = 0.0;
    if constexpr (E == HeightEncoding::Terrarium) {
        return RgbOf(Nearest((height + 32768.0) * 256.0, 0, Codes - 1));
    } else if constexpr (E == HeightEncoding::TerrainRgb) {
        return RgbOf(Nearest((height + 10000.0) * 10.0, 0, Codes - 1));
    } else {
        // Negative values wrap by 2^24: -0.01 m gives x = -1 and code 0xffffff, while 12.34 m
        // gives 1234, bytes 0, 4, 210. The clamp keeps heights off code 2^23.
        const std::int64_t x = Nearest(height * 100.0, -(GsiNoDataCode - 1), GsiNoDataCode - 1);
        return RgbOf(x < 0 ? x + Codes : x);
    }
}

// Writes three bytes per height, or four with Alpha. Outside Gsi a cell without a value gets the
// same colour as height 0, so only the alpha byte tells them apart.
template <HeightEncoding E, bool Alpha>
void EncodeAll(std::span<const float> heights, std::uint8_t* out) noexcept
{
    const Rgb8 none = E == HeightEncoding::Gsi ? GsiNoData : EncodeAs<E>(0.0);
    for (const float h : heights) {
        const bool has = HasValue(h);
        const Rgb8 c = has ? EncodeAs<E>(h) : none;
        *out++ = c.R;
        *out++ = c.G;
        *out++ = c.B;
        if constexpr (Alpha) *out++ = has ? 255 : 0;
    }
}

template <bool Alpha>
void EncodeAll(HeightEncoding encoding, std::span<const float> heights, std::uint8_t* out) noexcept
{
    switch (encoding) {
    case HeightEncoding::Terrarium: return EncodeAll<HeightEncoding::Terrarium, Alpha>(heights, out);
    case HeightEncoding::TerrainRgb: return EncodeAll<HeightEncoding::TerrainRgb, Alpha>(heights, out);
    case HeightEncoding::Gsi: break;
    }
    EncodeAll<HeightEncoding::Gsi, Alpha>(heights, out);
}

}  // namespace

Rgb8 Encode(HeightEncoding encoding, double height) noexcept
{
    switch (encoding) {
    case HeightEncoding::Terrarium: return EncodeAs<HeightEncoding::Terrarium>(height);
    case HeightEncoding::TerrainRgb: return EncodeAs<HeightEncoding::TerrainRgb>(height);
    case HeightEncoding::Gsi: break;
    }
    return EncodeAs<HeightEncoding::Gsi>(height);
}

double Decode(HeightEncoding encoding, Rgb8 code) noexcept
{
    // Height 0 makes the round trip as bytes 128, 0, 0 in Terrarium and as code 100000 in
    // TerrainRgb.
    switch (encoding) {
    case HeightEncoding::Terrarium: return code.R * 256.0 + code.G + code.B / 256.0 - 32768.0;
    case HeightEncoding::TerrainRgb: return -10000.0 + static_cast<double>(CodeOf(code)) * 0.1;
    case HeightEncoding::Gsi: break;
    }
    const std::int64_t x = CodeOf(code);
    if (x == GsiNoDataCode) return std::nan("");
    // Codes above 2^23 stand for negative heights: 0xffffff less 2^24 is -1, so -0.01 m.
    return static_cast<double>(x < GsiNoDataCode ? x : x - Codes) * 0.01;
}

// The buffer needs three bytes per height, and four in EncodeRgba.
void EncodeRgb(HeightEncoding encoding, std::span<const float> heights, std::uint8_t* rgb) noexcept
{
    EncodeAll<false>(encoding, heights, rgb);
}

void EncodeRgba(HeightEncoding encoding, std::span<const float> heights, std::uint8_t* rgba) noexcept
{
    EncodeAll<true>(encoding, heights, rgba);
}

}  // namespace korvale::raster
