#include "base/TextFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "base/Ascii.h"

namespace korvale::base {

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Of a number that from_chars found out of range, whether its magnitude is
// above 1 (an overflow) rather than below (an underflow). The two cases lie
// hundreds of orders of magnitude apart, so the position of the first
// significant digit plus the exponent tells them apart without rounding.
// [first, last) is the text from_chars read; a decimal digit weighs one order
// of ten, a hexadecimal one (hex) four orders of two.
bool IsOverflow(const char* first, const char* last, bool hex)
{
    const int digitWeight = hex ? 4 : 1;
    const char exponentMark = hex ? 'p' : 'e';
    long long order = 0;
    bool significant = false;
    bool afterPoint = false;
    const char* p = first;
    for (; p < last && base::LowerAscii(*p) != exponentMark; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        const bool zero = *p == '0';
        if (!significant && !zero) significant = true;
        if (!afterPoint && significant) order += digitWeight;
        if (afterPoint && !significant) order -= digitWeight;
    }
    long long exponent = 0;
    if (p < last) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < last && IsDigit(*p); ++p)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return order + exponent > 0;
}

// The end of the hexadecimal number (after "0x") that strtod reads at first:
// hex digits with an optional point, then a binary exponent only where 'p',
// an optional single sign and a decimal digit follow. from_chars is not held
// to this: libstdc++ reads "1p+-1" as 2^-1.
const char* HexNumberEnd(const char* first, const char* last)
{
    const char* p = first;
    while (p < last && IsHexDigit(*p)) ++p;
    if (p < last && *p == '.') {
        ++p;
        while (p < last && IsHexDigit(*p)) ++p;
    }
    if (p == last || base::LowerAscii(*p) != 'p') return p;
    const char* e = p + 1;
    if (e < last && (*e == '+' || *e == '-')) ++e;
    if (e == last || !IsDigit(*e)) return p;
    while (e < last && IsDigit(*e)) ++e;
    return e;
}

// Parses an unsigned number at [first, last) that from_chars accepts in the
// given format; returns its value, or 0 when none is there.
double ParseMagnitude(const char* first, const char* last, std::chars_format format)
{
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, value, format);
    if (ec == std::errc::result_out_of_range)
        return IsOverflow(first, ptr, format == std::chars_format::hex)
                   ? std::numeric_limits<double>::infinity()
                   : 0.0;
    if (ec != std::errc()) return 0.0;
    return value;
}

// Writes the text at [text, text + length) into out padded to width with
// blanks: on the left for a positive width, on the right for a negative one.
char* WritePadded(char* out, const char* text, std::size_t length, int width)
{
    const bool leftAlign = width < 0;
    const std::size_t field = leftAlign ? static_cast<std::size_t>(-static_cast<long long>(width))
                                        : static_cast<std::size_t>(width);
    const std::size_t pad = field > length ? field - length : 0;
    if (!leftAlign) {
        std::memset(out, ' ', pad);
        out += pad;
    }
    std::memmove(out, text, length);
    out += length;
    if (leftAlign) {
        std::memset(out, ' ', pad);
        out += pad;
    }
    return out;
}

std::size_t FieldRoom(int width, std::size_t length)
{
    const std::size_t field = width < 0 ? static_cast<std::size_t>(-static_cast<long long>(width))
                                        : static_cast<std::size_t>(width);
    return field > length ? field : length;
}

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DecimalDigits(std::uint64_t n)
{
    int digits = 1;
    for (;;) {
        if (n < 10) return digits;
        if (n < 100) return digits + 1;
        if (n < 1000) return digits + 2;
        if (n < 10000) return digits + 3;
        n /= 10000;
        digits += 4;
    }
}

void WritePair(char* out, unsigned pair) { std::memcpy(out, &DigitPairs[2 * pair], 2); }

