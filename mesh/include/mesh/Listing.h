// The listing line of one converted grid point, as a tab lists it and the
// text export writes it: record number, column number, then z, x and y.
#pragma once

#include <cstddef>
#include <string>

#include "mesh/MeshStore.h"
#include "mesh/TextFormat.h"

namespace korvale::mesh {

/// "%05d/%05d - [%09.8f %09.8f %09.8f]" of the data record number (line of
/// the file: RowCount for the southernmost row down to 1), the column number
/// (1..200, west to east) and the point's z, x and y widened to double.
std::string ListingLine(const MeshPoint& p, int recordNumber, int column);

/// The listing line of point pointIndex (= row x 200 + column, rows from the
/// south) of a block of rowCount rows.
std::string ListingLineOfPoint(const MeshPoint* points, int pointIndex, int rowCount);

/// Room that WriteListingLine may need: two numbers of up to 11 characters,
/// the separators and three values of up to MaxFloatFixed8Chars.
inline constexpr std::size_t ListingLineRoom = 2 * 11 + 1 + 4 + 3 * MaxFloatFixed8Chars + 2 + 1;

/// Buffer-level form for the text export: writes the line (without line end)
/// at out, which has ListingLineRoom bytes of room, and returns its end.
char* WriteListingLine(char* out, const MeshPoint& p, int recordNumber, int column);

}  // namespace korvale::mesh
