/*
 * Sends a picture to the PNG or WebP encoder by its format; EncodeTile checks nothing itself,
 * while CheckedStride holds the shape checks and settles the row stride.
 */
#include "tiles/ImageCodec.h"

#include <stdexcept>
#include <string>

#include "ImageCheck.h"

namespace korvale::tiles {

// Whatever is not Webp counts as PNG, as in EncodeTile, so name and bytes agree.
const char* FormatName(TileFormat format) noexcept { return format == TileFormat::Webp ? "webp" : "png"; }

std::size_t CheckedStride(const ImageView& image)
{
    if (image.Width < 1 || image.Height < 1 || image.Width > MaxImageSide || image.Height > MaxImageSide)
        throw std::invalid_argument("a tile picture of " + std::to_string(image.Width) + " x " +
                                    std::to_string(image.Height) + " pixels");
    if (image.Channels != 3 && image.Channels != 4)
        throw std::invalid_argument("a tile picture of " + std::to_string(image.Channels) + " channels");
    if (image.Pixels == nullptr) throw std::invalid_argument("a tile picture without pixels");
    const std::size_t row = static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Channels);
    // Stride 0 means packed rows: 256 pixels of 3 channels give 768, a stride of 1024 is kept and
    // 700 is refused.
    if (image.Stride == 0) return row;
    if (image.Stride < row) throw std::invalid_argument("a tile picture whose rows overlap");
    return image.Stride;
}

std::string EncodeTile(TileFormat format, const ImageView& image)
{
    return format == TileFormat::Webp ? EncodeWebp(image) : EncodePng(image);
}

}  // namespace korvale::tiles
