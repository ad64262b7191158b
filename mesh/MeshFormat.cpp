#include "mesh/MeshFormat.h"

#include <algorithm>

#include "base/TextFormat.h"

namespace korvale::mesh {

namespace {

// The header's angle fields: degrees, minutes and seconds of each corner.
struct AnglePositions {
    std::size_t Degrees, Minutes, Seconds;
};
// The four corners lie back to back, seven characters each: 29 + 7 = 36, 36 + 7 = 43, 43 + 7 = 50.
constexpr AnglePositions LowerLeftLatitudeAt{29, 32, 34};
constexpr AnglePositions LowerLeftLongitudeAt{36, 39, 41};
constexpr AnglePositions UpperRightLatitudeAt{43, 46, 48};
constexpr AnglePositions UpperRightLongitudeAt{50, 53, 55};

constexpr std::size_t BlockCodeAt = 0, BlockCodeWidth = 6;
constexpr std::size_t RegionNameAt = 58, RegionNameWidth = 20;
constexpr std::size_t RowCountAt = 142;
// The heights follow the block code (6) and the record number (3), hence 9. Column k starts at 9 +
// 5k, so column 2 is read from 19.
constexpr std::size_t HeightsAt = 9, HeightWidth = 5;
constexpr std::size_t SurveyYearAt = 11, RevisionYearAt = 15, DigitisedYearAt = 19, YearWidth = 4;
constexpr std::size_t EastWestCountAt = 23, NorthSouthCountAt = 26, CountWidth = 3;
constexpr std::size_t CornerWidth = 7;  // DDDMMSS, from each AnglePositions::Degrees
constexpr std::size_t RowFlagsAt = 225, RowFlagsWidth = 200;
constexpr std::size_t RecordNumberAt = 6, RecordNumberWidth = 3;

// The angle sums run in long double. MSVC and Apple arm64 have no wider long
// double than double, so there they run in double and may differ from other
// builds in the last bit in rare cases.
constexpr long double OneSixtieth = 1.0L / 60.0L;
constexpr long double OneThirtySixHundredth = 1.0L / 3600.0L;

std::string_view Record(std::string_view record)
{
    return record.substr(0, std::min(record.size(), MeshRecordLength));
}

// A text field of the header as "%.*s" shows it: the bytes at position, the
// part past the end of a short record taken as blanks, cut at a NUL byte.
std::string TextField(std::string_view record, std::size_t position, std::size_t width)
{
    // For example, a 60-character record gives a region name of the two bytes at 58 and 59
    // followed by 18 blanks.
    std::string field(width, ' ');
    // substr throws when the position lies past the end, so a record that ends before the field
    // must not reach it.
    if (position < record.size()) {
        const auto present = record.substr(position, width);
        field.replace(0, present.size(), present);
    }
    const auto nul = field.find('\0');
    // This runs after the padding, so a NUL also removes the blanks behind it and the result may
    // be shorter than width.
    if (nul != std::string::npos) field.erase(nul);
    return field;
}

// A 3-character count field; three characters hold -99..999, well inside 32 bits.
std::int32_t CountField(std::string_view record, std::size_t position)
{
    return static_cast<std::int32_t>(base::ParseCLong(CutField(record, position, CountWidth)));
}

std::int32_t CornerNumber(std::string_view record, const AnglePositions& at)
{
    return static_cast<std::int32_t>(base::ParseCLong(CutField(record, at.Degrees, CornerWidth)));
}

double ReadAngle(std::string_view record, const AnglePositions& at, AngleDigits& digits)
{
    // The digits are kept as text too, because the info lines show them as they stand in the
    // header, leading zeros and blanks included.
    digits = AngleDigits{TextField(record, at.Degrees, 3), TextField(record, at.Minutes, 2),
                         TextField(record, at.Seconds, 2)};
    return AngleOfFields(digits.Degrees, digits.Minutes, digits.Seconds);
}

}  // namespace

std::string_view CutField(std::string_view record, std::size_t position, std::size_t width)
{
    // Covers a position at or past the end, where substr would return nothing or throw. The result
    // is a view into the caller's record and must not outlive it.
    if (position >= record.size()) return {};
    auto field = record.substr(position, width);
    const auto nul = field.find('\0');
    return nul == std::string_view::npos ? field : field.substr(0, nul);
}

double AngleOfFields(std::string_view degrees, std::string_view minutes, std::string_view seconds)
{
    const long double d = base::ParseCDouble(degrees);
    const long double m = base::ParseCDouble(minutes);
    const long double s = base::ParseCDouble(seconds);
    const long double degreesAndMinutes = d + m * OneSixtieth;
    return static_cast<double>(degreesAndMinutes + s * OneThirtySixHundredth);
}

// Fills every header field from one record. RowCount can come out zero or negative; RowsOfSheet
// treats that as no rows, while SheetOfRecords rejects it.
MeshHeader ReadMeshHeader(std::string_view record)
{
    record = Record(record);
    MeshHeader header;
    header.BlockCode = TextField(record, BlockCodeAt, BlockCodeWidth);
    header.LowerLeftLatitude =
        ReadAngle(record, LowerLeftLatitudeAt, header.LowerLeftLatitudeDigits);
    header.LowerLeftLongitude =
        ReadAngle(record, LowerLeftLongitudeAt, header.LowerLeftLongitudeDigits);
    header.UpperRightLatitude =
        ReadAngle(record, UpperRightLatitudeAt, header.UpperRightLatitudeDigits);
    header.UpperRightLongitude =
        ReadAngle(record, UpperRightLongitudeAt, header.UpperRightLongitudeDigits);
    header.RegionName = TextField(record, RegionNameAt, RegionNameWidth);
    header.RowCount = CountField(record, RowCountAt);

    header.SurveyYear = TextField(record, SurveyYearAt, YearWidth);
    header.RevisionYear = TextField(record, RevisionYearAt, YearWidth);
    header.DigitisedYear = TextField(record, DigitisedYearAt, YearWidth);
    header.EastWestCount = CountField(record, EastWestCountAt);
    header.NorthSouthCount = CountField(record, NorthSouthCountAt);
    header.LowerLeftLatitudeDms = CornerNumber(record, LowerLeftLatitudeAt);
    header.LowerLeftLongitudeDms = CornerNumber(record, LowerLeftLongitudeAt);
    header.UpperRightLatitudeDms = CornerNumber(record, UpperRightLatitudeAt);
    header.UpperRightLongitudeDms = CornerNumber(record, UpperRightLongitudeAt);
    header.RowFlags = TextField(record, RowFlagsAt, RowFlagsWidth);
    return header;
}

std::array<long, MeshColumns> ReadRowHeights(std::string_view record)
{
    record = Record(record);
    std::array<long, MeshColumns> heights{};
    for (std::size_t k = 0; k < heights.size(); ++k)
        heights[k] = base::ParseCLong(CutField(record, HeightsAt + HeightWidth * k, HeightWidth));
    return heights;
}

RecordKey ReadRecordKey(std::string_view record)
{
    record = Record(record);
    return RecordKey{TextField(record, BlockCodeAt, BlockCodeWidth),
                     base::ParseCLong(CutField(record, RecordNumberAt, RecordNumberWidth))};
}

CatalogueFields ReadCatalogueFields(std::string_view firstBytes)
{
    firstBytes = Record(firstBytes);
    // These fields use CutField, so unlike those of ReadMeshHeader they carry no added blanks. The
    // copies into std::string make the result independent of the caller's bytes.
    return CatalogueFields{std::string(CutField(firstBytes, BlockCodeAt, BlockCodeWidth)),
                           std::string(CutField(firstBytes, RegionNameAt, RegionNameWidth))};
}

}  // namespace korvale::mesh
