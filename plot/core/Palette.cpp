/*
 * Builds a colour table for pixel formats of 1 to 8 bits by splitting each index into red, green
 * and blue bit fields. PaletteComponent stretches a field to 0..255 through a ramp, and
 * BuildPalette then puts fixed system colours over some entries of one particular layout.
 */
#include "plot/Palette.h"

#include <array>

namespace korvale::plot {

namespace {

constexpr std::array<std::uint8_t, 2> OneBitRamp{0, 255};
constexpr std::array<std::uint8_t, 4> TwoBitRamp{0, 85, 170, 255};
// Each step is i * 255 / 7 rounded to nearest: 2 gives 72.86, stored as 73.
constexpr std::array<std::uint8_t, 8> ThreeBitRamp{0, 36, 73, 109, 146, 182, 219, 255};

struct SystemColor {
    int Index;
    PaletteEntry Entry;
};

// The static colours of the system palette, in the order they are written.
constexpr std::array<SystemColor, 12> SystemColors{{
    {3, {128, 0, 0, 0}},
    {24, {0, 128, 0, 0}},
    {27, {128, 128, 0, 0}},
    {64, {0, 0, 128, 0}},
    {67, {128, 0, 128, 0}},
    {88, {0, 128, 128, 0}},
    {173, {192, 192, 192, 0}},
    {181, {192, 220, 192, 0}},
    {236, {166, 202, 240, 0}},
    {247, {255, 251, 240, 0}},
    {164, {160, 160, 164, 0}},
    {91, {128, 128, 128, 0}},
}};

}  // namespace

// Fields of 1 to 3 bits have a ramp; other widths yield 0. The shift must lie in 0..31.
std::uint8_t PaletteComponent(int index, int bits, int shift)
{
    const unsigned value = (static_cast<unsigned>(index) >> shift) & 0xffu;
    switch (bits) {
    case 1: return OneBitRamp[value & 0x1u];
    case 2: return TwoBitRamp[value & 0x3u];
    case 3: return ThreeBitRamp[value & 0x7u];
    default: return 0;
    }
}

std::vector<PaletteEntry> BuildPalette(int colourBits, int rbits, int rshift, int gbits, int gshift,
                                       int bbits, int bshift)
{
    if (colourBits < 1 || colourBits > 8) return {};
    std::vector<PaletteEntry> entries(std::size_t{1} << colourBits);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int index = static_cast<int>(i);
        entries[i] = {PaletteComponent(index, rbits, rshift), PaletteComponent(index, gbits, gshift),
                      PaletteComponent(index, bbits, bshift), 0};
    }
    // The SystemColors indices fit only this 3-3-2 layout. Index 91 splits into 3, 3, 1, giving
    // (109, 109, 85), which becomes (128, 128, 128).
    if (colourBits == 8 && rbits == 3 && rshift == 0 && gbits == 3 && gshift == 3 && bbits == 2 &&
        bshift == 6) {
        for (const SystemColor& color : SystemColors)
            entries[static_cast<std::size_t>(color.Index)] = color.Entry;
    }
    return entries;
}

}  // namespace korvale::plot
