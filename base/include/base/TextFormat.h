// Number parsing and formatting with the C library's rules in the "C" locale,
// independent of the process locale: fixed-width record fields are read the
// way strtod/strtol read them, and listings are written byte for byte as
// printf's "%f" family writes them.
#pragma once

#include <string>
#include <string_view>

namespace korvale::base {

/// strtod in the "C" locale applied to the field, without the locale: leading
/// white space (blank, \t, \n, \v, \f, \r) is skipped, then an optional sign
/// ('+' or '-'), then a decimal number with optional fraction and exponent
/// ("1e5", ".5", "5."), a hexadecimal one ("0x1p3"), "inf", "infinity" or
/// "nan", "nan(chars)" in any case. Reading stops at the first character that
/// does not belong to the number. A field without a number gives 0; a number
/// beyond the double range gives +-infinity, one below it the correctly
/// rounded tiny value or +-0, as strtod returns them.
double ParseCDouble(std::string_view field);

/// strtol(field, nullptr, 10) in the "C" locale: white space as above, an
/// optional sign, decimal digits up to the first other character. No digits
/// gives 0; a value outside long saturates at LONG_MAX / LONG_MIN.
long ParseCLong(std::string_view field);

/// Appends what snprintf "%*.*f" writes for (width, precision, v): the value
/// rounded half to even on its exact binary value, right-aligned in width
/// with blanks (left-aligned when width is negative); "-0.000" for negative
/// zero; "inf", "-inf", "nan", "-nan" for the non-finite values. A negative
/// precision means 6.
void AppendFixed(std::string& out, double v, int width, int precision);

/// Appends what snprintf "%*.8f" writes for v widened to double, from exact
/// integer arithmetic for |v| < 2^36 and through AppendFixed beyond.
void AppendFloatFixed8(std::string& out, float v, int width);

/// Appends what snprintf "%0*ld" writes: at least width characters, leading
/// zeros after the sign ("-0012" for -12 in width 5); a negative width
/// left-aligns with trailing blanks instead.
void AppendZeroPadded(std::string& out, long v, int width);

/// Buffer-level forms of the two fast formatters for the export writers,
/// which format straight into one preallocated buffer. Each writes at `out`
/// and returns the end of what it wrote. WriteFloatFixed8 needs
/// max(width, MaxFloatFixed8Chars) bytes of room, WriteZeroPadded
/// max(width, 21) bytes.
inline constexpr int MaxFloatFixed8Chars = 50;  // "-" + 39 integer digits of FLT_MAX + "." + 8
char* WriteFloatFixed8(char* out, float v, int width);
char* WriteZeroPadded(char* out, long v, int width);

/// Appends text as a JSON string: quoted, '"' and '\\' escaped, control
/// characters as \n, \r, \t or \u00XX; other bytes as they are (UTF-8 stays
/// UTF-8).
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace korvale::base
