// The image codecs of web tiles: 8-bit RGB or RGBA pictures to PNG and to
// lossless WebP, both exact and both the same bytes for the same pixels on
// every run, and back again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::tiles {

enum class TileFormat { Png, Webp };

/// "png" or "webp": the file extension, the PMTiles and MBTiles format name.
const char* FormatName(TileFormat format) noexcept;

/// The largest side a tile picture may have (WebP's limit).
inline constexpr int MaxImageSide = 16383;

/// Pixels in rows from the top (north) down, each row Width * Channels bytes
/// of interleaved R, G, B (and A when Channels is 4), rows Stride bytes apart.
struct ImageView {
    const std::uint8_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    int Channels = 3;  // 3 (RGB) or 4 (RGBA, alpha not premultiplied)
    std::size_t Stride = 0;  // 0: rows follow each other, Width * Channels
};

/// A decoded picture, rows packed (Stride Width * Channels).
struct Image {
    int Width = 0;
    int Height = 0;
    int Channels = 3;
    std::vector<std::uint8_t> Pixels;

    ImageView View() const noexcept { return {Pixels.data(), Width, Height, Channels, 0}; }
};

/// PNG of the picture: colour type RGB or RGBA as Channels says, 8 bits, no
/// interlacing and no chunk but IHDR, IDAT and IEND (no time, gamma or text).
/// Every row is Paeth-filtered and deflated with zlib's run-length strategy
/// (level 1): on terrain-coded heights that is within 1 % of the smallest
/// output that zlib's levels and libpng's filters give, at a third to a
/// tenth of their time (a 512-pixel tile in about 7 ms here). Throws std::invalid_argument for a picture of no pixels, a side
/// beyond MaxImageSide or Channels other than 3 and 4.
std::string EncodePng(const ImageView& image);

/// Lossless WebP of the picture (VP8L), every pixel exact, RGB under
/// transparent alpha kept. Encoder method 1 at quality 0: about 30 % smaller
/// than the PNG of terrain-coded heights at three times its time (a
/// 512-pixel tile in about 20 ms here), where method 0 is no smaller than
/// the PNG and the higher methods save a few per cent more at two to five
/// times the time. One thread per
/// picture (the caller runs pictures in parallel). Throws as EncodePng does,
/// and std::runtime_error when libwebp fails (out of memory).
std::string EncodeWebp(const ImageView& image);

/// EncodePng or EncodeWebp.
std::string EncodeTile(TileFormat format, const ImageView& image);

/// The picture a PNG holds, as 8-bit RGB when it has no alpha channel and
/// RGBA when it has (palette, grey and 16-bit pictures converted). Throws
/// std::runtime_error when the bytes are no PNG or a broken one.
Image DecodePng(std::string_view bytes);

/// The picture a WebP holds, RGB when the file says it has no alpha, else
/// RGBA. Throws std::runtime_error when the bytes are no WebP.
Image DecodeWebp(std::string_view bytes);

}  // namespace korvale::tiles
