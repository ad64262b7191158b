#include "block/scene/ScenePick.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "block/MeshScene.h"
#include "block/scene/SceneDetail.h"

namespace korvale::block {

namespace {

// Points [first, end) of a tab. A slot holds fewer than 2^24 points, so the
// names of a run are consecutive.
void TestPoints(const MeshPoint* points, int first, int end, int tab, float lift, korvale::plot::PickPass& pass)
{
    if (first >= end) return;
    const std::uint32_t firstName = SelectionName(tab, first);
    for (int j = first; j < end; ++j) {
        const MeshPoint& p = points[j];
        pass.TestPoint(p.x, DrawnY(p.y, lift), p.z, firstName + static_cast<std::uint32_t>(j - first));
    }
}

// Rows are looked at in groups first: a block misses with one box test after a
// pass over its row boxes, a group with one more, and only rows inside a group
// that may hit are tested one by one.
constexpr int RowsPerGroup = 32;
static_assert(MaxBlockPoints < (1 << 24), "names of a slot's points must not wrap");

}  // namespace

void PickBlock(const MeshStore& store, int tab, korvale::plot::PickPass& pass)
{
    const BlockView block = ViewOfSlot(store, tab);
    const int count = block.PointCount;
    if (count == 0) return;
    const MeshPoint* points = block.Points;
    const RowBox* rows = store.RowBoxes[tab].get();
    const float lift = LiftOf(store, tab);
    // Rows that are converted whole and boxed; points past them (a slot
    // without boxes) are tested one by one.
    const int boxedRows = rows ? detail::ConvertedRows(block) : 0;

    if (boxedRows > 0) {
        // Reused from pick to pick, so a pick allocates nothing once warm.
        thread_local std::vector<RowBox> groups;
        RowBox whole = RowBox::Empty();
        const int groupCount = (boxedRows + RowsPerGroup - 1) / RowsPerGroup;
        groups.resize(static_cast<std::size_t>(groupCount));
        for (int g = 0; g < groupCount; ++g) {
            groups[g] = detail::Drawn(
                detail::UnionOfRows(rows, g * RowsPerGroup, std::min(boxedRows, (g + 1) * RowsPerGroup)), lift);
            whole.Add(groups[g]);
        }
        if (pass.BoxMayHit(whole)) {
            for (int g = 0; g < groupCount; ++g) {
                if (!pass.BoxMayHit(groups[g])) continue;
                const int end = std::min(boxedRows, (g + 1) * RowsPerGroup);
                for (int r = g * RowsPerGroup; r < end; ++r) {
                    const RowBox row = detail::Drawn(detail::UnionOfRows(rows, r, r + 1), lift);
                    if (!pass.BoxMayHit(row)) continue;
                    TestPoints(points, block.RowStart(r), block.RowStart(r + 1), tab, lift, pass);
                }
            }
        }
    }
    TestPoints(points, boxedRows > 0 ? block.RowStart(boxedRows) : 0, count, tab, lift, pass);
}

void DrawMeshesForPick(const MeshStore& store, korvale::plot::PickPass& pass, const SceneFrame* frame)
{
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    bool placed = false;
    for (int i = 0; i <= last; ++i) {
        const Placement* place = frame ? &frame->Of(i) : nullptr;
        if (place && !place->Identity) {
            pass.SetModel(place->Model());
            placed = true;
        } else if (placed) {
            pass.SetModel(korvale::plot::IdentityMatrix());
            placed = false;
        }
        PickBlock(store, i, pass);
    }
    if (placed) pass.SetModel(korvale::plot::IdentityMatrix());
}

}  // namespace korvale::block
