/*
 * Keeps a binary tree of bounding boxes over each block's rows and the vertex copies built for its
 * groups. A frame runs BeginFrame first, which drops whatever belongs to blocks that have left the
 * store, then Refresh for each block walked, and Evict last. A block is recognised by its serial
 * together with the address of its points, and m_bytes falls with each copy dropped.
 */
#include "block/scene/SceneCache.h"

#include <algorithm>
#include <utility>

#include "block/MeshScene.h"

namespace korvale::block {

namespace {

// The box of one row: the store's, or where a block has none, its points'.
RowBox RowBoxOf(const BlockView& block, const RowBox* rows, int r)
{
    if (rows) return detail::UnionOfRows(rows, r, r + 1);
    RowBox b = RowBox::Empty();
    for (int q = block.RowStart(r); q < block.RowStart(r + 1); ++q) b.Add({block.Points[q], block.Points[q]});
    return b;
}

// The steps of a group as log2.
int Log2(int step)
{
    int n = 0;
    while ((1 << n) < step) ++n;
    return n;
}

}  // namespace

void SceneCache::BeginFrame(const MeshStore& store)
{
    ++m_frame;
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    for (int tab = 0; tab < MaxMeshTabs; ++tab) {
        const Block& b = m_blocks[static_cast<std::size_t>(tab)];
        if (b.Serial == 0 && !b.Points) continue;
        const bool walked = tab <= last;
        if (!walked || b.Serial != store.Serials[tab] || b.Points != store.Points[tab].get()) Forget(tab);
    }
}

// Finds the tab's copies by the tab number that GroupKey puts at bit 40 and up. m_bytes must fall
// with each one, or Evict would later throw out more than it needs to.
void SceneCache::Forget(int tab)
{
    m_blocks[static_cast<std::size_t>(tab)] = Block{};
    std::erase_if(m_groups, [&](const auto& group) {
        if (group.first >> 40 != static_cast<std::uint64_t>(tab)) return false;
        m_bytes -= group.second.Chunk.Bytes();
        return true;
    });
}

const SceneCache::Block& SceneCache::Refresh(const MeshStore& store, int tab, const BlockView& view, int rows)
{
    Block& b = m_blocks[static_cast<std::size_t>(tab)];
    if (b.Serial == store.Serials[tab] && b.Points == view.Points && b.PointCount == view.PointCount && b.Rows == rows)
        return b;
    // When only more rows of the same block have arrived, its copies stay and just the boxes and
    // steps are rebuilt. Forget resets the entry in place, so b stays valid.
    if (b.Serial != store.Serials[tab] || b.Points != view.Points) Forget(tab);
    b.Serial = store.Serials[tab];
    b.Points = view.Points;
    b.PointCount = view.PointCount;
    b.Rows = rows;
    const RowBox* boxes = store.RowBoxes[tab].get();
    const int leaves = (rows + LeafRows - 1) / LeafRows;
    // Five leaves give Depth 3, with levels of 5, 3, 2 and 1 boxes; an odd last box goes up alone.
    b.Depth = 0;
    while ((1 << b.Depth) < leaves) ++b.Depth;
    b.Boxes.assign(static_cast<std::size_t>(b.Depth + 1), {});
    b.Sea.assign(static_cast<std::size_t>(b.Depth + 1), {});
    for (int i = 0; i < leaves; ++i) {
        RowBox stored = RowBox::Empty();
        for (int r = i * LeafRows; r < std::min(rows, (i + 1) * LeafRows); ++r) stored.Add(RowBoxOf(view, boxes, r));
        b.Boxes[0].push_back(detail::Drawn(stored, 0.0f));
        b.Sea[0].push_back(!stored.IsEmpty() && IsSeaHeight(stored.Min.y));
    }
    for (int j = 1; j <= b.Depth; ++j) {
        const auto& below = b.Boxes[static_cast<std::size_t>(j - 1)];
        const auto& seaBelow = b.Sea[static_cast<std::size_t>(j - 1)];
        for (std::size_t i = 0; 2 * i < below.size(); ++i) {
            RowBox box = below[2 * i];
            char sea = seaBelow[2 * i];
            if (2 * i + 1 < below.size()) {
                box.Add(below[2 * i + 1]);
                sea = static_cast<char>(sea || seaBelow[2 * i + 1]);
            }
            b.Boxes[static_cast<std::size_t>(j)].push_back(box);
            b.Sea[static_cast<std::size_t>(j)].push_back(sea);
        }
    }
    b.Steps = detail::StepsOf(view, store.Outlines[tab], boxes, rows);
    return b;
}

void SceneCache::Evict()
{
    if (m_bytes <= m_budget) return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> old;  // last frame, key
    // Copies used in this frame stay even over the budget, because the plan's draw calls point
    // into them. The others go oldest first.
    for (const auto& [key, entry] : m_groups)
        if (entry.LastFrame != m_frame) old.emplace_back(entry.LastFrame, key);
    std::sort(old.begin(), old.end());
    for (const auto& [frame, key] : old) {
        if (m_bytes <= m_budget) break;
        auto at = m_groups.find(key);
        m_bytes -= at->second.Chunk.Bytes();
        m_groups.erase(at);
    }
}

// The fields must not overlap: the column step has three bits for its log2 (steps up to 128), the
// row step four. Index 5, rowStep 4, columnStep 2 and a surface give the low bits 0x523.
std::uint64_t SceneCache::GroupKey(int tab, int level, int index, int rowStep, int columnStep, bool surface)
{
    return static_cast<std::uint64_t>(tab) << 40 | static_cast<std::uint64_t>(level) << 34 |
           static_cast<std::uint64_t>(index) << 8 | static_cast<std::uint64_t>(Log2(rowStep)) << 4 |
           static_cast<std::uint64_t>(Log2(columnStep)) << 1 | (surface ? 1u : 0u);
}

}  // namespace korvale::block
