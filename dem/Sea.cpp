/*
 * Under SeaHeights::Zero, gives sea cells without a height 0, provided classes and heights pair
 * one to one.
 */
#include "dem/Sea.h"

namespace korvale::dem {

void SetTileSea(DemGrid& grid, SeaHeights sea)
{
    if (sea != SeaHeights::Zero || grid.Classes.size() != grid.Heights.size()) return;
    for (std::size_t i = 0; i < grid.Heights.size(); ++i)
        if (grid.Classes[i] == CellClass::Sea && grid.Heights[i] == NoData) grid.Heights[i] = 0.0f;
}

}  // namespace korvale::dem
