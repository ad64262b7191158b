/*
 * Holds the texts of cell classes and products and gives the text for an enum value. The two
 * tables pair each text in UTF-8 with its CP932 bytes, and TypeTextOf and CellClassText search
 * them in order for the first match. ProductName needs no table.
 */
#include "dem/Products.h"

#include "ProductTables.h"
#include "base/Cp932.h"

namespace korvale::dem {

namespace detail {

namespace {

// The CP932 bytes come from the codec, as every CP932 text of the program.
ClassText Class(CellClass cellClass, std::string_view utf8)
{
    return {cellClass, std::string(utf8), base::Utf8ToCp932(utf8)};
}

TypeText Type(DemProduct product, Family resolution, std::string_view utf8)
{
    return {product, resolution, std::string(utf8), base::Utf8ToCp932(utf8)};
}

}  // namespace

const std::array<ClassText, 9>& ClassTexts()
{
    // Built on the first call and kept until the program ends, so the views CellClassText returns
    // into it stay valid. A text longer than MaxClassBytes needs that constant raised: "データなし", 5
    // characters of 3 bytes, already fills its 15.
    static const std::array<ClassText, 9> texts{
        Class(CellClass::Ground, "地表面"),
        Class(CellClass::Surface, "表層面"),
        Class(CellClass::Sea, "海水面"),
        Class(CellClass::InlandWater, "内水面"),
        Class(CellClass::NoValue, "データなし"),
        Class(CellClass::NoValue, "データ無し"),
        Class(CellClass::Other, "その他"),
        Class(CellClass::SeaBottom, "海水底面"),
        Class(CellClass::InlandWaterBottom, "内水底面"),
    };
    return texts;
}

const std::array<TypeText, 5>& TypeTexts()
{
    static const std::array<TypeText, 5> texts{
        Type(DemProduct::Dem5A, Family::FiveMetre, "5mメッシュ（標高）"),
        Type(DemProduct::Dem5B, Family::FiveMetre, "5mメッシュ（数値地形）"),
        Type(DemProduct::Dem10B, Family::TenMetre, "10mメッシュ（標高）"),
        Type(DemProduct::Dem10A, Family::TenMetre, "10mメッシュ（火山標高）"),
        Type(DemProduct::Dem1A, Family::OneMetre, "1mメッシュ（標高）"),
    };
    return texts;
}

}  // namespace detail

std::string_view ProductName(DemProduct product) noexcept
{
    switch (product) {
    case DemProduct::Mem50: return "MEM";
    case DemProduct::Dem5A: return "DEM5A";
    case DemProduct::Dem5B: return "DEM5B";
    case DemProduct::Dem5C: return "DEM5C";
    case DemProduct::Dem10A: return "DEM10A";
    case DemProduct::Dem10B: return "DEM10B";
    case DemProduct::Dem1A: return "DEM1A";
    }
    return {};
}

std::string_view TypeTextOf(DemProduct product) noexcept
{
    // DEM5C's is DEM5B's.
    const DemProduct listed = product == DemProduct::Dem5C ? DemProduct::Dem5B : product;
    for (const detail::TypeText& t : detail::TypeTexts())
        if (t.Product == listed) return t.Utf8;
    // Mem50 has no entry in the table and ends here with an empty view.
    return {};
}

std::string_view CellClassText(CellClass cellClass) noexcept
{
    // NoValue is listed twice; the first entry wins, so it reads back as "データなし".
    for (const detail::ClassText& c : detail::ClassTexts())
        if (c.Class == cellClass) return c.Utf8;
    return {};
}

}  // namespace korvale::dem
