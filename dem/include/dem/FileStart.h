// What a file's first bytes show it to be, whatever its name: a zip archive,
// an XML document (and the encoding its bytes are in), or neither. The one
// home of these rules: the catalogue and the converter decide with them what
// a file is, the DEM reader what it reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvale::dem {

/// How many bytes of a file these rules look at.
inline constexpr std::size_t FileStartBytes = 4096;

/// A local file header, the end record of an empty archive, or the marker
/// of a split one.
bool StartsAsZip(std::string_view head) noexcept;

/// The encoding an XML document's first bytes are in, as XML's own rules
/// tell it (a byte order mark, or "<?" in the code units of the encoding).
enum class XmlBytes : std::uint8_t {
    None,     // no XML: no markup after an optional BOM and blanks
    Ascii,    // UTF-8, or an 8-bit encoding the declaration names (Shift_JIS)
    Utf16Le,
    Utf16Be,
    Utf32Le,
    Utf32Be,
    Ebcdic,
};

/// The encoding of head's document; None for bytes that start no XML.
XmlBytes XmlBytesOf(std::string_view head) noexcept;

/// The encoding's name as messages give it ("UTF-16 (little-endian)");
/// empty for None and Ascii.
std::string_view XmlBytesName(XmlBytes bytes) noexcept;

}  // namespace korvale::dem
