// Topographic openness (Yokoyama, Shirasawa and Pike 2002) and the
// ridge-valley image made of it.
//
// Along each of the 8 azimuths (north, north-east, ..., north-west) from a
// cell, the cells 1..Radius steps away are looked at, each at its distance in
// metres (k X east-west, k Y north-south, k sqrt(X^2 + Y^2) on a diagonal,
// with the cell's own row's spacing: within a radius the rows' spacing
// changes by a few parts in a million). Of their elevation angles
// atan((z_k - z) / d_k) the highest is beta+ and the lowest beta-. Positive
// openness is the mean over the azimuths of 90 - beta+ degrees, negative
// openness the mean of 90 + beta- (the same on the grid turned upside down).
// Cells without a value are left out of an azimuth, and an azimuth without
// any cell with a value (at the lattice's edge, beside a hole) is left out
// of both means; a cell with no azimuth left has openness 90 and 90.
#pragma once

#include <cstdint>

#include "raster/Window.h"

namespace korvale::raster {

struct OpennessParams {
    int Radius = 10;      // cells along each azimuth; also the halo
    double Range = 45.0;  // degrees of (positive - negative) / 2 that reach the ends of the byte scale
};

/// Positive and negative openness of each block cell, degrees (0..180), NoData
/// where the cell has no value. Either output may be null.
void OpennessDegrees(const HeightWindow& in, const OpennessParams& params, float* positive, float* negative,
                     std::ptrdiff_t outStride);

/// The ridge-valley image: v = (positive - negative) / 2 degrees (ridges
/// above 0, valleys below, a plane 0) as the byte 128 + 127 v / Range rounded
/// half up and clamped to 1..255, so 128 is flat and 1 and 255 are Range
/// degrees either way; 0 where the cell has no value. The window's halo must
/// be at least Radius and Range above 0 (std::invalid_argument otherwise).
void OpennessByte(const HeightWindow& in, const OpennessParams& params, std::uint8_t* out, std::ptrdiff_t outStride);

}  // namespace korvale::raster