// Exactly eight digits, leading zeros included, in 32-bit arithmetic.
void WriteEightDigits(char* out, std::uint32_t n)
{
    const std::uint32_t high = n / 10000, low = n % 10000;
    WritePair(out, high / 100);
    WritePair(out + 2, high % 100);
    WritePair(out + 4, low / 100);
    WritePair(out + 6, low % 100);
}

// Writes n in exactly `digits` decimal digits (leading zeros if needed).
void WriteDigits(char* out, std::uint64_t n, int digits)
{
    char* p = out + digits;
    while (n > 0xFFFFFFFFu && p - out >= 2) {
        p -= 2;
        WritePair(p, static_cast<unsigned>(n % 100));
        n /= 100;
    }
    auto m = static_cast<std::uint32_t>(n);
    while (p - out >= 2) {
        p -= 2;
        WritePair(p, m % 100);
        m /= 100;
    }
    if (p > out) *--p = static_cast<char>('0' + m % 10);
}

}  // namespace

double ParseCDouble(std::string_view field)
{
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p < end && IsCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return 0.0;

    double magnitude = 0.0;
    const char c = base::LowerAscii(*p);
    if (c == '0' && end - p >= 2 && base::LowerAscii(p[1]) == 'x') {
        // "0x" counts as hexadecimal only when a hex digit follows, maybe
        // after the point; otherwise strtod reads the "0" alone.
        const char* h = p + 2;
        const bool hexNumber =
            h < end && (IsHexDigit(*h) || (*h == '.' && h + 1 < end && IsHexDigit(h[1])));
        magnitude = hexNumber ? ParseMagnitude(h, HexNumberEnd(h, end), std::chars_format::hex) : 0.0;
    } else if (IsDigit(c) || (c == '.' && p + 1 < end && IsDigit(p[1])) || c == 'i' || c == 'n') {
        magnitude = ParseMagnitude(p, end, std::chars_format::general);
        if (magnitude == 0.0 && !IsDigit(c) && c != '.') return 0.0;  // "in", "nax": no number
    } else {
        return 0.0;
    }
    return negative ? -magnitude : magnitude;
}

