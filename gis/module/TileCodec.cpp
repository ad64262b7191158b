/*
 * Turns one tile of floats into the bytes a TIFF stores and, for the lossless codecs, back into
 * floats. EncodeTile sends DEFLATE and ZSTD tiles through Predicted before compressing them, while
 * LERC takes the floats as they are and has its blob compressed by Zstd. CompressionTag and
 * PredictorTag describe those same bytes to a reader, so a change to the encoding has to be
 * matched there and in DecodeTile. The build's libraries settle which ZSTD and LERC branches
 * exist, and CanEncode lets a caller ask before EncodeTile throws.
 */
#include "TileCodec.h"

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tiff/Deflate.h"
#include "tiff/Predictor.h"

#ifdef KORVALE_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef KORVALE_HAVE_LERC
#include <Lerc_c_api.h>
#endif

namespace korvale::gis {

namespace {

// The tile (whole rows of floats) as libtiff's floating-point predictor
// leaves it.
std::string Predicted(const float* cells, int columns, int rows)
{
    // The stride is in bytes, hence the 4 per float: 256 columns make 1024.
    return tiff::PredictedTile(reinterpret_cast<const std::uint8_t*>(cells), columns, rows,
                               static_cast<std::ptrdiff_t>(columns) * 4, columns, rows, 1, true);
}

#ifdef KORVALE_HAVE_ZSTD
std::string Zstd(const void* data, std::size_t size, int level)
{
    // ZSTD_compressBound is the worst case for this input size, so compression cannot run out of
    // room; the string is then cut to the bytes written.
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
    // EncodeTile can deflate whatever this returns; the answer here depends on libdeflate being
    // the one that does it.
    case Codec::Deflate: return tiff::DeflateByLibdeflate();
    case Codec::Zstd:
#ifdef KORVALE_HAVE_ZSTD
        return true;
#else
        return false;
#endif
    // LERC needs both libraries, since its blob goes through Zstd as well.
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
    case Codec::Deflate: {
        // Level 6, the level of GDAL's DEFLATE.
        const std::string raw = Predicted(cells, columns, rows);
        return tiff::DeflateStream(raw.data(), raw.size(), 6);
    }
    case Codec::Zstd: {
#ifdef KORVALE_HAVE_ZSTD
        const std::string raw = Predicted(cells, columns, rows);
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
        // The first call sizes the blob and the second fills it, so both must be given the same
        // version, shape and error.
        unsigned int bound = 0;
        lerc_status status = lerc_computeCompressedSizeForVersion(cells, LercVersion, 6, 1, columns, rows, 1, 0, nullptr,
                                                                  maxError, &bound);
        if (status != 0) throw std::runtime_error("lerc: cannot size a tile");
        std::string blob(bound, '\0');
        unsigned int written = 0;
        status = lerc_encodeForVersion(cells, LercVersion, 6, 1, columns, rows, 1, 0, nullptr, maxError,
                                       reinterpret_cast<unsigned char*>(blob.data()), bound, &written);
        if (status != 0) throw std::runtime_error("lerc: cannot encode a tile");
        // The blob was sized beforehand, so just the bytes written are compressed, not its full
        // length.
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
    case Codec::Deflate:
        whole = tiff::Inflate(std::string_view(encoded), reinterpret_cast<char*>(raw.data()), raw.size());
        break;
    case Codec::Zstd: {
#ifdef KORVALE_HAVE_ZSTD
        const std::size_t size = ZSTD_decompress(raw.data(), raw.size(), encoded.data(), encoded.size());
        // A shorter result is refused too, or the zeros left at the end of raw would pass for
        // data.
        whole = !ZSTD_isError(size) && size == raw.size();
#endif
        break;
    }
    // Leaves whole false, so a LERC tile throws below.
    case Codec::Lerc: break;
    }
    if (!whole) throw std::runtime_error("a tile does not decode");
    // The predictor undone row by row.
    std::string scratch;
    for (std::size_t y = 0; y < static_cast<std::size_t>(rows); ++y)
        tiff::UndoFloatPredictor(raw.data() + y * n * sizeof(float), n, sizeof(float), scratch);
    std::vector<float> cells(n * static_cast<std::size_t>(rows));
    // Copied as bytes, since reading a byte buffer through a float pointer would break C++'s
    // aliasing rules.
    std::memcpy(cells.data(), raw.data(), raw.size());
    return cells;
}

double LercMaxError(dem::DemProduct product) noexcept { return product == dem::DemProduct::Mem50 ? 0.05 : 0.005; }

}  // namespace korvale::gis
