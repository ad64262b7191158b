// The tuple list of an XML DEM, nearly all of a file, scanned by hand: one
// "class,height" per cell, the class compared as bytes (CP932 in a Shift_JIS
// file) and the height read by HeightText.h, to the '<' that closes the list.
#pragma once

#include <cstddef>
#include <string_view>

#include "dem/DemGrid.h"

namespace korvale::dem::detail {

/// The tuples from bytes[from] to the '<' that closes the list, into heights
/// and classes from index 0, at most capacity of them. Throws base::Error
/// (BadDemTile) naming name, with the line, where a tuple breaks the format.
struct Scan {
    std::size_t Count = 0;
    const char* End = nullptr;
};

Scan ScanTuples(std::string_view bytes, std::size_t from, bool shiftJis, float* heights, CellClass* classes,
                std::size_t capacity, std::string_view name);

}  // namespace korvale::dem::detail
