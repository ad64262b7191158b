/*
 * Formats numbers as status text with std::to_chars, so the result does not depend on the locale.
 */
#include "plot/StatusText.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace korvale::plot {

namespace {
// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
constexpr int StatusDigits = 15;
}

std::string FormatStatusReal(double value) { return FormatStatusReal(value, StatusDigits); }

std::string FormatStatusReal(double value, int digits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      std::clamp(digits, 1, StatusDigits));
    if (result.ec != std::errc{}) return {};  // cannot happen: 64 bytes hold every %.15g form
    return std::string(buffer, result.ptr);
}

std::string FormatStatusInteger(std::int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The longest 64-bit value takes 20 characters with its sign, so the buffer always suffices.
    // No terminator is written; result.ptr marks the end.
    return std::string(buffer, result.ptr);
}

}  // namespace korvale::plot
