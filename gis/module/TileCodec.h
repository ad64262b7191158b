// The codecs of the tiles the module writes itself, each as libtiff reads it
// back: DEFLATE (zlib, level 6, GDAL's default) and ZSTD (level 1), both
// after libtiff's floating-point predictor; and LERC with ZSTD on top, which
// keeps every height within a stated error (exact after rounding to a step
// twice that error), no predictor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gis/Gis.h"

namespace korvale::gis {

/// TIFF's compression tag of a codec.
std::uint16_t CompressionTag(Codec codec) noexcept;
/// TIFF's predictor tag of a codec: 3 (floating point) or 1 (none).
std::uint16_t PredictorTag(Codec codec) noexcept;

/// Whether this build has the libraries of the codec (libdeflate, libzstd,
/// liblerc); without them such outputs go through GDAL's drivers.
bool CanEncode(Codec codec) noexcept;

/// A tile of columns x rows floats (whole rows, one after another) as the
/// file holds it; maxError is LERC's bound (half the product's height step).
/// Throws std::runtime_error when the library fails (std::bad_alloc for
/// memory). Thread-safe; each call keeps its own state.
std::string EncodeTile(Codec codec, const float* cells, int columns, int rows, double maxError);

/// The floats of a tile of a lossless codec (DEFLATE or ZSTD) back from
/// what EncodeTile made of them, the predictor undone. Throws
/// std::runtime_error for bytes that do not decode to such a tile.
std::vector<float> DecodeTile(Codec codec, const std::string& encoded, int columns, int rows);

/// The maximum error of LERC for heights of the given product: half its step
/// (0.05 m for 50 m sheets in tenths of a metre, 0.005 m for the XML DEMs in
/// centimetres).
double LercMaxError(dem::DemProduct product) noexcept;

}  // namespace korvale::gis
