// Which of two grids of the same ground wins where both have a height: the
// one rule that the mosaic's overlaps, the web tiles' layers and the
// converter's choice of the newest survey per cell all follow. GSI publishes
// a resurvey as a new file beside the old one, so a region's download can
// hold both; products can be mixed in web tiles.
#pragma once

#include <string_view>

#include "dem/DemGrid.h"

namespace korvale::dem {

/// 1A, 5A, 5B, 5C, 10A, 10B, then the 50 m sheets: 0 to 6, the finest lowest.
int ProductRank(DemProduct product) noexcept;

/// What decides between two surveys: the product's rank, the survey's date
/// ("yyyy-mm-dd" from the file name, else from its metadata; a sheet's
/// "yyyy"; empty when none is known, older than any date) and the input's
/// path as messages name it (a tile in a zip "ARCHIVE/ENTRY").
struct SurveyKey {
    int Rank = 0;
    std::string_view Date;
    std::string_view Path;
};

/// True when a wins over b: the finer product, then the newer survey, then
/// the later path (compared byte by byte), so the choice never depends on
/// the order the inputs were given in.
bool Supersedes(const SurveyKey& a, const SurveyKey& b) noexcept;

}  // namespace korvale::dem
