/*
 * Packs and unpacks zlib streams in memory, through libdeflate when KORVALE_HAVE_LIBDEFLATE is
 * defined and through zlib otherwise. Both branches define the same Inflate and DeflateStream, so
 * callers compile unchanged. The two libraries may pack the same input into different bytes, and
 * DeflateByLibdeflate tells which one is built in.
 */
#include "tiff/Deflate.h"

#include <memory>
#include <new>

#ifdef KORVALE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace korvale::tiff {

#ifdef KORVALE_HAVE_LIBDEFLATE

namespace {

struct Freer {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};

}  // namespace

bool Inflate(std::string_view stream, char* out, std::size_t size)
{
    // One decompressor per thread, reused between calls and freed at thread exit; it must not
    // serve two threads at once.
    thread_local std::unique_ptr<libdeflate_decompressor, Freer> d(libdeflate_alloc_decompressor());
    if (!d) throw std::bad_alloc();
    std::size_t got = 0;
    // A valid stream that yields fewer than size bytes also returns false.
    return libdeflate_zlib_decompress(d.get(), stream.data(), stream.size(), out, size, &got) == LIBDEFLATE_SUCCESS &&
           got == size;
}

std::string DeflateStream(const char* bytes, std::size_t size, int level)
{
    thread_local std::unique_ptr<libdeflate_compressor, Freer> compressors[10];
    // Levels outside 1 to 9 share slot 6, so level 12 packs as 6 does and slot 0 stays empty.
    auto& c = compressors[level < 1 || level > 9 ? 6 : level];
    if (!c) c.reset(libdeflate_alloc_compressor(level < 1 || level > 9 ? 6 : level));
    if (!c) throw std::bad_alloc();
    std::string out(libdeflate_zlib_compress_bound(c.get(), size), '\0');
    out.resize(libdeflate_zlib_compress(c.get(), bytes, size, out.data(), out.size()));
    return out;
}

#else

bool Inflate(std::string_view stream, char* out, std::size_t size)
{
    // Goes in as the room in out and comes back as the bytes written.
    uLongf got = static_cast<uLongf>(size);
    return uncompress(reinterpret_cast<Bytef*>(out), &got, reinterpret_cast<const Bytef*>(stream.data()),
                      static_cast<uLong>(stream.size())) == Z_OK &&
           got == size;
}

std::string DeflateStream(const char* bytes, std::size_t size, int level)
{
    uLongf length = compressBound(static_cast<uLong>(size));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes),
                  static_cast<uLong>(size), level) != Z_OK)
        throw std::bad_alloc();
    out.resize(length);
    return out;
}

#endif

bool DeflateByLibdeflate() noexcept
{
#ifdef KORVALE_HAVE_LIBDEFLATE
    return true;
#else
    return false;
#endif
}

}  // namespace korvale::tiff
