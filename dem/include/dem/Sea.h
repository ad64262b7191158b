// What sea becomes in a grid written for the GIS outputs: one choice for every
// format (the converter's --sea, the viewer's GeoTIFF), each format's reader
// applying it to what it knows of its sea.
#pragma once

#include "dem/DemGrid.h"

namespace korvale::dem {

// SeaHeights::NoData, scoped, hides dem::NoData nowhere; GCC warns all the same.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
enum class SeaHeights {
    NoData,  // NoData
    Zero,    // 0 m where the sea has no height of its own
    Keep,    // the height the file holds for it (a sheet's -999.9 m); what has none stays NoData
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/// The sea of a grid with cell classes (an XML DEM tile) as `sea` says: Zero
/// turns only 海水面 (Sea) cells without a height into 0 m, sea and lake
/// bottoms keeping theirs; NoData and Keep leave every NoData as it is. A
/// grid without classes is left as it is.
void SetTileSea(DemGrid& grid, SeaHeights sea);

}  // namespace korvale::dem
