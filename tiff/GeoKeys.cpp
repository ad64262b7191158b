/*
 * Builds the GeoTIFF key directory of a geographic CRS in degrees from its EPSG code.
 */
#include "tiff/GeoKeys.h"

namespace korvale::tiff {

GeoKeys GeographicKeys(int epsg)
{
    GeoKeys keys;
    keys.Directory = {1, 1, 0, 4, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1, static_cast<std::uint16_t>(epsg), 2054, 0, 1, 9102};
    return keys;
}

}  // namespace korvale::tiff
