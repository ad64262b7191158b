/*
 * Converts text between CP932 and UTF-8 and checks CP932 bytes. Both directions go character by
 * character through a code point: a decoder reads one and advances the caller's index, then the
 * other form is appended. Decoding CP932 reads the tables directly, while encoding searches a
 * sorted reverse table built from them at first use. Bad input does not stop a conversion: it
 * becomes U+FFFD on the way to UTF-8 and '?' on the way to CP932.
 */
#include "base/Cp932.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/Cp932Table.h"

namespace korvale::base {
namespace {

using cp932::CodePair;

constexpr char32_t Replacement = 0xFFFD;

// Code point -> CP932 code, sorted by code point, built once from the decode
// tables: every sequence the encoder itself writes, plus its one-way mappings.
const std::vector<CodePair>& EncodeTable()
{
    // A function-local static is initialised once, even when several threads arrive here together.
    static const std::vector<CodePair> table = [] {
        std::vector<CodePair> pairs;
        pairs.reserve(cp932::SingleByte.size() + cp932::DoubleByte.size() / 2);
        for (int b = 0; b < 256; ++b) {
            if (!cp932::IsLeadByte(static_cast<std::uint8_t>(b)))
                pairs.push_back({cp932::SingleByte[b], static_cast<std::uint16_t>(b)});
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!cp932::IsLeadByte(static_cast<std::uint8_t>(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!cp932::IsTrailByte(static_cast<std::uint8_t>(trail))) continue;
                // The table has one row per lead byte with TrailCount cells each, so the index is
                // row times width plus column.
                const std::uint16_t cp = cp932::DoubleByte[cp932::LeadIndex(static_cast<std::uint8_t>(lead)) *
                                                               cp932::TrailCount +
                                                           cp932::TrailIndex(static_cast<std::uint8_t>(trail))];
                // The lead byte goes into the high half: 0x81 and 0x40 give 0x8140.
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                // A cell of 0 holds no character. Codes in NotPreferred decode but are not to be
                // written, so they stay out; the binary search needs that list sorted.
                if (cp != 0 && !std::binary_search(cp932::NotPreferred.begin(), cp932::NotPreferred.end(), code))
                    pairs.push_back({cp, code});
            }
        }
        pairs.insert(pairs.end(), cp932::OneWay.begin(), cp932::OneWay.end());
        // Utf8ToCp932 searches by halves and needs this order. The sort is not stable, so two
        // entries for one code point would leave it open which is found.
        std::sort(pairs.begin(), pairs.end(),
                  [](const CodePair& a, const CodePair& b) { return a.CodePoint < b.CodePoint; });
        return pairs;
    }();
    return table;
}

// Decodes the character at bytes[i] and advances i past it; Replacement when
// it has none.
char32_t DecodeOne(std::string_view bytes, std::size_t& i)
{
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (!cp932::IsLeadByte(b)) {
        ++i;
        return cp932::SingleByte[b];
    }
    // Two bytes are consumed only when the second is a valid trail. Otherwise the lead alone is
    // replaced: 0x81 before a newline gives U+FFFD, and the newline survives.
    if (i + 1 < bytes.size() && cp932::IsTrailByte(static_cast<std::uint8_t>(bytes[i + 1]))) {
        const auto t = static_cast<std::uint8_t>(bytes[i + 1]);
        i += 2;
        const std::uint16_t cp = cp932::DoubleByte[cp932::LeadIndex(b) * cp932::TrailCount + cp932::TrailIndex(t)];
        return cp != 0 ? cp : Replacement;
    }
    ++i;
    return Replacement;
}

// Writes the shortest form for cp: U+3042 falls in the three-byte range and becomes E3 81 82.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 character at utf8[i] and advances i past it. A malformed
// sequence gives Replacement and advances by one byte.
char32_t DecodeUtf8(std::string_view utf8, std::size_t& i)
{
    const auto b0 = static_cast<std::uint8_t>(utf8[i]);
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    char32_t minimum = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte, C0 or C1, which could only begin overlong forms, or F5 and
        // above, which would pass U+10FFFF.
        ++i;
        return Replacement;
    }
    if (i + static_cast<std::size_t>(length) > utf8.size()) {
        ++i;
        return Replacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<std::uint8_t>(utf8[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Skipping one byte lets the byte that broke the sequence be read afresh: E3 41 gives
            // U+FFFD and then 'A'.
            ++i;
            return Replacement;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return Replacement;
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8)
{
    const std::vector<CodePair>& table = EncodeTable();
    std::string out;
    // Enough without growing: a character beyond ASCII takes at least two bytes in UTF-8 and at
    // most two in CP932.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Malformed UTF-8 decodes as U+FFFD, which has no CP932 form, like a literal one.
        const char32_t cp = DecodeUtf8(utf8, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto it = cp > 0xFFFF ? table.end()
                                    : std::lower_bound(table.begin(), table.end(), cp,
                                                       [](const CodePair& p, char32_t c) { return p.CodePoint < c; });
        if (it == table.end() || it->CodePoint != cp) {
            out += '?';
        } else if (it->Code < 0x100) {
            out += static_cast<char>(it->Code);
        } else {
            out += static_cast<char>(it->Code >> 8);
            out += static_cast<char>(it->Code & 0xFF);
        }
    }
    return out;
}

std::string Cp932ToUtf8(std::string_view bytes)
{
    std::string out;
    // Two-byte characters mostly become three bytes in UTF-8. Half-width katakana go from one byte
    // to three, so the string may still grow.
    out.reserve(bytes.size() * 3 / 2);
    std::size_t i = 0;
    while (i < bytes.size()) AppendUtf8(out, DecodeOne(bytes, i));
    return out;
}

// Stops at the first character that decodes to U+FFFD; empty text is valid.
bool IsValidCp932(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (DecodeOne(bytes, i) == Replacement) return false;
    }
    return true;
}

}  // namespace korvale::base
