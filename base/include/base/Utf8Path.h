// Paths travel through the modules (the catalogue, file names in the store
// and in messages, the GIS module's interface) as UTF-8 strings; these turn
// them into filesystem paths and back, so non-ASCII names work on Windows
// too, where path::string() would give the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvale::base {

/// The UTF-8 string of a path (on POSIX systems its native bytes, unchanged).
inline std::string Utf8OfPath(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

/// The path a UTF-8 string names (the inverse of Utf8OfPath).
inline std::filesystem::path PathOfUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace korvale::base
