// PNG through libpng. libpng reports errors by longjmp, so the frames that
// call it with a jump buffer set hold no object with a destructor, and the
// output callback turns a failed allocation into a libpng error.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "ImageCheck.h"
#include "tiles/ImageCodec.h"

namespace korvale::tiles {

namespace {

// Carries libpng's message out of the jump; the zeroed array and a copy of at most 199 characters
// keep it terminated.
struct PngFailure {
    char Message[200] = "";
};

void OnError(png_structp png, png_const_charp message)
{
    if (auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png))) {
        std::strncpy(failure->Message, message ? message : "", sizeof failure->Message - 1);
    }
    // libpng must not get control back from its error handler; for the calls in WriteImage this
    // lands at its setjmp.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    try {
        out->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

struct WriteStructs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    // Runs on return and on throw alike; libpng accepts null pointers here, so a half-made pair is
    // freed too.
    ~WriteStructs() { png_destroy_write_struct(&Png, &Info); }
};

bool WriteImage(png_structp png, png_infop info, const ImageView& image, std::size_t stride)
{
    // An error in a call below comes back here with a nonzero value, and EncodePng then throws
    // from outside libpng's frames.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
                 image.Channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One fixed filter spares libpng a choice for each row, and Z_RLE looks only for runs of one
    // repeated byte, which is quick. These settings must come before the first row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < image.Height; ++y)
        png_write_row(png, image.Pixels + static_cast<std::size_t>(y) * stride);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string EncodePng(const ImageView& image)
{
    const std::size_t stride = CheckedStride(image);
    std::string out;
    // Only a first guess, 525,312 bytes for 512 rows of stride 2048; Append grows the string past
    // it.
    out.reserve(static_cast<std::size_t>(image.Height) * stride / 2 + 1024);
    PngFailure failure;
    WriteStructs structs;
    structs.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
    if (structs.Png != nullptr) structs.Info = png_create_info_struct(structs.Png);
    // Info stays null when either struct could not be made, so one test covers both.
    if (structs.Info == nullptr) throw std::runtime_error("PNG encoder: out of memory");
    png_set_write_fn(structs.Png, &out, Append, NoFlush);
    if (!WriteImage(structs.Png, structs.Info, image, stride))
        throw std::runtime_error(std::string("PNG encoder: ") + failure.Message);
    return out;
}

Image DecodePng(std::string_view bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw std::runtime_error(std::string("not a readable PNG: ") + image.message);
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Has libpng convert palettes, greys and 16-bit samples to 8-bit RGB or RGBA. Set before
    // PNG_IMAGE_SIZE, which computes from it.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    Image out;
    out.Width = static_cast<int>(image.width);
    out.Height = static_cast<int>(image.height);
    out.Channels = alpha ? 4 : 3;
    try {
        out.Pixels.resize(PNG_IMAGE_SIZE(image));
    } catch (...) {
        // image holds libpng's read state since the begin call and has no destructor to free it.
        png_image_free(&image);
        throw;
    }
    // Stride 0 means rows without gaps. No background is passed, as alpha is kept where the file
    // has it.
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw std::runtime_error("broken PNG: " + message);
    }
    return out;
}

}  // namespace korvale::tiles
