// Heights in metres as the RGB of a terrain tile, and back:
//   Terrarium      h = 256 R + G + B / 256 - 32768              step 1/256 m
//   Terrain-RGB    h = -10000 + 0.1 (65536 R + 256 G + B)       step 0.1 m
//   GSI numeric    x = 65536 R + 256 G + B, h = 0.01 x below 2^23 and
//                  0.01 (x - 2^24) above it; (128, 0, 0) has no value  step 0.01 m
// A height is encoded as the code nearest to it, a half step rounded up
// (towards the greater height), and clamped to the encoding's range; NaN
// encodes as 0 m. Decoding is in double and exact enough that every code
// decodes to a height that encodes to the same code again (the tests go
// through every code).
//
// Terrarium and Terrain-RGB have no code for a missing height: terrain sets
// write 0 m there, or an image with alpha leaves the pixel transparent; the
// caller chooses with EncodeRgb or EncodeRgba. GSI's has its own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvale::raster {

enum class HeightEncoding : std::uint8_t { Terrarium, TerrainRgb, Gsi };

struct Rgb8 {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

/// The lowest and highest heights an encoding holds and its step, metres.
struct EncodingRange {
    double Low = 0.0, High = 0.0, Step = 0.0;
};
EncodingRange RangeOf(HeightEncoding encoding) noexcept;

/// GSI's code for no value.
inline constexpr Rgb8 GsiNoData{128, 0, 0};

/// The code of a height, metres.
Rgb8 Encode(HeightEncoding encoding, double height) noexcept;

/// The height of a code, metres; NaN for GSI's code for no value.
double Decode(HeightEncoding encoding, Rgb8 code) noexcept;

/// Heights (NoData or NaN where a cell has none) as 3 bytes a cell; a cell
/// without a value is GSI's own code, or 0 m in the other two.
void EncodeRgb(HeightEncoding encoding, std::span<const float> heights, std::uint8_t* rgb) noexcept;

/// Heights as 4 bytes a cell: the same RGB, alpha 255 where the cell has a
/// value and 0 where it has none.
void EncodeRgba(HeightEncoding encoding, std::span<const float> heights, std::uint8_t* rgba) noexcept;

}  // namespace korvale::raster
