// What both encoders ask of a picture before they touch it.
#pragma once

#include <cstddef>

#include "tiles/ImageCodec.h"

namespace korvale::tiles {

/// The bytes from one row's start to the next. Throws std::invalid_argument
/// for a picture of no pixels, a side beyond MaxImageSide, Channels other
/// than 3 and 4, no pixel pointer or a stride shorter than a row.
std::size_t CheckedStride(const ImageView& image);

}  // namespace korvale::tiles
