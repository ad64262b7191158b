// What a tile's file name says: GSI names a tile
// "FG-GML-5238-74-00-DEM5B-20161001.xml", the product and the date of its
// data among its parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ProductTables.h"

namespace korvale::dem::detail {

// The last part of a path or entry name.
std::string_view FileNameOf(std::string_view name) noexcept;

// The product a file name carries as a '-' or '_' separated part
// ("FG-GML-5238-74-00-DEM5B-20161001.xml"), and the date part after it.
struct NameParts {
    std::optional<ProductToken> Product;
    std::string Date;  // yyyy-mm-dd
};

/// The parts of a path's or entry name's last part, case ignored.
NameParts PartsOfName(std::string_view name);

}  // namespace korvale::dem::detail
