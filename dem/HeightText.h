// The heights of a tuple list read as std::from_chars reads a float, by hand
// where the text has the form GSI writes: nearly all of a tile's read time is
// here, so it stays inline in the scan that calls it.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace korvale::dem::detail {

inline constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// 10^-k as the nearest doubles, and 10^k.
inline constexpr std::array<double, 7> TenthPowers{1.0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6};
inline constexpr std::array<std::uint32_t, 7> TenPowers{1, 10, 100, 1000, 10000, 100000, 1000000};

// Eight bytes of a word, little-endian, from the byte at p.
inline std::uint64_t WordAt(const char* p) noexcept
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// How many of the word's bytes, from its first, are ASCII digits (8: all).
// A byte is a digit when its high nibble is 3 and adding 6 leaves it so; a
// carry out of a byte that is no digit can only spoil the bytes after it.
inline int LeadingDigits(std::uint64_t w) noexcept
{
    constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0ull, Threes = 0x3030303030303030ull;
    const std::uint64_t notDigit = ((w & High) ^ Threes) | (((w + 0x0606060606060606ull) & High) ^ Threes);
    return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The value of the word's first n digits (1 to 8): moved to the top of the
// word (of its low half for up to four, the usual) and combined pairwise (the
// known multiply-and-shift).
inline std::uint32_t ValueOfDigits(std::uint64_t w, int n) noexcept
{
    if (n <= 4) {
        std::uint32_t v = (static_cast<std::uint32_t>(w) << (8 * (4 - n))) & 0x0F0F0F0Fu;
        v = v * 10 + (v >> 8);
        return ((v & 0x00FF00FFu) * 6553601u) >> 16;
    }
    std::uint64_t v = (w << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0Full;
    v = (v * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return static_cast<std::uint32_t>(((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
}

// A height as std::from_chars reads it into a float: the nearest float to the
// decimal. The usual form, an optional '-', up to eight digits and a '.' with
// up to six decimals, M x 10^-k with the integer M below 2^24, is read by hand:
// the digits eight bytes at a time, and a multiplication instead of a
// division. The double M x 10^-k is within 2^-52 of the decimal, while every
// midpoint between two floats lies at least 2^-25 x 5^-k (2^-39 for k = 6) of
// it away, or the decimal is itself a float; so rounding that double to float
// gives the decimal's nearest float, the very float from_chars gives, several
// times faster. Anything else goes to from_chars. Returns the end of the
// number, or nullptr when there is none.
inline const char* ParseHeight(const char* p, const char* end, float& value) noexcept
{
    const char* q = p + (p < end && *p == '-');
    if constexpr (std::endian::native == std::endian::little) {
        if (end - q >= 16) {
            const std::uint64_t w = WordAt(q);
            const int whole = LeadingDigits(w);
            const char* after = q + whole;
            std::uint64_t mantissa = whole > 0 && whole < 8 ? ValueOfDigits(w, whole) : 0;
            int decimals = 0;
            if (*after == '.' && IsDigit(after[1]) && IsDigit(after[2]) && !IsDigit(after[3])) {
                // Two decimals, as GSI writes nearly every height.
                mantissa = mantissa * 100 + static_cast<std::uint64_t>((after[1] - '0') * 10 + (after[2] - '0'));
                decimals = 2;
                after += 3;
            } else if (*after == '.') {
                const std::uint64_t f = WordAt(after + 1);
                decimals = LeadingDigits(f);
                if (decimals > 0 && decimals < static_cast<int>(TenPowers.size()))
                    mantissa = mantissa * TenPowers[static_cast<std::size_t>(decimals)] + ValueOfDigits(f, decimals);
                after += 1 + decimals;
            }
            const bool usual = whole > 0 && whole < 8 && decimals < static_cast<int>(TenPowers.size()) &&
                               mantissa < (std::uint64_t{1} << 24) && *after != 'e' && *after != 'E' && *after != '.';
            if (usual) {
                const auto magnitude = static_cast<float>(static_cast<double>(mantissa) *
                                                          TenthPowers[static_cast<std::size_t>(decimals)]);
                value = p != q ? -magnitude : magnitude;
                return after;
            }
        }
    }
    const auto [next, ec] = std::from_chars(p, end, value);
    return ec == std::errc() && std::isfinite(value) ? next : nullptr;
}

}  // namespace korvale::dem::detail
