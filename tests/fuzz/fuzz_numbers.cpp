// The locale-free number parsers against the C library, on fields as the
// record layout cuts them: the input read as a header record (its twelve
// angle fields and the row count) and as a data record (its 200 heights),
// and the input whole up to its first NUL byte, so that numbers longer than
// any field ("0x1p+-1", "1e-400", "nan(x)") meet the parsers too. Every field
// goes through ParseCDouble and ParseCLong and through strtod and strtol in
// the "C" locale; the decoded header and row must hold what strtol reads.
// Any difference is a finding: doubles bit for bit, NaNs by their sign.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <locale.h>

#include "base/TextFormat.h"
#include "mesh/MeshFormat.h"

namespace {

using namespace korvale::mesh;

locale_t g_c = nullptr;

// Positions and widths of the record layout, as the file format states them.
constexpr std::size_t RowCountAt = 142, RowCountWidth = 3;
constexpr std::size_t HeightsAt = 9, HeightWidth = 5;

bool SameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

[[noreturn]] void Mismatch(const char* what, std::string_view field, const std::string& ours, const std::string& c)
{
    std::fprintf(stderr, "fuzz_numbers: %s of \"%.*s\": ours %s, C library %s\n", what, static_cast<int>(field.size()),
                 field.data(), ours.c_str(), c.c_str());
    std::abort();
}

std::string Shown(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

long CStrtol(std::string_view field)
{
    const std::string text(field);
    return strtol_l(text.c_str(), nullptr, 10, g_c);
}

// A field as the layout hands it on: no NUL byte inside.
void CheckField(std::string_view field)
{
    const std::string text(field);
    const double ours = korvale::base::ParseCDouble(field);
    const double c = strtod_l(text.c_str(), nullptr, g_c);
    if (!SameDouble(ours, c)) Mismatch("ParseCDouble", field, Shown(ours), Shown(c));
    const long oursLong = korvale::base::ParseCLong(field);
    const long cLong = CStrtol(field);
    if (oursLong != cLong) Mismatch("ParseCLong", field, std::to_string(oursLong), std::to_string(cLong));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return g_c ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view record(reinterpret_cast<const char*>(data), size);

    CheckField(record.substr(0, record.find('\0')));

    const MeshHeader header = ReadMeshHeader(record);
    for (const AngleDigits* angle : {&header.LowerLeftLatitudeDigits, &header.LowerLeftLongitudeDigits,
                                     &header.UpperRightLatitudeDigits, &header.UpperRightLongitudeDigits})
        for (const std::string* field : {&angle->Degrees, &angle->Minutes, &angle->Seconds}) CheckField(*field);
    const std::string_view rowCount = CutField(record, RowCountAt, RowCountWidth);
    CheckField(rowCount);
    if (header.RowCount != CStrtol(rowCount))
        Mismatch("RowCount", rowCount, std::to_string(header.RowCount), std::to_string(CStrtol(rowCount)));

    const auto heights = ReadRowHeights(record);
    for (std::size_t k = 0; k < heights.size(); ++k) {
        const std::string_view field = CutField(record, HeightsAt + HeightWidth * k, HeightWidth);
        CheckField(field);
        if (heights[k] != CStrtol(field))
            Mismatch("a height", field, std::to_string(heights[k]), std::to_string(CStrtol(field)));
    }
    return 0;
}
