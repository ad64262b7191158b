/*
 * Checks a tile set's description and writes it as JSON. The two are separate steps: TileSetJson
 * tests nothing itself, so CheckTileSetInfo has to pass first, or a NaN coordinate would be
 * written as it is and the JSON would not parse. The JSON is built by appending to one string,
 * each key through AppendKey and each value right after it.
 */
#include "tiles/TileSetInfo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "base/TextFormat.h"
#include "tiles/TileId.h"

namespace korvale::tiles {

namespace {

// The latitude where Web Mercator's square ends, atan(sinh(pi)).
constexpr double MercatorLimit = 85.0511287798066;

// Walks the text one code point at a time: the lead byte gives the length, the following bytes add
// six bits each. An empty text passes.
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t code = c;
        if (c >= 0x80) {
            // C0 and C1 could only begin overlong forms and F5 to FF lie past U+10FFFF, so they
            // end in the last else, as does a continuation byte (80 to BF) with no lead.
            if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1F;
            else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0F;
            else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07;
            else return false;
            // Must come before the loop, which would otherwise read past the end of a text cut off
            // inside a character.
            if (i + length > text.size()) return false;
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) return false;
                // For E2 82 AC the lead leaves 0x2, then 0x2 << 6 | 0x02 gives 0x82, and 0x82 << 6
                // | 0x2C gives U+20AC.
                code = (code << 6) | (next & 0x3F);
            }
            // Overlong forms, surrogates and code points past U+10FFFF.
            if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                (code >= 0xD800 && code <= 0xDFFF))
                return false;
        }
        i += length;
    }
    return true;
}

void AppendKey(std::string& out, const char* key)
{
    // At the first key out holds just the opening brace, so its size is 1 and no comma is written.
    if (out.size() > 1) out += ',';
    base::AppendJsonString(out, key);
    out += ':';
}

[[noreturn]] void Refuse(const std::string& what) { throw std::invalid_argument("tile set: " + what); }

}  // namespace

std::string FormatCoordinate(double value)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // to_chars writes no terminating zero, hence the length from result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void CheckTileSetInfo(const TileSetInfo& info)
{
    // The three tests together put both zooms within 0..MaxTileZoom; equal zooms are allowed, for
    // a set of one zoom.
    if (info.MinZoom < 0 || info.MinZoom > info.MaxZoom || info.MaxZoom > MaxTileZoom)
        Refuse("zooms " + std::to_string(info.MinZoom) + " to " + std::to_string(info.MaxZoom));
    if (info.CenterZoom < info.MinZoom || info.CenterZoom > info.MaxZoom)
        Refuse("centre zoom " + std::to_string(info.CenterZoom) + " outside the zooms");
    const TileBounds& b = info.Bounds;
    // Written this way round, NaN fails every test.
    if (!(b.West >= -180.0 && b.West < b.East && b.East <= 180.0 && b.South >= -MercatorLimit && b.South < b.North &&
          b.North <= MercatorLimit))
        Refuse("bounds " + FormatCoordinate(b.West) + "," + FormatCoordinate(b.South) + "," +
               FormatCoordinate(b.East) + "," + FormatCoordinate(b.North));
    // Runs after the bounds are known to be in order. A centre on an edge is accepted, and the
    // negated form refuses NaN here too.
    if (!(info.CenterLongitude >= b.West && info.CenterLongitude <= b.East && info.CenterLatitude >= b.South &&
          info.CenterLatitude <= b.North))
        Refuse("centre outside the bounds");
    // Pointers, so that the loop does not copy the texts.
    for (const std::string* text : {&info.Name, &info.Description, &info.Attribution, &info.Encoding}) {
        if (!IsUtf8(*text)) Refuse("a text that is not UTF-8");
    }
}

std::string TileSetJson(const TileSetInfo& info, TileFormat format)
{
    std::string out = "{";
    AppendKey(out, "name");
    base::AppendJsonString(out, info.Name);
    AppendKey(out, "description");
    base::AppendJsonString(out, info.Description);
    AppendKey(out, "attribution");
    base::AppendJsonString(out, info.Attribution);
    AppendKey(out, "type");
    base::AppendJsonString(out, "baselayer");
    AppendKey(out, "format");
    base::AppendJsonString(out, FormatName(format));
    AppendKey(out, "encoding");
    base::AppendJsonString(out, info.Encoding);
    AppendKey(out, "bounds");
    out += '[' + FormatCoordinate(info.Bounds.West) + ',' + FormatCoordinate(info.Bounds.South) + ',' +
           FormatCoordinate(info.Bounds.East) + ',' + FormatCoordinate(info.Bounds.North) + ']';
    AppendKey(out, "center");
    out += '[' + FormatCoordinate(info.CenterLongitude) + ',' + FormatCoordinate(info.CenterLatitude) + ',' +
           std::to_string(info.CenterZoom) + ']';
    AppendKey(out, "minzoom");
    out += std::to_string(info.MinZoom);
    AppendKey(out, "maxzoom");
    out += std::to_string(info.MaxZoom);
    out += '}';
    return out;
}

}  // namespace korvale::tiles
