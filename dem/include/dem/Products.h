// What GSI calls its products, DEM types and cell classes: the names the
// catalogue, the file names and the messages use for a DemGrid's product and
// an XML DEM's cells.
#pragma once

#include <string_view>

#include "dem/DemGrid.h"

namespace korvale::dem {

/// "DEM5A", "DEM5B", "DEM5C", "DEM10A", "DEM10B", "DEM1A"; "MEM" for a .mem sheet.
std::string_view ProductName(DemProduct product) noexcept;

/// The <type> text GSI writes for a product, UTF-8: "5mメッシュ（標高）"
/// (DEM5A), "5mメッシュ（数値地形）" (DEM5B and DEM5C alike), "10mメッシュ
/// （火山標高）" (DEM10A), "10mメッシュ（標高）" (DEM10B), "1mメッシュ（標高）"
/// (DEM1A); empty for a .mem sheet.
std::string_view TypeTextOf(DemProduct product) noexcept;

/// A cell class as GSI writes it, UTF-8 ("地表面"; NoValue as "データなし",
/// which is also written "データ無し"); empty for None.
std::string_view CellClassText(CellClass cellClass) noexcept;

}  // namespace korvale::dem
