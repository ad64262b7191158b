// The ASCII case rules that file, product and encoding names follow: only A-Z
// and a-z meet, whatever the locale (the C library's tolower folds Latin-1
// letters in a Latin-1 locale); Latin-1, CP932 and UTF-8 bytes stay apart.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/Ascii.h"

namespace korvale::base {
namespace {

struct Case {
    std::string_view A;
    std::string_view B;
    bool Equal;
};

constexpr Case Cases[] = {
    {"DEM5A", "dem5a", true},
    {"Shift_JIS", "SHIFT_jis", true},
    {"a.MEM", "A.mem", true},
    {"", "", true},
    {"DEM5A", "DEM5B", false},
    {"DEM5A", "DEM5", false},
    {"@[`{", "`{@[", false},         // the neighbours of the letters are no letters
    {"\xC1", "\xE1", false},         // Latin-1 A and a with acute
    {"\x82\x60", "\x82\x81", false}, // CP932 fullwidth A and a
    {"\xEF\xBC\xA1", "\xEF\xBD\x81", false},  // UTF-8 fullwidth A and a
};

TEST(Ascii, OnlyTheAsciiLettersMeetTheirOtherCase)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + std::string(c.B));
        EXPECT_EQ(EqualIgnoringAsciiCase(c.A, c.B), c.Equal);
        EXPECT_EQ(EqualIgnoringAsciiCase(c.B, c.A), c.Equal);
        std::string text = "x";
        text += c.A;
        EXPECT_EQ(EndsWithIgnoringAsciiCase(text, c.B), c.Equal);
        text += "y";
        if (c.A.size() == c.B.size()) {
            EXPECT_EQ(StartsWithIgnoringAsciiCase(std::string(c.A) + "y", c.B), c.Equal);
            EXPECT_EQ(ContainsIgnoringAsciiCase(text, c.B), c.Equal);
        }
    }
    EXPECT_FALSE(EndsWithIgnoringAsciiCase("mem", ".mem"));
    EXPECT_TRUE(ContainsIgnoringAsciiCase("x.MEM.bak", ".mem"));
    EXPECT_FALSE(ContainsIgnoringAsciiCase("x.me", ".mem"));
}

}  // namespace
}  // namespace korvale::base
