// The PNG and WebP codecs: pictures come back exact, from our decoders and
// from GDAL's drivers (the peer), with the colour type the picture has; the
// bytes are the same every time; pictures that are no tile are refused.
#include "tiles/ImageCodec.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace {

using korvale::test::ReadFileBytes;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;
using namespace korvale::tiles;

// Terrain-like rows (smooth in R and G) with noise in B, and an alpha of
// every value, 0 included, with colour under it.
Image Picture(int width, int height, int channels, unsigned seed)
{
    Image image;
    image.Width = width;
    image.Height = height;
    image.Channels = channels;
    // The standard fixes the numbers mt19937 gives for a seed, and masking them avoids the
    // distributions, whose results may differ between libraries. A seed thus means the same
    // picture everywhere.
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Stays within a byte for the sizes used: at 512 x 512 the largest value is 128 + 1022
            // / 64 = 143.
            image.Pixels.push_back(static_cast<std::uint8_t>(128 + (x + y) / 64));
            image.Pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5) & 0xFF));
            image.Pixels.push_back(static_cast<std::uint8_t>(random() & 0xFF));
            // Pixel (0, 0) has alpha 0 and still has colour, so an encoder that clears the colour
            // of transparent pixels would fail the exact comparison.
            if (channels == 4) image.Pixels.push_back(static_cast<std::uint8_t>((x * 7 + y) & 0xFF));
        }
    }
    return image;
}

// Pairs the format given to EncodeTile with the decoder that must undo it, so each test can run
// the same steps for both.
struct Codec {
    TileFormat Format;
    Image (*Decode)(std::string_view);
};
const Codec Codecs[] = {{TileFormat::Png, DecodePng}, {TileFormat::Webp, DecodeWebp}};

TEST(ImageCodec, PicturesComeBackExact)
{
    const struct {
        int Width, Height, Channels;
    } sizes[] = {{256, 256, 3}, {512, 512, 3}, {256, 256, 4}, {512, 512, 4}, {1, 1, 3}, {7, 3, 4}};
    for (const Codec& codec : Codecs) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(FormatName(codec.Format)) + " " + std::to_string(size.Width) + "x" +
                         std::to_string(size.Height) + "x" + std::to_string(size.Channels));
            const Image picture = Picture(size.Width, size.Height, size.Channels, 1);
            const std::string bytes = EncodeTile(codec.Format, picture.View());
            const Image back = codec.Decode(bytes);
            EXPECT_EQ(back.Width, size.Width);
            EXPECT_EQ(back.Height, size.Height);
            EXPECT_EQ(back.Channels, size.Channels);
            // Compared inside EXPECT_TRUE so that a failure does not print both pixel arrays, up
            // to 1,048,576 bytes each.
            EXPECT_TRUE(back.Pixels == picture.Pixels);
            EXPECT_EQ(EncodeTile(codec.Format, picture.View()), bytes) << "the bytes changed from one run to the next";
        }
    }
}

TEST(ImageCodec, RowsApartByAStrideAreRead)
{
    const Image picture = Picture(5, 4, 3, 2);
    std::vector<std::uint8_t> padded;
    for (int y = 0; y < 4; ++y) {
        // A packed row is 5 pixels x 3 channels = 15 bytes; the three filler bytes after it make
        // the stride of 18 passed below. If a filler byte were taken for a pixel, the encoded
        // bytes would no longer match those of the packed picture.
        padded.insert(padded.end(), picture.Pixels.begin() + y * 15, picture.Pixels.begin() + (y + 1) * 15);
        padded.insert(padded.end(), {9, 9, 9});
    }
    for (const Codec& codec : Codecs) {
        const std::string bytes = EncodeTile(codec.Format, {padded.data(), 5, 4, 3, 18});
        EXPECT_EQ(bytes, EncodeTile(codec.Format, picture.View())) << FormatName(codec.Format);
    }
}

// A PNG's chunk types in file order.
std::vector<std::string> Chunks(const std::string& png)
{
    std::vector<std::string> types;
    // Starts behind the 8-byte PNG signature and goes on while a chunk's length and type can still
    // be read.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        // Chunk lengths are big-endian. Each char goes through unsigned char first, since a
        // negative char would otherwise spread its sign over the higher bytes.
        const std::uint32_t length = (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
        const std::string type = png.substr(at + 4, 4);
        // Neighbouring chunks of one type count once, so the result does not depend on how many
        // IDAT chunks the encoder splits the data into.
        if (types.empty() || types.back() != type) types.push_back(type);
        // A chunk has 12 bytes besides its data: length, type and checksum, 4 each. The 13-byte
        // IHDR thus moves the position from 8 to 33.
        at += 12 + length;
    }
    return types;
}

