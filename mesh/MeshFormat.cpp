#include "mesh/MeshFormat.h"

#include <algorithm>

#include "mesh/TextFormat.h"

namespace korvale::mesh {

namespace {

// The header's angle fields: degrees, minutes and seconds of each corner.
struct AnglePositions {
    std::size_t Degrees, Minutes, Seconds;
};
constexpr AnglePositions LowerLeftLatitudeAt{29, 32, 34};
constexpr AnglePositions LowerLeftLongitudeAt{36, 39, 41};
constexpr AnglePositions UpperRightLatitudeAt{43, 46, 48};
constexpr AnglePositions UpperRightLongitudeAt{50, 53, 55};

constexpr std::size_t BlockCodeAt = 0, BlockCodeWidth = 6;
constexpr std::size_t RegionNameAt = 58, RegionNameWidth = 20;
constexpr std::size_t RowCountAt = 142, RowCountWidth = 3;
constexpr std::size_t HeightsAt = 9, HeightWidth = 5;

constexpr long double OneSixtieth = 1.0L / 60.0L;
constexpr long double OneThirtySixHundredth = 1.0L / 3600.0L;

std::string_view Record(std::string_view record)
{
    return record.substr(0, std::min(record.size(), MeshRecordLength));
}

double ReadAngle(std::string_view record, const AnglePositions& at, AngleDigits& digits)
{
    const auto d = CutField(record, at.Degrees, 3);
    const auto m = CutField(record, at.Minutes, 2);
    const auto s = CutField(record, at.Seconds, 2);
    digits = AngleDigits{std::string(d), std::string(m), std::string(s)};
    return AngleOfFields(d, m, s);
}

}  // namespace

std::string_view CutField(std::string_view record, std::size_t position, std::size_t width)
{
    if (position >= record.size()) return {};
    auto field = record.substr(position, width);
    const auto nul = field.find('\0');
    return nul == std::string_view::npos ? field : field.substr(0, nul);
}

double AngleOfFields(std::string_view degrees, std::string_view minutes, std::string_view seconds)
{
    const long double d = ParseCDouble(degrees);
    const long double m = ParseCDouble(minutes);
    const long double s = ParseCDouble(seconds);
    const long double degreesAndMinutes = d + m * OneSixtieth;
    return static_cast<double>(degreesAndMinutes + s * OneThirtySixHundredth);
}

MeshHeader ReadMeshHeader(std::string_view record)
{
    record = Record(record);
    MeshHeader header;
    header.BlockCode = std::string(CutField(record, BlockCodeAt, BlockCodeWidth));
    header.LowerLeftLatitude =
        ReadAngle(record, LowerLeftLatitudeAt, header.LowerLeftLatitudeDigits);
    header.LowerLeftLongitude =
        ReadAngle(record, LowerLeftLongitudeAt, header.LowerLeftLongitudeDigits);
    header.UpperRightLatitude =
        ReadAngle(record, UpperRightLatitudeAt, header.UpperRightLatitudeDigits);
    header.UpperRightLongitude =
        ReadAngle(record, UpperRightLongitudeAt, header.UpperRightLongitudeDigits);
    header.RegionName = std::string(CutField(record, RegionNameAt, RegionNameWidth));
    // Three characters hold -99..999, well inside 32 bits.
    header.RowCount = static_cast<std::int32_t>(ParseCLong(CutField(record, RowCountAt, RowCountWidth)));
    return header;
}

std::array<long, MeshColumns> ReadRowHeights(std::string_view record)
{
    record = Record(record);
    std::array<long, MeshColumns> heights{};
    for (std::size_t k = 0; k < heights.size(); ++k)
        heights[k] = ParseCLong(CutField(record, HeightsAt + HeightWidth * k, HeightWidth));
    return heights;
}

CatalogueFields ReadCatalogueFields(std::string_view firstBytes)
{
    firstBytes = Record(firstBytes);
    return CatalogueFields{std::string(CutField(firstBytes, BlockCodeAt, BlockCodeWidth)),
                           std::string(CutField(firstBytes, RegionNameAt, RegionNameWidth))};
}

}  // namespace korvale::mesh
