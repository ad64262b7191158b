#include "TileCodec.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#ifdef KORVALE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef KORVALE_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef KORVALE_HAVE_LERC
#include <Lerc_c_api.h>
#endif

namespace korvale::gis {

namespace {

// The tile's rows as libtiff's floating-point predictor leaves them: each
// row's floats split into byte planes, most significant first, then every
// byte of the row less the one before it.
[[maybe_unused]] std::vector<std::uint8_t> Predicted(const float* cells, int columns, int rows)
{
    const auto n = static_cast<std::size_t>(columns);
    std::vector<std::uint8_t> raw(n * static_cast<std::size_t>(rows) * sizeof(float));
    for (std::size_t y = 0; y < static_cast<std::size_t>(rows); ++y) {
        const float* in = cells + y * n;
        std::uint8_t* row = raw.data() + y * n * sizeof(float);
        for (std::size_t x = 0; x < n; ++x) {
            const auto bits = std::bit_cast<std::uint32_t>(in[x]);
            row[x] = static_cast<std::uint8_t>(bits >> 24);
            row[n + x] = static_cast<std::uint8_t>(bits >> 16);
            row[2 * n + x] = static_cast<std::uint8_t>(bits >> 8);
            row[3 * n + x] = static_cast<std::uint8_t>(bits);
        }
        for (std::size_t i = n * sizeof(float) - 1; i > 0; --i) row[i] = static_cast<std::uint8_t>(row[i] - row[i - 1]);
    }
    return raw;
}

#ifdef KORVALE_HAVE_LIBDEFLATE
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};

std::string Deflated(const std::vector<std::uint8_t>& raw)
{
    // Level 6, the level of GDAL's DEFLATE.
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(6));
    if (!compressor) throw std::bad_alloc();
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size());
    if (size == 0) throw std::runtime_error("a tile does not compress");
    out.resize(size);
    return out;
}
#endif

#ifdef KORVALE_HAVE_ZSTD
std::string Zstd(const void* data, std::size_t size, int level)
{
    std::string out(ZSTD_compressBound(size), '\0');
    const std::size_t written = ZSTD_compress(out.data(), out.size(), data, size, level);
    if (ZSTD_isError(written)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(written));
    out.resize(written);
    return out;
}
#endif

}  // namespace

std::uint16_t CompressionTag(Codec codec) noexcept
{
    switch (codec) {
    case Codec::Zstd: return 50000;  // libtiff's COMPRESSION_ZSTD
    case Codec::Lerc: return 34887;  // COMPRESSION_LERC
    case Codec::Deflate: break;
    }
    return 8;  // Adobe deflate
}

std::uint16_t PredictorTag(Codec codec) noexcept { return codec == Codec::Lerc ? 1 : 3; }

bool CanEncode(Codec codec) noexcept
{
    switch (codec) {
    case Codec::Deflate:
#ifdef KORVALE_HAVE_LIBDEFLATE
        return true;
#else
        return false;
#endif
    case Codec::Zstd:
#ifdef KORVALE_HAVE_ZSTD
        return true;
#else
        return false;
#endif
    case Codec::Lerc:
#if defined(KORVALE_HAVE_LERC) && defined(KORVALE_HAVE_ZSTD)
        return true;
#else
        return false;
#endif
    }
    return false;
}

std::string EncodeTile(Codec codec, const float* cells, int columns, int rows, double maxError)
{
    (void)cells, (void)columns, (void)rows, (void)maxError;
    switch (codec) {
    case Codec::Deflate:
#ifdef KORVALE_HAVE_LIBDEFLATE
        return Deflated(Predicted(cells, columns, rows));
#else
        break;
#endif
    case Codec::Zstd: {
#ifdef KORVALE_HAVE_ZSTD
        const std::vector<std::uint8_t> raw = Predicted(cells, columns, rows);
        return Zstd(raw.data(), raw.size(), 1);
#else
        break;
#endif
    }
    case Codec::Lerc: {
#if defined(KORVALE_HAVE_LERC) && defined(KORVALE_HAVE_ZSTD)
        // LERC 2.4, the version libtiff writes, then ZSTD at libtiff's
        // default level (9) over the blob, as GDAL's LERC_ZSTD.
        constexpr int LercVersion = 4;
        unsigned int bound = 0;
        lerc_status status = lerc_computeCompressedSizeForVersion(cells, LercVersion, 6, 1, columns, rows, 1, 0, nullptr,
                                                                  maxError, &bound);
        if (status != 0) throw std::runtime_error("lerc: cannot size a tile");
        std::string blob(bound, '\0');
        unsigned int written = 0;
        status = lerc_encodeForVersion(cells, LercVersion, 6, 1, columns, rows, 1, 0, nullptr, maxError,
                                       reinterpret_cast<unsigned char*>(blob.data()), bound, &written);
        if (status != 0) throw std::runtime_error("lerc: cannot encode a tile");
        return Zstd(blob.data(), written, 9);
#else
        break;
#endif
    }
    }
    throw std::runtime_error("this build has no encoder for the codec");
}

std::vector<float> DecodeTile(Codec codec, const std::string& encoded, int columns, int rows)
{
    const auto n = static_cast<std::size_t>(columns);
    std::vector<std::uint8_t> raw(n * static_cast<std::size_t>(rows) * sizeof(float));
    bool whole = false;
    switch (codec) {
    case Codec::Deflate: {
#ifdef KORVALE_HAVE_LIBDEFLATE
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        if (!d) throw std::bad_alloc();
        whole = libdeflate_zlib_decompress(d, encoded.data(), encoded.size(), raw.data(), raw.size(), nullptr) ==
                LIBDEFLATE_SUCCESS;
        libdeflate_free_decompressor(d);
#endif
        break;
    }
    case Codec::Zstd: {
#ifdef KORVALE_HAVE_ZSTD
        const std::size_t size = ZSTD_decompress(raw.data(), raw.size(), encoded.data(), encoded.size());
        whole = !ZSTD_isError(size) && size == raw.size();
#endif
        break;
    }
    case Codec::Lerc: break;
    }
    if (!whole) throw std::runtime_error("a tile does not decode");
    // The predictor undone: each row's bytes summed back, then its byte
    // planes put together again.
    std::vector<float> cells(n * static_cast<std::size_t>(rows));
    for (std::size_t y = 0; y < static_cast<std::size_t>(rows); ++y) {
        std::uint8_t* row = raw.data() + y * n * sizeof(float);
        for (std::size_t i = 1; i < n * sizeof(float); ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - 1]);
        for (std::size_t x = 0; x < n; ++x)
            cells[y * n + x] = std::bit_cast<float>(static_cast<std::uint32_t>(row[x]) << 24 |
                                                    static_cast<std::uint32_t>(row[n + x]) << 16 |
                                                    static_cast<std::uint32_t>(row[2 * n + x]) << 8 | row[3 * n + x]);
    }
    return cells;
}

double LercMaxError(dem::DemProduct product) noexcept { return product == dem::DemProduct::Mem50 ? 0.05 : 0.005; }

}  // namespace korvale::gis
