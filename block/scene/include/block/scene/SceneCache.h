// What frames of the scene keep from one to the next: per block the boxes of
// its groups of rows at their drawn heights (made again as rows arrive), and
// the copies of the groups that frames draw thinned, at sea or as a surface,
// dropped oldest first once they outgrow a budget. A block is known by its
// serial and its arrays, so nothing kept of a block is drawn for another
// that took its slot, even one whose arrays lie where the first one's did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "block/MeshStore.h"
#include "block/scene/SceneDetail.h"

namespace korvale::block {

/// Rows of the smallest group; a group of level j has LeafRows << j rows.
inline constexpr int LeafRows = 32;
/// The copies kept once a frame is drawn, at most (the latest frame's are
/// kept whatever their size).
inline constexpr std::size_t CacheBudgetBytes = std::size_t{64} << 20;

class SceneCache {
public:
    /// One block's groups: a binary tree over its leaves of LeafRows rows,
    /// level 0 the leaves, level Depth the whole block.
    struct Block {
        std::uint64_t Serial = 0;
        const MeshPoint* Points = nullptr;
        int PointCount = -1;
        int Rows = -1;
        int Depth = 0;                           // levels above the leaves
        std::vector<std::vector<RowBox>> Boxes;  // [level][index], drawn heights, not lifted
        std::vector<std::vector<char>> Sea;      // whether the group holds sea points
        detail::GridSteps Steps;
    };

    explicit SceneCache(std::size_t budgetBytes = CacheBudgetBytes) : m_budget(budgetBytes) {}

    /// Starts a frame of the store: what is kept of a block that is no
    /// longer in its slot (removed, replaced, or past LastTab) is dropped.
    void BeginFrame(const MeshStore& store);

    /// The groups of tab's block, whose converted part is `view` with `rows`
    /// whole rows (more than 0), made again when the rows or the block have
    /// changed since the last call.
    const Block& Refresh(const MeshStore& store, int tab, const BlockView& view, int rows);

    /// The copy of one group of tab's block under key, made by build(Chunk&)
    /// again when the block, its converted points, stamp (what else the copy
    /// depends on) or the number of its colours have changed; kept through
    /// this frame.
    template <typename Build>
    const detail::Chunk& Group(std::uint64_t key, int tab, const BlockView& view, int stamp, std::uint64_t colours,
                               Build&& build)
    {
        Entry& e = m_groups[key];
        const Block& b = m_blocks[static_cast<std::size_t>(tab)];
        if (e.Serial != b.Serial || e.Points != view.Points || e.PointCount != view.PointCount || e.Stamp != stamp ||
            e.Colours != colours) {
            m_bytes -= e.Chunk.Bytes();
            build(e.Chunk);
            m_bytes += e.Chunk.Bytes();
            e.Serial = b.Serial;
            e.Points = view.Points;
            e.PointCount = view.PointCount;
            e.Stamp = stamp;
            e.Colours = colours;
        }
        e.LastFrame = m_frame;
        return e.Chunk;
    }

    /// Ends a frame: copies not drawn in it go, oldest first, until the rest
    /// fit the budget.
    void Evict();

    /// Bytes the kept copies hold.
    std::size_t Bytes() const { return m_bytes; }
    /// Copies kept.
    std::size_t GroupCount() const { return m_groups.size(); }

    /// The key of a group: its tab, level and index, its row and column
    /// steps (powers of two) and whether it is a surface.
    static std::uint64_t GroupKey(int tab, int level, int index, int rowStep, int columnStep, bool surface);

private:
    struct Entry {
        detail::Chunk Chunk;
        std::uint64_t Serial = 0;
        const MeshPoint* Points = nullptr;
        int PointCount = 0;
        int Stamp = 0;
        std::uint64_t Colours = 0;
        std::uint64_t LastFrame = 0;
    };

    // Drops the block of tab and every copy of its groups.
    void Forget(int tab);

    std::array<Block, MaxMeshTabs> m_blocks;
    std::unordered_map<std::uint64_t, Entry> m_groups;
    std::size_t m_bytes = 0;
    std::uint64_t m_frame = 0;
    std::size_t m_budget;
};

}  // namespace korvale::block
