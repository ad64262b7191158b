// The status bars' number texts: "%.15g" of the "C" locale, whatever the
// user's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "plot/StatusText.h"

namespace korvale::plot {
namespace {

struct RealCase {
    double Value;
    const char* Text;
};

// "%.15g" leaves fixed notation when the decimal exponent is below -4 or reaches 15, and two pairs
// stand on either side of these limits: 0.0001 stays fixed while 0.00001 becomes "1e-05", and
// 123456789012345 (exponent 14) stays fixed while 1e15 becomes "1e+15". Trailing zeros are
// dropped, so 1000.0 shows no point.
const RealCase RealCases[] = {
    {0.0, "0"},
    {1000.0, "1000"},
    {1.0, "1"},
    {-3000.0, "-3000"},
    {0.1, "0.1"},
    {1413.5066324570253, "1413.50663245703"},  // the orbit radius of the first drag
    {0.784897913314115, "0.784897913314115"},
    {6.2831852718, "6.2831852718"},
    {-2.5e-7, "-2.5e-07"},
    {0.0001, "0.0001"},
    {0.00001, "1e-05"},
    {123456789012345.0, "123456789012345"},
    {1e15, "1e+15"},
    {2.0 / 3.0, "0.666666666666667"},
    {std::numeric_limits<double>::infinity(), "inf"},
};

TEST(StatusTextTest, RealsInTheGeneralForm)
{
    for (const RealCase& k : RealCases) EXPECT_EQ(FormatStatusReal(k.Value), k.Text) << k.Text;
}

TEST(StatusTextTest, AgreesWithPrintfInTheCLocale)
{
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // The string setlocale returns may be overwritten by the next call, so the name is copied
    // before the locale changes.
    const std::string restore = saved ? saved : "C";
    std::setlocale(LC_NUMERIC, "C");
    const double values[] = {0.0, 1.5, -1234.5678901234567, 3.0e-5, 987654321.125, 1e300, -7e-300};
    for (double v : values) {
        char expected[64];
        // snprintf takes its decimal point from LC_NUMERIC, so this reference holds only after the
        // switch to "C" above.
        std::snprintf(expected, sizeof expected, "%.15g", v);
        EXPECT_EQ(FormatStatusReal(v), expected);
    }
    std::setlocale(LC_NUMERIC, restore.c_str());
}

TEST(StatusTextTest, CommaLocaleChangesNothing)
{
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string restore = saved ? saved : "C";
    // A failed setlocale changes nothing, so the skip needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    // Formatting by this locale would give "0,1".
    EXPECT_EQ(FormatStatusReal(0.1), "0.1");
    EXPECT_EQ(FormatStatusReal(-1234.25), "-1234.25");
    EXPECT_EQ(FormatStatusInteger(1234567), "1234567");
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(StatusTextTest, IntegersPlain)
{
    EXPECT_EQ(FormatStatusInteger(0), "0");
    EXPECT_EQ(FormatStatusInteger(-12), "-12");
    EXPECT_EQ(FormatStatusInteger(2147483647), "2147483647");
}

}  // namespace
}  // namespace korvale::plot
