// The CP932 mapping tables behind base/Cp932.h, generated from Python's cp932
// codec (Microsoft's table) by tools/gen_cp932.py into base/Cp932Table.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace korvale::base::cp932 {

/// Lead bytes 0x81-0x9F and 0xE0-0xFC start a two-byte sequence.
inline constexpr bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
/// Trail bytes 0x40-0x7E and 0x80-0xFC complete one.
inline constexpr bool IsTrailByte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

inline constexpr int LeadCount = 60;
inline constexpr int TrailCount = 188;

/// Row of a lead byte in DoubleByte, column of a trail byte; both must be in range.
inline constexpr int LeadIndex(std::uint8_t b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31; }
inline constexpr int TrailIndex(std::uint8_t b) { return b <= 0x7E ? b - 0x40 : b - 0x80 + 63; }

struct CodePair {
    std::uint16_t CodePoint;
    std::uint16_t Code;  // a byte, or lead << 8 | trail
};

/// Code point of each single byte; 0 for lead bytes (byte 0 itself is U+0000).
extern const std::array<std::uint16_t, 256> SingleByte;
/// Code point of each lead/trail pair, LeadIndex * TrailCount + TrailIndex; 0 when unmapped.
extern const std::array<std::uint16_t, LeadCount * TrailCount> DoubleByte;
/// Sequences that decode to a code point the encoder writes as another sequence, ascending.
extern const std::span<const std::uint16_t> NotPreferred;
/// Code points the encoder maps although no sequence decodes to them.
extern const std::span<const CodePair> OneWay;

}  // namespace korvale::base::cp932
