// The locale-free parsers and formatters against the C library itself: strtod,
// strtol and snprintf run in the "C" locale on this thread, ours under the
// user's locale that the test main adopted.
#include "base/TextFormat.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <locale.h>
#endif

#include <gtest/gtest.h>

namespace korvale::base {
namespace {

// The "C" locale for the calling thread while the object lives.
class CLocaleOnThisThread {
public:
    // On POSIX the new locale object is installed with uselocale, which affects the calling thread
    // alone, so other threads go on under the user's locale. The Windows branch gets the same
    // effect by first giving the thread a locale of its own.
    CLocaleOnThisThread()
    {
#ifdef _WIN32
        // Must come before setlocale, which would otherwise change the locale of the whole
        // process.
        m_previousMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        // Kept as a std::string because the next setlocale call may overwrite the text the
        // returned pointer refers to.
        m_previous = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
#else
        m_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // uselocale hands back what the thread used before. That may be the special handle for the
        // global locale, and reinstalling it makes the thread follow the global locale again.
        m_previous = uselocale(m_c);
#endif
    }
    ~CLocaleOnThisThread()
    {
#ifdef _WIN32
        // The locale goes back while the thread still has its own; with the mode restored first,
        // this call could reach the whole process.
        std::setlocale(LC_ALL, m_previous.c_str());
        _configthreadlocale(m_previousMode);
#else
        // The order matters: a locale object must not be freed while a thread still uses it.
        uselocale(m_previous);
        freelocale(m_c);
#endif
    }
    // A copy would restore the locale a second time and, on POSIX, free the same locale object
    // twice.
    CLocaleOnThisThread(const CLocaleOnThisThread&) = delete;
    CLocaleOnThisThread& operator=(const CLocaleOnThisThread&) = delete;

private:
#ifdef _WIN32
    int m_previousMode = 0;
    std::string m_previous;
#else
    locale_t m_c{};
    locale_t m_previous{};
#endif
};

double CStrtod(const std::string& text)
{
    // Lives only until the return, so a parser called next to this helper in the same expression
    // still runs under the user's locale.
    CLocaleOnThisThread c;
    return std::strtod(text.c_str(), nullptr);
}

long CStrtol(const std::string& text)
{
    CLocaleOnThisThread c;
    // Base 10 is fixed, so "0x1f" gives 0 and "007" gives 7. A value out of range comes back as
    // LONG_MAX or LONG_MIN.
    return std::strtol(text.c_str(), nullptr, 10);
}

// Follows printf's rules for the starred arguments: a negative width pads on the right, and a
// negative precision counts as none given, which means 6 decimals.
std::string CFixed(double v, int width, int precision)
{
    CLocaleOnThisThread c;
    // Ample for the tables here: the largest double has 309 digits before the point, so with a
    // sign, the point and 40 decimals it takes 351 characters.
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, v);
    return buffer;
}

// A negative width acts as the '-' flag, which overrides the zero flag: 12 at width -5 is "12" and
// three blanks, while at width 5 it is "00012".
std::string CZeroPadded(long v, int width)
{
    CLocaleOnThisThread c;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%0*ld", width, v);
    return buffer;
}

// Equal bit for bit; NaNs only by their sign (the payload is not ours to match).
bool SameDouble(double a, double b)
{
    // Has to precede the bit comparison, since two NaNs with different payloads would fail it.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    // Comparing bits tells -0.0 from 0.0, which == would call equal; fields such as "-0" and
    // "-1e-400" depend on it.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Besides blanks, signs and broken exponents, the list holds values on both sides of rounding
// limits. 2.4703282292062327e-324 lies just under half the smallest subnormal and gives 0, while
// the same number ending in 8 rounds up to that subnormal. 1.7976931348623158e308 still rounds to
// the largest double; ending in 9 it overflows to infinity.
const std::vector<std::string> ParseFields = {
    "", " ", "   ", "035", " 35", "  35", "+35", "-35", "3.5", ".5", "5.", ".", "-.", "+.5",
    "-.5e1", "1e5", "1e", "1e+", "1e-2", "1E5x", "1e+05", "0x1p3", "0X1P-2", "0x1.8p1", "0x",
    "0xg", "0x.8", "0x.", "-0x", "-0", "+0", "0", "00012", "inf", "-INF", "Infinity", "infin",
    "nan", "-nan", "NaN(123)", "nan(", "nanx", "in", "n", "12abc", "\t\n\v\f\r7", " \t-3",
    "1e400", "-1e400", "1e-400", "-1e-400", "4e-320", "2.4703282292062328e-324",
    "2.4703282292062327e-324", "1.7976931348623158e308", "1.7976931348623159e308", "0e999999",
    "0x1p1024", "0x1p-1075", "0x1p-1074", "123456789012345678901234567890", "++1", "+-1",
    "-+1", "- 1", "1 2", "1,5", "3-", "e5", "x1", ".e1", "0.000000000000000000000001e-300",
    // Regression: from_chars read a doubled exponent sign, so 0x1p+-1 gave 0.5, not 1.
    "0x1p+-1", "0X1P+-3", "-0x1.8p+-1", "0x1p+-", "0x1p-+1", "0x1p--1", "0x.8p+-2", "0x1p+-1p2",
    "1e+-1",
};

TEST(ParseCDouble, MatchesStrtodOnRawFields)
{
    for (const auto& field : ParseFields)
        EXPECT_TRUE(SameDouble(ParseCDouble(field), CStrtod(field)))
            << '"' << field << "\": ours " << ParseCDouble(field) << ", strtod " << CStrtod(field);
}

TEST(ParseCLong, MatchesStrtolOnRawFields)
{
    // Includes the limits of a 64-bit long and the values one past them. The expectation comes
    // from strtol itself, so the table also holds where long has 32 bits.
    const std::vector<std::string> fields = {
        "", " ", "  123", "-0012", "00000", "+7", "-", "+", "12abc", "1.9", " \t\r\n42", "0x1f",
        "--1", "+-1", "- 1", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "99999999999999999999999",
        "-99999999999999999999999", "2147483648", "007", "1e3",
    };
    for (const auto& field : fields)
        EXPECT_EQ(ParseCLong(field), CStrtol(field)) << '"' << field << '"';
}

TEST(ParseC, NeverReadsPastTheField)
{
    // The views below end inside this text with no terminator, so a parser that ran on would meet
    // more digits and return another number.
    const std::string_view record = "1234e5";
    EXPECT_EQ(ParseCLong(record.substr(0, 2)), 12);
    EXPECT_EQ(ParseCDouble(record.substr(0, 2)), 12.0);
    // Reading one character too many would make this 123400000.
    EXPECT_EQ(ParseCDouble(record.substr(0, 5)), 1234.0);  // "1234e": no exponent digits
    EXPECT_EQ(ParseCDouble(record.substr(4, 0)), 0.0);
}

// Random short fields over the characters that take part in C numbers.
std::vector<std::string> RandomFields(const std::string& alphabet, int count, unsigned seed)
{
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(seed);
    // Both ends are included, so empty fields turn up too.
    std::uniform_int_distribution<int> length(0, 10);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::vector<std::string> fields;
    for (int n = 0; n < count; ++n) {
        std::string field;
        for (int i = length(random); i > 0; --i) field += alphabet[pick(random)];
        fields.push_back(field);
    }
    return fields;
}

TEST(ParseCDouble, MatchesStrtodOnRandomFields)
{
    const auto fields = RandomFields(" \t+-.0123456789eEpPxXaAbBfFiInNtTy()_,", 300000, 11);
    std::vector<double> expected(fields.size());
    {
        // The locale is switched once for all the fields, and the block closes before our parser
        // runs, which must see the user's locale.
        CLocaleOnThisThread c;
        for (std::size_t i = 0; i < fields.size(); ++i)
            expected[i] = std::strtod(fields[i].c_str(), nullptr);
    }
    int failures = 0;
    // Gives up after 20 mismatches so that a broad failure does not flood the log.
    for (std::size_t i = 0; i < fields.size() && failures < 20; ++i)
        if (!SameDouble(ParseCDouble(fields[i]), expected[i])) {
            ++failures;
            ADD_FAILURE() << '"' << fields[i] << "\": ours " << ParseCDouble(fields[i])
                          << ", strtod " << expected[i];
        }
}

TEST(ParseCLong, MatchesStrtolOnRandomFields)
{
    auto fields = RandomFields(" \t+-0123456789x.", 300000, 12);
    // Random fields of at most 10 characters cannot overflow a 64-bit long. These runs of 0 to 39
    // nines do: 18 nines fit, 19 are clamped to LONG_MAX.
    for (int n = 0; n < 1000; ++n) fields.push_back(std::string(static_cast<std::size_t>(n % 40), '9'));
    std::vector<long> expected(fields.size());
    {
        CLocaleOnThisThread c;
        for (std::size_t i = 0; i < fields.size(); ++i)
            expected[i] = std::strtol(fields[i].c_str(), nullptr, 10);
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        ASSERT_EQ(ParseCLong(fields[i]), expected[i]) << '"' << fields[i] << '"';
}

TEST(AppendFixed, MatchesPrintfOnATable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Several values are exact ties, which go to the even digit: at precision 0, 0.5 gives "0" and
    // both 1.5 and 2.5 give "2"; at precision 2, 0.125 gives "0.12".
    const std::vector<double> values = {
        0.0, -0.0, 1.5, 2.5, 0.125, -0.125, 0.5, 1e-9, -1e-9, 35.123456789, -4012.3456789,
        123456789.125, 1e300, -1e-300, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), 9.999999995, 0.000000005, inf, -inf, nan, -nan,
    };
    for (double v : values)
        for (int width : {0, 1, 9, 12, 20, -12})
            for (int precision : {0, 1, 2, 6, 8, 12, 17, 40, -1}) {
                // The leading character shows that the formatter appends, keeps what was there and
                // does not count it towards the width.
                std::string ours = "<";
                AppendFixed(ours, v, width, precision);
                EXPECT_EQ(ours, std::string("<").append(CFixed(v, width, precision)))
                    << v << " width " << width << " precision " << precision;
            }
}

TEST(AppendFixed, MatchesPrintfOnRandomDoubles)
{
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> plane(-2.0e5, 2.0e5);
    std::vector<double> values;
    for (int n = 0; n < 100000; ++n) values.push_back(plane(random));
    // Any 64-bit pattern read as a double, so huge values, subnormals, infinities and NaNs occur
    // beside the plain coordinates above.
    for (int n = 0; n < 100000; ++n) values.push_back(std::bit_cast<double>(random()));
    std::vector<std::string> expected;
    {
        CLocaleOnThisThread c;
        char buffer[512];
        for (double v : values) {
            std::snprintf(buffer, sizeof buffer, "%12.8f", v);
            expected.emplace_back(buffer);
        }
    }
    std::string ours;
    for (std::size_t i = 0; i < values.size(); ++i) {
        ours.clear();
        AppendFixed(ours, values[i], 12, 8);
        ASSERT_EQ(ours, expected[i]) << values[i];
    }
}

TEST(AppendZeroPadded, MatchesPrintfOnATable)
{
    // 99999 and 100000 lie on either side of width 5, and the sign counts towards the width, so
    // -12 at width 5 is "-0012". LONG_MIN has no positive counterpart in a long.
    for (long v : {0L, 1L, -1L, 12L, -12L, 150L, 99999L, 100000L, -99999L, LONG_MAX, LONG_MIN})
        for (int width : {0, 1, 5, 9, 25, -5, -25}) {
            std::string ours = "<";
            AppendZeroPadded(ours, v, width);
            EXPECT_EQ(ours, std::string("<").append(CZeroPadded(v, width))) << v << " width " << width;
        }
}

// AppendFloatFixed8 against snprintf "%*.8f" on tens of millions of floats:
// a walk over every bit pattern with |v| < 1e7 at a prime stride, a whole
// binade of grid coordinates in which every other float is a tie at the
// eighth decimal, ties at every scale, and random patterns of every kind
// (huge, subnormal, infinite, NaN).
class FloatSweep {
public:
    using Source = float (*)(std::uint64_t index, std::uint64_t seed);

    // Splits the indices 0 to count - 1 among threads and returns when all have finished. Source
    // is a plain function of index and seed, so the values do not depend on the number of threads.
    // Calls must follow one another: m_checked is changed without a lock, after the joins.
    void Run(Source source, std::uint64_t count, std::uint64_t seed, int width)
    {
        // hardware_concurrency may return 0, hence the lower bound of one thread.
        const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([=, this] {
                const std::uint64_t begin = count * t / threads;
                // Equals the next thread's begin, so the ranges leave no gap and do not overlap:
                // 10 values on 4 threads split at 0, 2, 5, 7 and 10.
                const std::uint64_t end = count * (t + 1) / threads;
                Check(source, begin, end, seed, width);
            });
        for (auto& worker : workers) worker.join();
        m_checked += count;
    }

    std::uint64_t Checked() const { return m_checked; }
    // To be read between runs, when no worker is left to write the text. It is the mismatch
    // recorded first in time, not necessarily the one with the lowest index.
    std::string FirstMismatch() const { return m_firstMismatch; }

private:
    void Check(Source source, std::uint64_t begin, std::uint64_t end, std::uint64_t seed, int width)
    {
        constexpr std::size_t Batch = 4096;
        // The longest result, the negated largest float, takes 49 characters and the terminator;
        // the widths used here stay below that.
        constexpr std::size_t Room = 64;
        std::vector<float> values(Batch);
        std::vector<char> expected(Batch * Room);
        std::string ours;
        // m_failed is never reset, so one mismatch stops the other threads at their next batch and
        // makes later runs check nothing.
        for (std::uint64_t first = begin; first < end && !m_failed; first += Batch) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Batch, end - first));
            for (std::size_t i = 0; i < n; ++i) values[i] = source(first + i, seed);
            {
                // Each worker switches its own thread, once per batch, and switches back before
                // AppendFloatFixed8 is called.
                CLocaleOnThisThread c;
                for (std::size_t i = 0; i < n; ++i)
                    std::snprintf(&expected[i * Room], Room, "%*.8f", width, static_cast<double>(values[i]));
            }
            for (std::size_t i = 0; i < n; ++i) {
                ours.clear();
                AppendFloatFixed8(ours, values[i], width);
                if (ours != &expected[i * Room]) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // exchange returns the old value, so only the first thread to get here writes
                    // the text.
                    if (!m_failed.exchange(true)) {
                        char bits[16];
                        // The bit pattern identifies the float exactly, which the eight decimals
                        // do not.
                        std::snprintf(bits, sizeof bits, "%08x", std::bit_cast<std::uint32_t>(values[i]));
                        m_firstMismatch = std::string("bits ") + bits + ": ours \"" + ours +
                                          "\", printf \"" + &expected[i * Room] + "\"";
                    }
                    return;
                }
            }
        }
    }

    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;
    std::string m_firstMismatch;
    std::uint64_t m_checked = 0;
};

