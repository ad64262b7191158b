/*
 * Turns an archive's entries and section lengths into the bytes of its directories and header.
 * Entries are pulled from a source, cut into leaves when one root is too large, and each directory
 * is written column by column as varints, then gzipped. The header comes last, since its offsets
 * are summed from the finished lengths of the root, metadata and leaves.
 */
#include "PmTilesLayout.h"

#include <cmath>

#include "Gzip.h"

namespace korvale::tiles {

namespace {

// Seven bits a byte, lowest first, the top bit set while more follow: 300 gives 0xAC 0x02, and 0
// still gives one byte.
void AppendVarint(std::string& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

void AppendLittle(std::string& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

enum class Rounding { Down, Up, Nearest };

// Degrees as the header holds them, in units of 1e-7 degree.
std::uint32_t E7(double degrees, Rounding rounding)
{
    const double units = degrees * 1e7;
    const double rounded = rounding == Rounding::Down ? std::floor(units)
                           : rounding == Rounding::Up ? std::ceil(units)
                                                      : std::round(units);
    // Through the signed type first, so that western and southern values keep their two's
    // complement bits: -1 degree is stored as 4284967296. 180 degrees, 1.8e9 units, still fits.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
}

// PMTiles' codes.
constexpr int CompressionNone = 1;
constexpr int CompressionGzip = 2;
constexpr int TypePng = 2;
constexpr int TypeWebp = 4;

}  // namespace

std::string SerializeDirectory(const std::vector<PmEntry>& entries)
{
    std::string raw;
    raw.reserve(entries.size() * 6 + 8);
    AppendVarint(raw, entries.size());
    std::uint64_t lastId = 0;
    for (const PmEntry& e : entries) {
        // Ids must ascend, since a smaller one would wrap the unsigned difference: ids 5, 6, 9 are
        // stored as 5, 1, 3.
        AppendVarint(raw, e.TileId - lastId);
        lastId = e.TileId;
    }
    for (const PmEntry& e : entries) AppendVarint(raw, e.RunLength);
    for (const PmEntry& e : entries) AppendVarint(raw, e.Length);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries of lengths 100 and 50 at offsets 0 and 100 are stored as 1 and 0; the added 1
        // keeps a real offset 0 apart from the mark.
        const bool follows = i > 0 && entries[i].Offset == entries[i - 1].Offset + entries[i - 1].Length;
        AppendVarint(raw, follows ? 0 : entries[i].Offset + 1);
    }
    return Gzip(raw);
}

PmDirectories BuildDirectories(PmEntrySource& source)
{
    const std::uint64_t count = source.Count();
    std::vector<PmEntry> entries;
    PmEntry entry;
    if (count < 16384) {
        source.Restart();
        while (source.Next(entry)) entries.push_back(entry);
        PmDirectories only{SerializeDirectory(entries), {}, 0};
        if (only.Root.size() <= PmRootBudget) return only;
    }
    // 35,000,000 entries start with leaves of 10,000, fewer than 14,339,500 with leaves of 4096,
    // which a fifth more makes 4915.
    std::uint64_t leafSize = count / 3500 > 4096 ? count / 3500 : 4096;
    for (;;) {
        PmDirectories built;
        std::vector<PmEntry> root;
        const auto closeLeaf = [&] {
            const std::string leaf = SerializeDirectory(entries);
            // front() needs a leaf that is not empty, which both calls below ensure. The offset is
            // the size before the leaf is appended, and run length 0 marks a leaf.
            root.push_back({entries.front().TileId, built.Leaves.size(), static_cast<std::uint32_t>(leaf.size()), 0});
            built.Leaves += leaf;
            entries.clear();
        };
        entries.clear();
        source.Restart();
        while (source.Next(entry)) {
            entries.push_back(entry);
            if (entries.size() == leafSize) closeLeaf();
        }
        if (!entries.empty()) closeLeaf();
        built.Root = SerializeDirectory(root);
        built.LeafCount = root.size();
        if (built.Root.size() <= PmRootBudget) return built;
        leafSize += leafSize / 5;
    }
}

std::string SerializeHeader(const PmSections& s, const TileSetInfo& info, TileFormat format)
{
    std::string out("PMTiles\x03", 8);
    const std::uint64_t rootOffset = PmHeaderBytes;
    const std::uint64_t metadataOffset = rootOffset + s.RootLength;
    const std::uint64_t leavesOffset = metadataOffset + s.MetadataLength;
    const std::uint64_t tileDataOffset = leavesOffset + s.LeavesLength;
    // The magic's 8 bytes and 11 numbers of 8 make 96; six single bytes, four bounds, the centre
    // zoom and two centre coordinates bring that to the 127 on which rootOffset rests.
    for (const std::uint64_t v : {rootOffset, s.RootLength, metadataOffset, s.MetadataLength, leavesOffset,
                                  s.LeavesLength, tileDataOffset, s.TileDataLength, s.AddressedTiles, s.TileEntries,
                                  s.TileContents})
        AppendLittle(out, v, 8);
    out += '\x01';  // clustered: tile data in tile-id order, repeats pointing back
    out += static_cast<char>(CompressionGzip);
    out += static_cast<char>(CompressionNone);
    out += static_cast<char>(format == TileFormat::Webp ? TypeWebp : TypePng);
    out += static_cast<char>(info.MinZoom);
    out += static_cast<char>(info.MaxZoom);
    AppendLittle(out, E7(info.Bounds.West, Rounding::Down), 4);
    AppendLittle(out, E7(info.Bounds.South, Rounding::Down), 4);
    AppendLittle(out, E7(info.Bounds.East, Rounding::Up), 4);
    AppendLittle(out, E7(info.Bounds.North, Rounding::Up), 4);
    out += static_cast<char>(info.CenterZoom);
    AppendLittle(out, E7(info.CenterLongitude, Rounding::Nearest), 4);
    AppendLittle(out, E7(info.CenterLatitude, Rounding::Nearest), 4);
    return out;
}

}  // namespace korvale::tiles
