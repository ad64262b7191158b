// The parts of a PMTiles v3 archive that say where tiles are: the 127-byte
// header and the directories (a root, and leaves when the root alone would
// pass the size that readers fetch in one request).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiles/ImageCodec.h"
#include "tiles/TileSetInfo.h"

namespace korvale::tiles {

inline constexpr std::size_t PmHeaderBytes = 127;
/// Header and root directory lie within the first 16,384 bytes, as readers
/// fetch them in one request of that size; "under" it, the format says.
inline constexpr std::size_t PmRootBudget = 16383 - PmHeaderBytes;

/// A directory entry: RunLength tiles from TileId on, all of the bytes at
/// Offset (in the tile data), or for RunLength 0 a leaf directory at Offset
/// in the leaf section whose first tile is TileId.
struct PmEntry {
    std::uint64_t TileId = 0;
    std::uint64_t Offset = 0;
    std::uint32_t Length = 0;
    std::uint32_t RunLength = 0;
};

/// Gives the entries of the archive in tile-id order, as often as asked.
class PmEntrySource {
public:
    virtual ~PmEntrySource() = default;
    virtual std::uint64_t Count() const = 0;
    virtual void Restart() = 0;
    /// The next entry into entry; false at the end.
    virtual bool Next(PmEntry& entry) = 0;
};

/// A directory's bytes: the entry count, then the delta-coded tile ids, the
/// run lengths, the lengths and the offsets (0 for "right after the one
/// before", else offset + 1), each a varint, all gzipped.
std::string SerializeDirectory(const std::vector<PmEntry>& entries);

struct PmDirectories {
    std::string Root;
    std::string Leaves;  // empty when the root holds every entry
    std::uint64_t LeafCount = 0;
};

/// The root alone when it fits PmRootBudget, else leaves of equal entry
/// counts (the last one shorter) and a root of one entry per leaf, leaves
/// grown by a fifth each time until the root fits. Only one leaf's entries
/// are in memory at a time.
PmDirectories BuildDirectories(PmEntrySource& entries);

struct PmSections {
    std::uint64_t RootLength = 0;
    std::uint64_t MetadataLength = 0;
    std::uint64_t LeavesLength = 0;
    std::uint64_t TileDataLength = 0;
    std::uint64_t AddressedTiles = 0;
    std::uint64_t TileEntries = 0;
    std::uint64_t TileContents = 0;
};

/// The header of an archive laid out header, root, metadata, leaves, tile
/// data; clustered, gzipped directories and metadata, tiles uncompressed.
/// Bounds are rounded outwards to 1e-7 degrees, the centre to the nearest.
std::string SerializeHeader(const PmSections& sections, const TileSetInfo& info, TileFormat format);

}  // namespace korvale::tiles
