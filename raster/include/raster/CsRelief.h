// CS立体図 (CS relief map: curvature and slope over height, from Nagano
// prefecture's forestry research centre) by the published recipe as the
// csmap-py package (MIT) evaluates it, as an RGBA image of a block.
//
// The recipe, per cell:
// - slope: arctan(sqrt(p^2 + q^2)) radians, p and q half the differences of
//   the north-south and west-east neighbours, from the heights as they are;
// - curvature: -2 (r + t) of the heights smoothed by a normalised Gaussian
//   over (2 Radius + 1)^2 cells (13 x 13, sigma 3), r = (z_n + z_s) / 2 - z
//   and t = (z_w + z_e) / 2 - z;
// - layers, each value scaled to 0..1 over its range and clamped, and each
//   channel an 8-bit value truncated: height 0..1000 m white to black; slope
//   0..1.5 white to black and (255, 245, 235) to (100, 50, 20); curvature
//   -0.1..0.1 (35, 80, 100) to (225, 235, 245), and (75, 100, 165) to
//   (245, 245, 245) to (145, 55, 50) across its middle;
// - blended as 0.030625 height + 0.125 slope red + 0.5 slope grey + 0.06125
//   curvature blue + 0.25 curvature three-colour, truncated again. The
//   weights are csmap-py's (they sum to 0.966875, so white is 246).
//
// Where csmap-py reads cells without a value as heights and trims cells at
// every edge, here a cell without a value stays without one (RGBA 0, 0, 0, 0),
// the Gaussian leaves such cells out and divides by the weights of those it
// used, and the neighbours of slope and curvature follow the 3 x 3 kernels'
// rules (Neighbourhood.h): none missing at the lattice's edge, a neighbour
// without a value takes the cell's own. Every other cell is opaque (alpha
// 255; csmap-py blends its alpha as a colour and writes 246).
//
// Cell units or metres: csmap-py measures p, q, r and t per cell, so the
// same scales mean different ground on 1 m and 10 m grids. Metric divides
// by the real cell size instead (p and q by 2 Y and 2 X metres, r and t by
// Y^2 and X^2): the slope becomes the true slope angle and the curvature is
// per metre. On a 1 m grid the two agree. On a 10 m grid the metric slope is
// the real one, gentler than in cell units (a rise of a metre per cell reads
// as 45 degrees in cell units, as 5.7 in metres), so the slope layers are
// lighter; the metric curvature is a hundredth of the cell units' one, so it
// needs a range a hundredth as wide (+-0.001) to show the same contrast.
#pragma once

#include <cstdint>

#include "raster/Window.h"

namespace korvale::raster {

struct CsParams {
    int Radius = 6;        // Gaussian window 2 Radius + 1 cells across
    double Sigma = 3.0;    // cells
    bool Metric = false;   // divide by the cell size in metres instead of cells
    double HeightLow = 0.0, HeightHigh = 1000.0;       // metres
    double SlopeLow = 0.0, SlopeHigh = 1.5;            // radians
    double CurvatureLow = -0.1, CurvatureHigh = 0.1;   // per cell^2 (per m^2 when Metric)
};

/// The halo the map needs: the Gaussian's radius and one cell for the
/// curvature's neighbours (7 by default).
inline int CsHalo(const CsParams& params) noexcept { return params.Radius + 1; }

/// Writes the RGBA map of the block: Rows rows of outStride bytes, four a
/// cell. The window's halo must be at least CsHalo(params), Sigma above 0
/// and each range's high end above its low one (std::invalid_argument
/// otherwise). Its scratch, about 24 bytes a cell of the block and its
/// halo, is kept by the calling thread for its next block.
void CsRelief(const HeightWindow& in, const CsParams& params, std::uint8_t* rgba, std::ptrdiff_t outStride);

}  // namespace korvale::raster
