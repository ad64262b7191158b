// A CRS as a GeoTIFF stores it, the keys copied as they are from a file of
// the same CRS or made for a geographic CRS by its code; never interpreted
// beyond what the cells' ground size needs (GeoTiff.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvale::tiff {

/// The key directory (GeoKeyDirectoryTag) and the doubles and text its keys
/// point into.
struct GeoKeys {
    std::vector<std::uint16_t> Directory;
    std::vector<double> Doubles;
    std::string Ascii;
};

/// The keys of a geographic CRS by its EPSG code: model geographic, pixel is
/// area, the CRS by its code, angles in degrees; as GDAL writes them for
/// EPSG:4301, 4612, 6668.
GeoKeys GeographicKeys(int epsg);

}  // namespace korvale::tiff
