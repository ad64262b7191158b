// Heights at the pixels of a Web Mercator zoom, sampled from a geographic
// lattice: each pixel's centre projected back to longitude and latitude and
// interpolated bilinearly between the four nearest cell centres (cells are
// areas with the value at the centre, row 0 the northernmost, as in a
// DemGrid). Cells without a value are left out and the weights of the others
// renormalised; a pixel has no value (NoData) where none of the cells that
// weigh in has one, or where its centre lies outside the lattice's extent
// (so, as gdalwarp -r bilinear does, nothing is extended past the data).
//
// A pixel row has one latitude and a pixel column one longitude: the inverse
// projection is taken once per row and once per column, the lattice window
// the pixels need is filled once, and each pixel costs four reads.
// Sampling at a zoom at or above the input's natural zoom (WebMercator.h)
// needs a window of at most (pixels + 2)^2 cells; coarser zooms come from
// the pyramid (Pyramid.h), not from here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "raster/GridSource.h"

namespace korvale::raster {

/// A geographic lattice to sample: its geotransform (degrees), size, and the
/// source of its cells.
struct SampledLattice {
    dem::GeoTransform Geo;
    int Columns = 0;
    int Rows = 0;
    WindowSource Cells;
};

/// Samples a rectangle of global pixels of a zoom (BlockRect in global pixel
/// rows and columns) into rows of `stride` floats; true when any pixel has a
/// value.
bool SampleMercator(const SampledLattice& lattice, int zoom, int tileSize, const BlockRect& pixels, float* out,
                    std::ptrdiff_t stride);

/// Samples the lattice at points given in its own coordinates (x east and y
/// north, in the units of its geotransform: a projected lattice's metres, or
/// degrees), by the same rule: out[i] the bilinear value at (x[i], y[i]),
/// NoData where none of its four cells has a value or the point lies outside
/// the lattice's extent. The cells around all the points are read at once,
/// so the points should lie near each other (a tile's pixels). True when any
/// point has a value.
bool SampleAtPoints(const SampledLattice& lattice, std::span<const double> x, std::span<const double> y, float* out);

/// SampleMercator as the source of a pipeline over the global pixels of a
/// zoom (the lattice is copied; its cell source must stay valid).
WindowSource MercatorSource(SampledLattice lattice, int zoom, int tileSize);

}  // namespace korvale::raster
