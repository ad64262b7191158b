#include "block/Listing.h"

#include <cstring>

namespace korvale::block {

// "%09.8f" never pads a finite value (eight decimals make at least ten
// characters), and printf pads inf and NaN with blanks despite the '0' flag,
// so width 9 with blanks writes the same bytes.
char* WriteListingLine(char* out, const MeshPoint& p, int recordNumber, int column)
{
    out = base::WriteZeroPadded(out, recordNumber, 5);
    *out++ = '/';
    out = base::WriteZeroPadded(out, column, 5);
    std::memcpy(out, " - [", 4);
    out += 4;
    out = base::WriteFloatFixed8(out, p.z, 9);
    *out++ = ' ';
    out = base::WriteFloatFixed8(out, p.x, 9);
    *out++ = ' ';
    out = base::WriteFloatFixed8(out, p.y, 9);
    *out++ = ']';
    return out;
}

std::string ListingLine(const MeshPoint& p, int recordNumber, int column)
{
    char buffer[ListingLineRoom];
    const char* end = WriteListingLine(buffer, p, recordNumber, column);
    return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

std::string ListingLineOfPoint(const BlockView& block, int q)
{
    const int row = block.RowOf(q);
    return ListingLine(block.Points[q], block.Rows - row, block.ColumnOf(q, row) + 1);
}

}  // namespace korvale::block
