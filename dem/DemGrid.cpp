/*
 * Gives a datum's EPSG code; two datums share 6668, and an unlisted value gives 0.
 */
#include "dem/DemGrid.h"

namespace korvale::dem {

int EpsgOfDatum(DemDatum datum) noexcept
{
    switch (datum) {
    case DemDatum::Tokyo: return 4301;
    case DemDatum::Jgd2000: return 4612;
    case DemDatum::Jgd2011:
    case DemDatum::Jgd2024: return 6668;
    }
    return 0;
}

}  // namespace korvale::dem
