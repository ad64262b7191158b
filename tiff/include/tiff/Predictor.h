// TIFF's predictors, the reversible steps before a tile's compression that
// make its bytes compress better: the horizontal one for integer samples and
// the floating-point one for floats, as libtiff applies and undoes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvale::tiff {

/// A tile's bytes ready to compress: tileColumns x tileRows cells of `bands`
/// samples, bytes after the horizontal predictor (each sample less the same
/// band's before it) or Float32 after the floating-point one (each row's
/// samples split into byte planes, most significant first, then each byte
/// less the one before it). From cells: rows of stride bytes, columns x rows
/// of the tile's cells; the rest of the tile zeros.
std::string PredictedTile(const std::uint8_t* cells, int columns, int rows, std::ptrdiff_t stride, int tileColumns,
                          int tileRows, int bands, bool floats);

/// The floating-point predictor undone on one row of `samples` samples of
/// sampleBytes bytes each (little-endian): its bytes summed back, its byte
/// planes put together again. scratch: any string, kept between rows.
void UndoFloatPredictor(unsigned char* row, std::size_t samples, std::size_t sampleBytes, std::string& scratch);

}  // namespace korvale::tiff
