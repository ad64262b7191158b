/*
 * Tells a zip archive or the byte form of an XML text from the first bytes alone, without decoding
 * them.
 */
#include "dem/FileStart.h"

namespace korvale::dem {

namespace {

// substr clamps to the head's length, so a head shorter than the prefix compares unequal.
bool Begins(std::string_view head, std::string_view prefix) noexcept { return head.substr(0, prefix.size()) == prefix; }

}  // namespace

bool StartsAsZip(std::string_view head) noexcept
{
    return Begins(head, "PK\x03\x04") || Begins(head, "PK\x05\x06") || Begins(head, "PK\x07\x08");
}

XmlBytes XmlBytesOf(std::string_view head) noexcept
{
    using namespace std::string_view_literals;
    // Four-byte forms first: UTF-32's marks begin as UTF-16's do.
    if (Begins(head, "\x00\x00\xFE\xFF"sv) || Begins(head, "\x00\x00\x00<"sv)) return XmlBytes::Utf32Be;
    if (Begins(head, "\xFF\xFE\x00\x00"sv) || Begins(head, "<\x00\x00\x00"sv)) return XmlBytes::Utf32Le;
    // The sv suffix keeps the NUL bytes: without it a literal that opens with \x00 would be an
    // empty prefix, which begins every head.
    if (Begins(head, "\xFE\xFF"sv) || Begins(head, "\x00<\x00?"sv)) return XmlBytes::Utf16Be;
    if (Begins(head, "\xFF\xFE"sv) || Begins(head, "<\x00?\x00"sv)) return XmlBytes::Utf16Le;
    if (Begins(head, "\x4C\x6F\xA7\x94"sv)) return XmlBytes::Ebcdic;  // "<?xm"
    if (Begins(head, "\xEF\xBB\xBF"sv)) head.remove_prefix(3);
    // Blanks may precede the '<'; an empty or all-blank head finds npos and is None.
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head[first] == '<' ? XmlBytes::Ascii : XmlBytes::None;
}

std::string_view XmlBytesName(XmlBytes bytes) noexcept
{
    switch (bytes) {
    case XmlBytes::Utf16Le: return "UTF-16 (little-endian)";
    case XmlBytes::Utf16Be: return "UTF-16 (big-endian)";
    case XmlBytes::Utf32Le: return "UTF-32 (little-endian)";
    case XmlBytes::Utf32Be: return "UTF-32 (big-endian)";
    case XmlBytes::Ebcdic: return "EBCDIC";
    case XmlBytes::None:
    case XmlBytes::Ascii: break;
    }
    return {};
}

}  // namespace korvale::dem
