// The texts the reader of XML DEMs knows: the cell classes and DEM types GSI
// writes (in UTF-8 and, for Shift_JIS files read byte for byte, in the CP932
// bytes base's codec gives them), the products a file name carries, the
// srsNames and expat's names of Shift_JIS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dem/DemGrid.h"

namespace korvale::dem::detail {

/// A cell class as GSI writes it: UTF-8, and CP932 for Shift_JIS files.
struct ClassText {
    CellClass Class;
    std::string Utf8;
    std::string Cp932;
};

/// Every class text, "データなし" and "データ無し" both NoValue.
const std::array<ClassText, 9>& ClassTexts();
/// The longest class text, in bytes of either encoding.
inline constexpr std::size_t MaxClassBytes = 15;

// The <type> texts GSI writes, and the product each names. DEM5B and DEM5C
// share one; the file name tells them apart (and picks among the 5 m or the
// 10 m products whenever it names one).
enum class Family : std::uint8_t { FiveMetre, TenMetre, OneMetre };
struct TypeText {
    DemProduct Product;
    Family Resolution;
    std::string Utf8;
    std::string Cp932;
};
const std::array<TypeText, 5>& TypeTexts();

struct ProductToken {
    DemProduct Product;
    Family Resolution;
    std::string_view Name;
};
inline constexpr std::array<ProductToken, 6> ProductTokens{{
    {DemProduct::Dem5A, Family::FiveMetre, "DEM5A"},
    {DemProduct::Dem5B, Family::FiveMetre, "DEM5B"},
    {DemProduct::Dem5C, Family::FiveMetre, "DEM5C"},
    {DemProduct::Dem10A, Family::TenMetre, "DEM10A"},
    {DemProduct::Dem10B, Family::TenMetre, "DEM10B"},
    {DemProduct::Dem1A, Family::OneMetre, "DEM1A"},
}};

struct SrsLabel {
    DemDatum Datum;
    std::string_view Name;
};
inline constexpr std::array<SrsLabel, 3> SrsLabels{{
    {DemDatum::Jgd2000, "fguuid:jgd2000.bl"},
    {DemDatum::Jgd2011, "fguuid:jgd2011.bl"},
    {DemDatum::Jgd2024, "fguuid:jgd2024.bl"},
}};

// Names of expat for Shift_JIS and Microsoft's superset of it.
inline constexpr std::array<std::string_view, 9> ShiftJisNames{
    "shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "windows-31j", "cp932", "ms932"};

}  // namespace korvale::dem::detail