// Scatters neighbouring inputs over all 64 bits. Each step can be undone, so different inputs
// never give the same result.
std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

TEST(AppendFloatFixed8, MatchesPrintfOnTensOfMillionsOfFloats)
{
    FloatSweep sweep;
    // Every 61st pattern below 1e7, alternating signs.
    constexpr std::uint32_t TenMillionBits = 0x4B189680u;
    sweep.Run([](std::uint64_t i, std::uint64_t) {
        // Patterns of positive floats rise with their value, so staying below the pattern of 1e7
        // keeps every value below 1e7.
        const auto bits = static_cast<std::uint32_t>(i * 61 + 17);
        return std::bit_cast<float>(bits | (i % 2 ? 0x80000000u : 0u));
    }, TenMillionBits / 61, 0, 9);
    // Every float in [2^14, 2^15): scene coordinates of a block, each odd
    // multiple of 2^-9 a tie at the eighth decimal.
    sweep.Run([](std::uint64_t i, std::uint64_t) {
        // The start is the pattern of 2^14, and the 2^23 steps run through every mantissa of that
        // exponent. Neighbours differ by 2^-9.
        return std::bit_cast<float>(static_cast<std::uint32_t>(0x46800000u + i) |
                                    (i % 3 == 0 ? 0x80000000u : 0u));
    }, 1u << 23, 0, 9);
    // Exact ties at every scale: m with s - 1 trailing zero bits, v = m * 2^-(8 + s).
    sweep.Run([](std::uint64_t i, std::uint64_t seed) {
        const int s = 1 + static_cast<int>(i % 24);
        const std::uint64_t r = Mix(i + seed);
        // Keeps 25 - s low bits and forces the last to 1, so the shifted m stays below 2^24 and
        // converts to float exactly. For s = 24 only 1 is left: m is 2^23 and v is 2^-9, or
        // 0.001953125, half way between two eighth decimals.
        const std::uint64_t oddPart = (r & ((std::uint64_t{1} << (25 - s)) - 1)) | 1u;
        const std::uint64_t m = oddPart << (s - 1);  // below 2^24
        const float v = std::ldexp(static_cast<float>(m), -(8 + s));
        // The sign comes from a bit above those used for the odd part, so the two are independent.
        return (r >> 40) & 1 ? -v : v;
    }, 3000000, 5, 9);
    // Random patterns, every range, several widths.
    for (int width : {0, 9, 12, 25, -14})
        sweep.Run([](std::uint64_t i, std::uint64_t seed) {
            // The cast keeps the low 32 bits, and the seed differs for each width, so each width
            // meets its own values.
            return std::bit_cast<float>(static_cast<std::uint32_t>(Mix(i * 7 + seed)));
        }, 400000, static_cast<std::uint64_t>(width + 100), width);
    EXPECT_EQ(sweep.FirstMismatch(), "");
    // Guards against a sweep that passes because it covered too little; the runs above add up to
    // about 34 million values.
    EXPECT_GT(sweep.Checked(), 20000000u);
}

TEST(AppendFloatFixed8, SpecialValuesAsPrintfWritesThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -1e-10f rounds to zero but keeps its sign, as "-0.00000000".
    const std::vector<float> values = {0.0f, -0.0f, -1e-10f, 1e-10f, inf, -inf, nan, -nan,
                                       std::numeric_limits<float>::max(),
                                       -std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::denorm_min(), 0.001953125f};
    for (float v : values)
        for (int width : {0, 9, 12, -12}) {
            std::string ours;
            AppendFloatFixed8(ours, v, width);
            EXPECT_EQ(ours, CFixed(static_cast<double>(v), width, 8)) << v << " width " << width;
        }
    // Checked against a written-out result, so this tie does not rely on the C library's rounding.
    std::string tie;
    AppendFloatFixed8(tie, 0.001953125f, 0);  // 195312.5 units of 1e-8: to even
    EXPECT_EQ(tie, "0.00195312");
}

}  // namespace
}  // namespace korvale::base
