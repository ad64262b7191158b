// Lossless WebP through libwebp's advanced interface, every setting fixed
// here rather than taken from a preset that a library version may change.
#include <webp/decode.h>
#include <webp/encode.h>

#include <stdexcept>
#include <string>

#include "ImageCheck.h"
#include "tiles/ImageCodec.h"

namespace korvale::tiles {

namespace {

// Owns libwebp's picture and its output buffer, so that each throw in EncodeWebp after its
// construction frees both.
struct Picture {
    WebPPicture Value{};
    WebPMemoryWriter Writer{};
    Picture()
    {
        WebPPictureInit(&Value);
        WebPMemoryWriterInit(&Writer);
    }
    ~Picture()
    {
        WebPPictureFree(&Value);
        // WebPPictureFree leaves the writer's memory alone, so it needs its own release.
        WebPMemoryWriterClear(&Writer);
    }
    // A copy would free the same memory twice.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};

}  // namespace

std::string EncodeWebp(const ImageView& image)
{
    const std::size_t stride = CheckedStride(image);
    WebPConfig config;
    // Fills in the defaults of the fields not set below, and fails when the header and the library
    // differ in ABI version.
    if (!WebPConfigInit(&config)) throw std::runtime_error("WebP encoder: libwebp version mismatch");
    config.lossless = 1;
    config.method = 1;
    // In lossless mode quality sets the effort spent, not the loss: 0 is the fastest and still
    // exact.
    config.quality = 0.0f;
    // Without it the encoder may change the colours of fully transparent pixels.
    config.exact = 1;
    config.thread_level = 0;
    if (!WebPValidateConfig(&config)) throw std::runtime_error("WebP encoder: settings refused");

    Picture picture;
    // Set before the import, which would otherwise convert the pixels to YUV and lose exactness.
    // The import also needs width and height, to allocate its own copy.
    picture.Value.use_argb = 1;
    picture.Value.width = image.Width;
    picture.Value.height = image.Height;
    const int rowBytes = static_cast<int>(stride);
    const int imported = image.Channels == 4 ? WebPPictureImportRGBA(&picture.Value, image.Pixels, rowBytes)
                                             : WebPPictureImportRGB(&picture.Value, image.Pixels, rowBytes);
    if (!imported) throw std::runtime_error("WebP encoder: out of memory");
    picture.Value.writer = WebPMemoryWrite;
    // Points into the same Picture object, which therefore has to stay where it is until the
    // encoding is done.
    picture.Value.custom_ptr = &picture.Writer;
    if (!WebPEncode(&config, &picture.Value))
        throw std::runtime_error("WebP encoder failed (error " + std::to_string(picture.Value.error_code) + ")");
    // Copies the bytes out before Picture's destructor frees them.
    return std::string(reinterpret_cast<const char*>(picture.Writer.mem), picture.Writer.size);
}

Image DecodeWebp(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    // Reads just the header, to size the output before decoding.
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK)
        throw std::runtime_error("not a readable WebP");
    Image out;
    out.Width = features.width;
    out.Height = features.height;
    out.Channels = features.has_alpha ? 4 : 3;
    // A 512-pixel RGBA tile has rows of 512 * 4 = 2048 bytes, 1,048,576 in all.
    const std::size_t rowBytes = static_cast<std::size_t>(out.Width) * static_cast<std::size_t>(out.Channels);
    out.Pixels.resize(rowBytes * static_cast<std::size_t>(out.Height));
    const int stride = static_cast<int>(rowBytes);
    // The branch must agree with Channels above, as an RGBA row would not fit a stride of three
    // bytes per pixel.
    const auto* decoded =
        features.has_alpha
            ? WebPDecodeRGBAInto(data, bytes.size(), out.Pixels.data(), out.Pixels.size(), stride)
            : WebPDecodeRGBInto(data, bytes.size(), out.Pixels.data(), out.Pixels.size(), stride);
    // Reached when the header was readable but the picture data is cut short or damaged.
    if (decoded == nullptr) throw std::runtime_error("broken WebP");
    return out;
}

}  // namespace korvale::tiles
