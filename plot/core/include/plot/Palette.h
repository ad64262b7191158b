// The logical palette for indexed-colour (palette-based) pixel formats: each
// index split into red, green and blue fields mapped through fixed ramps, and
// the twelve system colours kept in place for the 8-bit 3-3-2 format.
//
// Qt hands the viewer RGB surfaces only, so on the platforms Korvale is built
// for (Linux, Windows and macOS through Qt) this palette is never built; it is
// kept for a platform layer that reports an indexed-colour format.
#pragma once

#include <cstdint>
#include <vector>

namespace korvale::plot {

/// One palette entry, components 0 .. 255; Flags is always 0.
struct PaletteEntry {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::uint8_t Flags = 0;
};

/// The intensity of one colour field of a palette index: (index >> shift),
/// cut to its low 8 bits and masked to `bits` bits, through the ramp for
/// 1 bit (0, 255), 2 bits (0, 85, 170, 255) or 3 bits (0, 36, ..., 255).
/// Any other bit count gives 0. shift: 0 .. 31.
std::uint8_t PaletteComponent(int index, int bits, int shift);

/// The 2^colourBits entries of the palette of a format with the given field
/// sizes and shifts, entry i being (PaletteComponent(i, rbits, rshift),
/// PaletteComponent(i, gbits, gshift), PaletteComponent(i, bbits, bshift)).
/// For 8 colour bits as red 3 at shift 0, green 3 at 3 and blue 2 at 6, the
/// twelve system colours overwrite their entries (3: 128,0,0; ...; 91:
/// 128,128,128). colourBits outside 1 .. 8 (no indexed format has more) gives
/// no entries.
std::vector<PaletteEntry> BuildPalette(int colourBits, int rbits, int rshift, int gbits, int gshift,
                                       int bbits, int bshift);

}  // namespace korvale::plot
