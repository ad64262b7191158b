/*
 * Builds one gzip member by hand: a fixed ten-byte header, a raw deflate stream drawn from zlib
 * through a 64 KiB buffer, then the checksum and length of the input.
 */
#include "Gzip.h"

#include <zlib.h>

#include <cstdint>
#include <new>

namespace korvale::tiles {

namespace {

void AppendLittle32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Deflater {
    z_stream Stream{};
    Deflater()
    {
        // Negative window bits make zlib leave out its own header and checksum, which Gzip
        // supplies in gzip's form.
        if (deflateInit2(&Stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&Stream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

}  // namespace

std::string Gzip(std::string_view bytes)
{
    // ID1 ID2, CM deflate, FLG 0, MTIME 0, XFL 0, OS 255
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out.reserve(out.size() + bytes.size() / 2 + 64);
    Deflater deflater;
    z_stream& stream = deflater.Stream;
    const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();  // not yet handed to zlib
    char buffer[1 << 16];
    for (;;) {
        if (stream.avail_in == 0 && left > 0) {
            // avail_in can be narrower than size_t, so 2.5 GiB goes in as 1, 1 and 0.5 GiB.
            const std::size_t piece = left < (std::size_t{1} << 30) ? left : (std::size_t{1} << 30);
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = static_cast<uInt>(piece);
            next += piece;
            left -= piece;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        // Z_FINISH starts with the last piece, or at once for empty input, which still yields a
        // complete stream.
        const int status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) throw std::bad_alloc();
    }
    AppendLittle32(out, static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size())));
    // The length is kept modulo 2^32: 5 GiB is stored as 1 GiB.
    AppendLittle32(out, static_cast<std::uint32_t>(bytes.size() & 0xFFFFFFFFu));
    return out;
}

}  // namespace korvale::tiles
