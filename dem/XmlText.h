// The small text rules of the XML DEM reader: XML's blanks, numbers as the
// format writes them, and how a text of the file stands in a message.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvale::dem::detail {

inline constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view Trimmed(std::string_view s) noexcept
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Blank-separated numbers of a text: exactly `count` of them, or nothing.
template <typename T, std::size_t N>
std::optional<std::array<T, N>> NumbersOf(std::string_view text)
{
    std::array<T, N> values{};
    const char* p = text.data();
    const char* end = p + text.size();
    for (std::size_t i = 0; i < N; ++i) {
        while (p < end && IsBlank(*p)) ++p;
        const auto [next, ec] = std::from_chars(p, end, values[i]);
        if (ec != std::errc() || (next < end && !IsBlank(*next))) return std::nullopt;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(values[i])) return std::nullopt;
        }
        p = next;
    }
    while (p < end && IsBlank(*p)) ++p;
    if (p != end) return std::nullopt;
    return values;
}

// The English word after a count of cells; Japanese has none.
inline const char* CellsWord(std::size_t n) noexcept { return n == 1 ? "cell" : "cells"; }

// A text of the file in a message, as one line: a line end in it broke the
// converter's line of the error in two.
inline std::string Quoted(std::string_view text)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "'" + s + "'".
    std::string quoted(1, '\'');
    quoted.append(text.substr(0, 80));
    std::replace_if(quoted.begin(), quoted.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    quoted.push_back('\'');
    return quoted;
}

}  // namespace korvale::dem::detail
