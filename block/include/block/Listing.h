// The listing line of one converted grid point, as a tab lists it and the
// text export writes it: record number, column number, then z, x and y.
#pragma once

#include <cstddef>
#include <string>

#include "base/TextFormat.h"
#include "block/MeshStore.h"

namespace korvale::block {

/// "%05d/%05d - [%09.8f %09.8f %09.8f]" of the data record number (line of
/// the file: RowCount for the southernmost row down to 1), the column number
/// (1..200, west to east) and the point's z, x and y widened to double.
std::string ListingLine(const MeshPoint& p, int recordNumber, int column);

/// The listing line of point q of a block: the record number counts the grid
/// rows from the north (Rows for the southernmost row down to 1), the column
/// number from the west (1 for the westernmost), so a line names its cell
/// also where a row leaves cells out.
std::string ListingLineOfPoint(const BlockView& block, int q);

/// Room that WriteListingLine may need: two numbers of up to 11 characters,
/// the separators and three values of up to MaxFloatFixed8Chars.
inline constexpr std::size_t ListingLineRoom = 2 * 11 + 1 + 4 + 3 * base::MaxFloatFixed8Chars + 2 + 1;

/// Buffer-level form for the text export: writes the line (without line end)
/// at out, which has ListingLineRoom bytes of room, and returns its end.
char* WriteListingLine(char* out, const MeshPoint& p, int recordNumber, int column);

}  // namespace korvale::block
