// gzip members whose bytes depend on the input alone: no time stamp, no
// name, the "unknown" system byte, zlib's default level.
#pragma once

#include <string>
#include <string_view>

namespace korvale::tiles {

/// The bytes as one gzip member (RFC 1952): header with MTIME 0, XFL 0 and
/// OS 255, raw deflate at level 6, CRC-32 and length. Throws std::bad_alloc
/// when zlib runs out of memory.
std::string Gzip(std::string_view bytes);

}  // namespace korvale::tiles
