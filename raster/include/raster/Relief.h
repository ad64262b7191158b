// The 3 x 3 relief kernels: hillshade (one sun or gdaldem's multidirectional
// blend) and slope, each from Horn's gradient with `gdaldem`'s formulas, so
// that a map made here matches one made by gdaldem from the same heights.
// Each reads a HeightWindow of halo ReliefHalo and writes one value per block
// cell; rows are independent, so a caller may split a block into strips.
//
// Horn's gradient of the neighbourhood (Neighbourhood.h numbers it 0..8,
// north-west to south-east), with X and Y the row's cell size in metres:
//   gx = ((z0 + 2 z3 + z6) - (z2 + 2 z5 + z8)) / X    west minus east
//   gy = ((z6 + 2 z7 + z8) - (z0 + 2 z1 + z2)) / -Y   gdaldem's sign: Y < 0
// both eight times the slope of their direction.
//
// Differences from gdaldem, each within a DN of its result: gdaldem divides
// by an approximate square root (one Newton step from SSE's rsqrt) and sums
// the neighbours in float; here both are exact in double. gdaldem leaves a
// lattice one cell across without any result; here its cells get one with
// the cells beyond it taken as having no value.
#pragma once

#include <cstdint>

#include "raster/Window.h"

namespace korvale::raster {

/// The halo of the 3 x 3 kernels.
inline constexpr int ReliefHalo = 1;

struct HillshadeParams {
    double Azimuth = 315.0;   // degrees clockwise from north, where the light comes from
    double Altitude = 45.0;   // degrees above the horizon
    double ZFactor = 1.0;     // vertical exaggeration
};

/// gdaldem hillshade: 1 + 254 x the cosine of the angle between the surface
/// normal and the sun, 1 where that is not positive, as a float rounded half
/// up to a byte (GDAL's conversion of its float result), so 1..255; 0 where
/// the cell has no value. out holds Rows rows of outStride bytes.
void Hillshade(const HeightWindow& in, const HillshadeParams& params, std::uint8_t* out, std::ptrdiff_t outStride);

/// gdaldem hillshade -multidirectional: the shades from azimuths 225, 270,
/// 315 and 360 weighted by the square of the sine of the angle between each
/// and the aspect (USGS open-file report 92-422), 1..255; 0 where the cell
/// has no value. A flat cell is 1 + 254 sin(altitude), as in gdaldem.
/// Azimuth is not used.
void MultiHillshade(const HeightWindow& in, const HillshadeParams& params, std::uint8_t* out,
                    std::ptrdiff_t outStride);

/// The byte of a slope map that has no value (a slope of 255 degrees cannot occur).
inline constexpr std::uint8_t SlopeByteNoData = 255;

/// gdaldem slope: atan(sqrt(gx^2 + gy^2) / 8) in degrees as a float; NoData
/// (-9999, gdaldem's) where the cell has no value. out holds Rows rows of
/// outStride floats.
void SlopeDegrees(const HeightWindow& in, float* out, std::ptrdiff_t outStride);

/// The same slope rounded half up to whole degrees (0..90), SlopeByteNoData
/// where the cell has no value.
void SlopeByte(const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t outStride);

}  // namespace korvale::raster
