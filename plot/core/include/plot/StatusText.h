// The text of the numbers in the plot window's status bars: reals in the
// general decimal form, integers plain, never touched by the user's locale.
#pragma once

#include <cstdint>
#include <string>

namespace korvale::plot {

/// A real in the general decimal form, as "%.15g" in the "C" locale: at most
/// 15 significant digits, no trailing zeros, whole numbers without a point
/// ("0", "1000"), '.' as the decimal separator. Exponent form ("-2.5e-07",
/// "1e+15") where the decimal exponent is below -4 or at least 15; "inf",
/// "-inf" and "nan" for those values.
std::string FormatStatusReal(double value);

/// The same form with at most `digits` significant digits (1 to 15): the
/// value shortened where a panel is too narrow for all fifteen.
std::string FormatStatusReal(double value, int digits);

/// An integer in plain decimal ("-12", "0").
std::string FormatStatusInteger(std::int64_t value);

}  // namespace korvale::plot
