// ASCII letter case for the rules that ignore it (mesh file names, export
// names, number words such as "inf"), whatever the locale: bytes outside
// A-Z and a-z, CP932 and UTF-8 bytes among them, stay as they are.
#pragma once

#include <string_view>

namespace korvale::mesh {

/// c with A-Z turned into a-z; every other byte unchanged.
constexpr char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// c with a-z turned into A-Z; every other byte unchanged.
constexpr char UpperAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// True when pattern occurs in text with ASCII letters compared without case.
constexpr bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view pattern) noexcept
{
    if (pattern.size() > text.size()) return false;
    for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < pattern.size() && LowerAscii(text[at + k]) == LowerAscii(pattern[k])) ++k;
        if (k == pattern.size()) return true;
    }
    return false;
}

}  // namespace korvale::mesh
