// ASCII letter case for the rules that ignore it (file names, product names,
// encoding names, number words such as "inf"), whatever the locale: bytes
// outside A-Z and a-z, CP932 and UTF-8 bytes among them, stay as they are.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvale::base {

/// c with A-Z turned into a-z; every other byte unchanged.
constexpr char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// c with a-z turned into A-Z; every other byte unchanged.
constexpr char UpperAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// True when a and b are equal with ASCII letters compared without case.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

/// True when text starts with prefix, ASCII letters compared without case.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

/// True when text ends with suffix, ASCII letters compared without case.
constexpr bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) noexcept
{
    return text.size() >= suffix.size() && EqualIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

/// True when pattern occurs in text with ASCII letters compared without case.
constexpr bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view pattern) noexcept
{
    if (pattern.size() > text.size()) return false;
    for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        if (EqualIgnoringAsciiCase(text.substr(at, pattern.size()), pattern)) return true;
    }
    return false;
}

}  // namespace korvale::base
