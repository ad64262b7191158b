#include "base/Cp932.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using korvale::base::Cp932ToUtf8;
using korvale::base::IsValidCp932;
using korvale::base::Utf8ToCp932;

const std::string Fffd = "\xEF\xBF\xBD";

// Expected bytes from Microsoft's CP932 table (Windows' WideCharToMultiByte agrees).
struct KnownCase {
    const char* Utf8;
    const char* Cp932;
};

const KnownCase KnownCases[] = {
    {"緯度", "\x88\xDC\x93\x78"},
    {"経度", "\x8C\x6F\x93\x78"},
    {"高さ", "\x8D\x82\x82\xB3"},
    {"移動", "\x88\xDA\x93\xAE"},
    {"日本測地系基準点", "\x93\xFA\x96\x7B\x91\xAA\x92\x6E\x8C\x6E\x8A\xEE\x8F\x80\x93\x5F"},
    {"地図から見た左下", "\x92\x6E\x90\x7D\x82\xA9\x82\xE7\x8C\xA9\x82\xBD\x8D\xB6\x89\xBA"},
    {"直行座標系右上", "\x92\xBC\x8D\x73\x8D\xC0\x95\x57\x8C\x6E\x89\x45\x8F\xE3"},
    {"ＭＳ Ｐゴシック", "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E"},
    {"ｱｲｳｴｵﾞ", "\xB1\xB2\xB3\xB4\xB5\xDE"},
    {"Korvale 1.0 \\~", "Korvale 1.0 \\~"},
    {"①", "\x87\x40"},
    {"～", "\x81\x60"},
};

TEST(Cp932, KnownTextsEncodeAndDecodeBack)
{
    for (const KnownCase& c : KnownCases) {
        SCOPED_TRACE(c.Utf8);
        EXPECT_EQ(Utf8ToCp932(c.Utf8), c.Cp932);
        EXPECT_EQ(Cp932ToUtf8(c.Cp932), c.Utf8);
        EXPECT_TRUE(IsValidCp932(c.Cp932));
    }
}

TEST(Cp932, EveryMappedSequenceRoundTripsThroughTheEncodersChoice)
{
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;  // halfwidth katakana, single bytes
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string seq{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = Cp932ToUtf8(seq);
            if (utf8.find(Fffd) != std::string::npos) continue;
            ++pairs;
            // A duplicate may encode as its twin, which decodes to the same character.
            const std::string again = Utf8ToCp932(utf8);
            ASSERT_EQ(again.size(), 2u) << std::hex << lead << ' ' << trail;
            EXPECT_EQ(Cp932ToUtf8(again), utf8);
        }
    }
    EXPECT_EQ(pairs, 9604);
}

TEST(Cp932, DuplicatesEncodeAsMicrosoftsEncoderDoes)
{
    // NEC row 13, NEC-selected IBM extensions and IBM extensions share
    // characters; the expected forms are those Python's cp932 encoder writes.
    EXPECT_EQ(Cp932ToUtf8("\x87\x90"), "≒");
    EXPECT_EQ(Utf8ToCp932("≒"), "\x81\xE0");
    EXPECT_EQ(Cp932ToUtf8("\xED\x40"), "纊");
    EXPECT_EQ(Cp932ToUtf8("\xFA\x5C"), "纊");
    EXPECT_EQ(Utf8ToCp932("纊"), "\xED\x40");
    EXPECT_EQ(Utf8ToCp932("ⅰ"), "\xEE\xEF");
    // One-way mappings of the JIS forms.
    EXPECT_EQ(Utf8ToCp932("〜"), "\x81\x60");
    EXPECT_EQ(Utf8ToCp932("−"), "\x81\x7C");
}

TEST(Cp932, SingleBytesAllDecode)
{
    EXPECT_EQ(Cp932ToUtf8(std::string("\x00", 1)), std::string("\x00", 1));
    EXPECT_EQ(Cp932ToUtf8("\x80"), "\xC2\x80");
    EXPECT_EQ(Cp932ToUtf8("\xA0"), "\xEF\xA3\xB0");  // U+F8F0
    EXPECT_EQ(Cp932ToUtf8("\xA1\xDF"), "｡ﾟ");
    EXPECT_EQ(Cp932ToUtf8("\xFD\xFF"), "\xEF\xA3\xB1\xEF\xA3\xB3");
    EXPECT_EQ(Utf8ToCp932("\xEF\xA3\xB0"), "\xA0");
}

TEST(Cp932, BadBytesDecodeAsOneReplacementEach)
{
    struct Case {
        std::string Bytes;
        std::string Utf8;
        bool Valid;
    };
    const Case cases[] = {
        {"", "", true},
        {"\x88", Fffd, false},                             // lead byte at the end
        {"A\x88\xDC\x93", "A緯" + Fffd, false},            // truncated second character
        {"\x88 x", Fffd + " x", false},                    // lead with a non-trail: the next byte stands
        {"\x88\x7F", Fffd + "\x7F", false},
        {"\x85\x40", Fffd, false},                          // unmapped pair
        {"\xEF\x40\x41", Fffd + "A", false},
        {"\x81\x81\x40", "＝@", true},                     // the trail of one pair may be a lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Bytes));
        EXPECT_EQ(Cp932ToUtf8(c.Bytes), c.Utf8);
        EXPECT_EQ(IsValidCp932(c.Bytes), c.Valid);
    }
}

TEST(Cp932, UnmappableAndMalformedUtf8BecomeQuestionMarks)
{
    struct Case {
        std::string Utf8;
        std::string Cp932;
    };
    const Case cases[] = {
        {"é", "?"},
        {"a😀b", "a?b"},
        {Fffd, "?"},
        {"\xC3", "?"},                    // truncated
        {"\x80\x80緯", "??\x88\xDC"},     // stray continuation bytes
        {"\xC0\xAF", "??"},               // overlong '/'
        {"\xED\xA0\x80", "???"},          // surrogate
        {"\xF4\x90\x80\x80", "????"},     // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Utf8));
        EXPECT_EQ(Utf8ToCp932(c.Utf8), c.Cp932);
    }
}

}  // namespace