long ParseCLong(std::string_view field)
{
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p < end && IsCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1UL
                                         : static_cast<unsigned long>(LONG_MAX);
    unsigned long value = 0;
    bool overflow = false;
    for (; p < end && IsDigit(*p); ++p) {
        const auto digit = static_cast<unsigned long>(*p - '0');
        if (overflow || value > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (overflow) return negative ? LONG_MIN : LONG_MAX;
    if (negative) return value == limit ? LONG_MIN : -static_cast<long>(value);
    return static_cast<long>(value);
}

void AppendFixed(std::string& out, double v, int width, int precision)
{
    if (precision < 0) precision = 6;
    // Sign, 309 integer digits of DBL_MAX, the point and the decimals.
    const std::size_t room = 312 + static_cast<std::size_t>(precision);
    char stackBuffer[512];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    if (room > sizeof stackBuffer) {
        heapBuffer = std::make_unique<char[]>(room);
        buffer = heapBuffer.get();
    }
    const auto result = std::to_chars(buffer, buffer + room, v, std::chars_format::fixed, precision);
    const auto length = static_cast<std::size_t>(result.ptr - buffer);
    const std::size_t start = out.size();
    out.resize(start + FieldRoom(width, length));
    char* endOfField = WritePadded(out.data() + start, buffer, length, width);
    out.resize(static_cast<std::size_t>(endOfField - out.data()));
}

char* WriteFloatFixed8(char* out, float v, int width)
{
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const bool negative = (bits >> 31) != 0;
    const unsigned biased = (bits >> 23) & 0xFFu;
    const std::uint32_t fraction = bits & 0x7FFFFFu;

    // Beyond 2^36 (and for inf and NaN) the exact digits come from to_chars;
    // the range of grid coordinates and heights never gets there.
    if (biased > 127 + 35) {
        char buffer[MaxFloatFixed8Chars];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v),
                                          std::chars_format::fixed, 8);
        return WritePadded(out, buffer, static_cast<std::size_t>(result.ptr - buffer), width);
    }

    // v = m * 2^e with m < 2^24, so v * 10^8 = m * 5^8 * 2^(e + 8), where
    // m * 5^8 < 2^43: the scaled value is an integer shifted by e + 8, and the
    // bits shifted out decide the rounding, half to even as printf rounds.
    const std::uint64_t m = biased == 0 ? fraction : (fraction | 0x800000u);
    const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    const std::uint64_t scaled = m * 390625u;  // 5^8
    const int shift = e + 8;
    std::uint64_t n;
    if (shift < 0) [[likely]] {
        // Beyond 63 the whole value is below half a unit and n stays 0.
        const int s = std::min(-shift, 63);
        n = scaled >> s;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << s) - 1);
        const std::uint64_t half = std::uint64_t{1} << (s - 1);
        // Without branches: a branch here splits the tail into cold copies.
        n += static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & n & 1u);
    } else {
        n = scaled << shift;  // shift <= 20 here, so no bit is lost
    }

    const std::uint64_t integerPart = n / 100000000u;
    const auto decimals = static_cast<std::uint32_t>(n % 100000000u);
    const int integerDigits = DecimalDigits(integerPart);
    const int length = (negative ? 1 : 0) + integerDigits + 1 + 8;

    int pad = 0;
    bool leftAlign = false;
    if (width < 0) {
        leftAlign = true;
        const long long field = -static_cast<long long>(width);
        pad = field > length ? static_cast<int>(field - length) : 0;
    } else if (width > length) {
        pad = width - length;
    }
    if (!leftAlign && pad > 0) {
        std::memset(out, ' ', static_cast<std::size_t>(pad));
        out += pad;
    }
    *out = '-';
    out += negative ? 1 : 0;
    WriteDigits(out, integerPart, integerDigits);
    out += integerDigits;
    *out++ = '.';
    WriteEightDigits(out, decimals);
    out += 8;
    if (leftAlign && pad > 0) {
        std::memset(out, ' ', static_cast<std::size_t>(pad));
        out += pad;
    }
    return out;
}

void AppendFloatFixed8(std::string& out, float v, int width)
{
    const std::size_t start = out.size();
    out.resize(start + FieldRoom(width, MaxFloatFixed8Chars));
    char* endOfField = WriteFloatFixed8(out.data() + start, v, width);
    out.resize(static_cast<std::size_t>(endOfField - out.data()));
}

char* WriteZeroPadded(char* out, long v, int width)
{
    // The common case of record, row and column numbers: a value that fits
    // the width is exactly width digits.
    constexpr long PowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (v >= 0 && width > 0 && width <= 8 && v < PowersOfTen[width]) {
        WriteDigits(out, static_cast<std::uint64_t>(v), width);
        return out + width;
    }
    const bool negative = v < 0;
    const unsigned long magnitude =
        negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    const int digits = DecimalDigits(magnitude);
    const int length = digits + (negative ? 1 : 0);
    if (width < 0) {
        // '-' overrides '0': left-aligned, blank-padded.
        if (negative) *out++ = '-';
        WriteDigits(out, magnitude, digits);
        out += digits;
        const long long field = -static_cast<long long>(width);
        if (field > length) {
            std::memset(out, ' ', static_cast<std::size_t>(field - length));
            out += field - length;
        }
        return out;
    }
    if (negative) *out++ = '-';
    const int zeros = width > length ? width - length : 0;
    WriteDigits(out, magnitude, digits + zeros);
    return out + digits + zeros;
}

void AppendZeroPadded(std::string& out, long v, int width)
{
    const std::size_t start = out.size();
    out.resize(start + FieldRoom(width, 21));
    char* endOfField = WriteZeroPadded(out.data() + start, v, width);
    out.resize(static_cast<std::size_t>(endOfField - out.data()));
}

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}


}  // namespace korvale::base
