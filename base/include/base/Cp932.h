// CP932 (Microsoft's Shift-JIS) to and from UTF-8: region names come into the
// program as CP932 bytes and the text export leaves it as CP932.
#pragma once

#include <string>
#include <string_view>

namespace korvale::base {

/// UTF-8 text as CP932 bytes, as Microsoft's encoder writes them (for a code
/// point with several CP932 sequences, the one Windows and Python pick).
/// Every code point without a CP932 sequence, and every byte of malformed
/// UTF-8 (stray continuation, overlong form, surrogate, beyond U+10FFFF),
/// becomes one '?'.
std::string Utf8ToCp932(std::string_view utf8);

/// CP932 bytes as UTF-8. A lead byte with a trail byte (0x40-0x7E, 0x80-0xFC)
/// is one pair; a pair without a character becomes one U+FFFD. A lead byte
/// followed by anything else, or at the end, becomes one U+FFFD and the next
/// byte is read afresh. Every single byte has a character (0x80 -> U+0080,
/// 0xA0 -> U+F8F0, 0xFD-0xFF -> U+F8F1-U+F8F3, as in Microsoft's table).
std::string Cp932ToUtf8(std::string_view bytes);

/// True when every byte and pair of the bytes decodes to a character, that is
/// when Cp932ToUtf8 would write no U+FFFD of its own.
bool IsValidCp932(std::string_view bytes);

}  // namespace korvale::base
