// A PMTiles v3 archive. Tiles go to the scratch file as they come; Finish
// sorts them by tile id, finds the tiles whose bytes repeat, lays out the
// archive and copies the bytes of each distinct tile once, in tile-id order.
//
// Repeats: tiles are grouped by length and a 32-bit hash of their bytes,
// and within a group compared byte for byte, so a hash collision never
// merges two different tiles. Every tile with the bytes of an earlier one
// (in tile-id order) points at that one's bytes; consecutive tile ids with
// the same bytes become one entry with a run length, as the reference
// writers do. Memory: 24 bytes per tile while tiles come, 32 at the peak
// of Finish (with the tiles' offsets in the archive), plus one leaf's
// entries and the serialized directories (a few bytes per entry).
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "Gzip.h"
#include "PmTilesLayout.h"
#include "Sinks.h"
#include "SpillingSink.h"
#include "base/OutputFile.h"

namespace korvale::tiles {

namespace {

// After FindRepeats, SpilledTile::Hash holds the index (in tile-id order)
// of the first tile with the same bytes: its own index when it is the first.
void FindRepeats(std::vector<SpilledTile>& tiles, TileSpill& spill)
{
    std::vector<std::uint32_t> order(tiles.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const SpilledTile& ta = tiles[a];
        const SpilledTile& tb = tiles[b];
        if (ta.Length != tb.Length) return ta.Length < tb.Length;
        if (ta.Hash != tb.Hash) return ta.Hash < tb.Hash;
        return a < b;
    });
    std::vector<std::uint32_t> firsts;      // of the distinct contents in the group
    std::vector<std::string> firstBytes;
    std::string bytes;
    for (std::size_t begin = 0; begin < order.size();) {
        const SpilledTile& head = tiles[order[begin]];
        std::size_t end = begin + 1;
        while (end < order.size() && tiles[order[end]].Length == head.Length && tiles[order[end]].Hash == head.Hash)
            ++end;
        if (end - begin == 1) {
            tiles[order[begin]].Hash = order[begin];
        } else {
            firsts.clear();
            firstBytes.clear();
            std::vector<std::uint32_t> firstOf(end - begin);
            for (std::size_t k = begin; k < end; ++k) {
                spill.Read(tiles[order[k]], bytes);
                std::size_t j = 0;
                while (j < firsts.size() && firstBytes[j] != bytes) ++j;
                if (j == firsts.size()) {
                    firsts.push_back(order[k]);
                    firstBytes.push_back(bytes);
                }
                firstOf[k - begin] = firsts[j];
            }
            for (std::size_t k = begin; k < end; ++k) tiles[order[k]].Hash = firstOf[k - begin];
        }
        begin = end;
    }
}

// The entries of the archive from the sorted tiles and their offsets in the
// tile data: a tile continues the entry before when its id follows the
// entry's run and it has the same bytes.
class TileEntries final : public PmEntrySource {
public:
    TileEntries(const std::vector<SpilledTile>& tiles, const std::vector<std::uint64_t>& offsets)
        : m_tiles(tiles), m_offsets(offsets)
    {
        PmEntry entry;
        while (Next(entry)) ++m_count;
        Restart();
    }
    std::uint64_t Count() const override { return m_count; }
    void Restart() override { m_next = 0; }
    bool Next(PmEntry& entry) override
    {
        if (m_next >= m_tiles.size()) return false;
        const SpilledTile& first = m_tiles[m_next];
        entry = {first.Id, m_offsets[m_next], first.Length, 1};
        for (++m_next; m_next < m_tiles.size(); ++m_next) {
            const SpilledTile& t = m_tiles[m_next];
            if (t.Id != entry.TileId + entry.RunLength || m_offsets[m_next] != entry.Offset ||
                entry.RunLength == 0xFFFFFFFFu)
                break;
            ++entry.RunLength;
        }
        return true;
    }

private:
    const std::vector<SpilledTile>& m_tiles;
    const std::vector<std::uint64_t>& m_offsets;
    std::size_t m_next = 0;
    std::uint64_t m_count = 0;
};

class PmTilesSink final : public SpillingSink {
public:
    PmTilesSink(const std::filesystem::path& path, TileFormat format, const TileSetInfo& info)
        : SpillingSink(path, format, info), m_output(path)
    {
    }

private:
    void Write(std::vector<SpilledTile>& tiles) override
    {
        FindRepeats(tiles, Spill());

        PmSections sections;
        std::vector<std::uint64_t> offsets(tiles.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i].Hash == i) {
                offsets[i] = sections.TileDataLength;
                sections.TileDataLength += tiles[i].Length;
                ++sections.TileContents;
            } else {
                offsets[i] = offsets[tiles[i].Hash];
            }
        }
        TileEntries entries(tiles, offsets);
        const PmDirectories directories = BuildDirectories(entries);
        const std::string metadata = Gzip(TileSetJson(Info(), Format()));
        sections.RootLength = directories.Root.size();
        sections.MetadataLength = metadata.size();
        sections.LeavesLength = directories.Leaves.size();
        sections.AddressedTiles = tiles.size();
        sections.TileEntries = entries.Count();

        m_output.Write(SerializeHeader(sections, Info(), Format()));
        m_output.Write(directories.Root);
        m_output.Write(metadata);
        m_output.Write(directories.Leaves);
        std::string pending;
        std::string bytes;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i].Hash != i) continue;
            Spill().Read(tiles[i], bytes);
            pending += bytes;
            if (pending.size() >= (std::size_t{4} << 20)) {
                m_output.Write(pending);
                pending.clear();
            }
        }
        m_output.Write(pending);
        m_output.Commit();
    }

    base::AtomicFile m_output;
};

}  // namespace

std::unique_ptr<TileSink> OpenPmTiles(const std::filesystem::path& path, TileFormat format, const TileSetInfo& info)
{
    return std::make_unique<PmTilesSink>(path, format, info);
}

}  // namespace korvale::tiles
