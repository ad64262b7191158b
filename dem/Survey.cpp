#include "dem/Survey.h"

#include <tuple>

namespace korvale::dem {

int ProductRank(DemProduct product) noexcept
{
    switch (product) {
    case DemProduct::Dem1A: return 0;
    case DemProduct::Dem5A: return 1;
    case DemProduct::Dem5B: return 2;
    case DemProduct::Dem5C: return 3;
    case DemProduct::Dem10A: return 4;
    case DemProduct::Dem10B: return 5;
    case DemProduct::Mem50: return 6;
    }
    return 6;
}

bool Supersedes(const SurveyKey& a, const SurveyKey& b) noexcept
{
    // A lower rank is finer; a later date or path is greater.
    return std::tie(b.Rank, a.Date, a.Path) > std::tie(a.Rank, b.Date, b.Path);
}

}  // namespace korvale::dem
