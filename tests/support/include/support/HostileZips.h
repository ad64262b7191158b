// Zip archives written byte by byte for the tests of the DEM reader's
// defences: entries of any name (the same one twice too), stored or deflated,
// and entries whose few megabytes inflate to gigabytes, made in milliseconds
// from one deflated block repeated (a deflate stream may be cut into blocks
// at any byte, and a block of repeated bytes reads the same after itself).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvale::test {

struct ZipItem {
    std::string Name;
    std::string Bytes;
    bool Deflated = true;
};

/// The archive of the entries, in this order, at the root.
std::string ZipOf(const std::vector<ZipItem>& items);

/// An archive of one deflated entry whose bytes are head, then `unit`
/// (a single byte value, repeated) `count` MiB long, then tail: the unit's
/// megabyte deflates to about a kilobyte, so 3 GiB take 3 MB.
std::string ZipOfRepeated(const std::string& name, const std::string& head, char unit, std::uint64_t mebibytes,
                          const std::string& tail);

/// The tile with every tuple of its list made the same one ("地表面,1.00"),
/// so that it deflates as well as a zip bomb's leaves do.
std::string SameTuples(const std::string& tileXml);

/// `levels` zips inside each other, each holding `width` copies of the one
/// inside it (named inner-1.zip ...), the innermost `width` copies of leaf
/// (named leaf-1.xml ...).
std::string NestedZips(const std::string& leaf, int levels, int width);

}  // namespace korvale::test
