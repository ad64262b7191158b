// The zlib streams of TIFF's DEFLATE tiles: libdeflate where the build has
// it (several times zlib's speed), zlib otherwise; the same bytes out of
// either for the same level only within one of them, so files are the same
// for every run of one build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvale::tiff {

/// Inflates a zlib stream into exactly size bytes; false when it is broken
/// or holds another size.
bool Inflate(std::string_view stream, char* out, std::size_t size);

/// The zlib stream of the bytes at a level from 1 to 9. Throws std::bad_alloc.
std::string DeflateStream(const char* bytes, std::size_t size, int level);

/// Whether the streams are libdeflate's, the bytes GDAL's own DEFLATE makes
/// (GDAL on the platforms the programs meet is built with it), rather than
/// zlib's.
bool DeflateByLibdeflate() noexcept;

}  // namespace korvale::tiff