TEST(ImageCodec, PngHoldsThePictureAndNothingElse)
{
    for (const int channels : {3, 4}) {
        const std::string png = EncodePng(Picture(256, 256, channels, 3).View());
        ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(Chunks(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        // IHDR's data starts at byte 16, after the signature and the chunk's length and type.
        // Width and height take 8 bytes, which puts the bit depth at 24, the colour type at 25 and
        // the interlace method at 28.
        EXPECT_EQ(png[24], 8) << "bit depth";
        EXPECT_EQ(png[25], channels == 4 ? 6 : 2) << "colour type RGBA or RGB";
        EXPECT_EQ(png[28], 0) << "not interlaced";
    }
}

// GDAL's PNG and WEBP drivers decode the tiles into a raw ENVI file, band
// after band.
TEST(ImageCodec, GdalReadsThePicturesExact)
{
    const TempDir dir;
    for (const Codec& codec : Codecs) {
        for (const int channels : {3, 4}) {
            const std::string name = std::string("tile") + std::to_string(channels) + "." + FormatName(codec.Format);
            SCOPED_TRACE(name);
            const Image picture = Picture(256, 256, channels, 4);
            WriteFileBytes(dir / name, EncodeTile(codec.Format, picture.View()));
            // The names are relative because the program runs inside the temporary directory. BSQ
            // stores each band as a whole plane, which the index arithmetic below relies on.
            const auto run =
                korvale::test::RunPeer("gdal_translate", {"-q", "-of", "ENVI", "-co", "INTERLEAVE=BSQ", name, name + ".raw"}, dir.Path());
            ASSERT_EQ(run.Status, 0) << run.Err;
            const std::string raw = ReadFileBytes(dir / (name + ".raw"));
            const std::size_t plane = 256 * 256;
            // Has to stop the test on a mismatch, as the loop below indexes raw without further
            // checks.
            ASSERT_EQ(raw.size(), plane * static_cast<std::size_t>(channels));
            std::size_t differing = 0;
            for (std::size_t i = 0; i < plane; ++i) {
                for (int b = 0; b < channels; ++b) {
                    // The planes of raw are set against the interleaved pixels: with 3 channels,
                    // green of pixel 10 is byte 65536 + 10 in raw and byte 31 in the picture. The
                    // cast is needed because a plain char may be negative where the pixel is not.
                    differing += static_cast<std::uint8_t>(raw[static_cast<std::size_t>(b) * plane + i]) !=
                                 picture.Pixels[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(b)];
                }
            }
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST(ImageCodec, RefusesPicturesThatAreNoTile)
{
    const std::vector<std::uint8_t> pixels(4 * 20000 * 2, 0);
    // In order: no width, no height, two channels, one channel, no pixels, a stride one byte short
    // of the 4 x 3 = 12 a row needs, and a side one past the limit.
    const ImageView refused[] = {
        {pixels.data(), 0, 4, 3, 0},       {pixels.data(), 4, 0, 3, 0},     {pixels.data(), 4, 4, 2, 0},
        {pixels.data(), 4, 4, 1, 0},       {nullptr, 4, 4, 3, 0},           {pixels.data(), 4, 4, 3, 11},
        {pixels.data(), MaxImageSide + 1, 1, 4, 0},
    };
    for (const Codec& codec : Codecs) {
        for (const ImageView& view : refused) {
            EXPECT_THROW(EncodeTile(codec.Format, view), std::invalid_argument)
                << FormatName(codec.Format) << " " << view.Width << "x" << view.Height << "x" << view.Channels;
        }
    }
    // The limit itself is still allowed, so together with the case above this pins the exact
    // border for PNG.
    EXPECT_NO_THROW(EncodePng({pixels.data(), MaxImageSide, 1, 4, 0}));
}

TEST(ImageCodec, BytesThatAreNoPictureAreRefused)
{
    const std::string png = EncodePng(Picture(16, 16, 3, 5).View());
    const std::string webp = EncodeWebp(Picture(16, 16, 3, 5).View());
    // Bad input to a decoder is a runtime_error, while a bad view given to the encoder is an
    // invalid_argument; neither type derives from the other. The half file has a correct start, so
    // checking the signature alone would not be enough.
    for (const std::string& junk : {std::string(), std::string("not a picture"), png.substr(0, png.size() / 2)})
        EXPECT_THROW(DecodePng(junk), std::runtime_error);
    for (const std::string& junk : {std::string(), std::string("RIFF...."), webp.substr(0, webp.size() / 2)})
        EXPECT_THROW(DecodeWebp(junk), std::runtime_error);
}

}  // namespace
