// A frame worked out without a GL context: far blocks thinned into a few
// draw calls, near ones drawn from the store's own arrays, lifts and the sea
// as the pick tests them, and the cache of thinned groups, which follows rows
// as they arrive, never draws a block from what it kept of another that had
// its slot, lets go of removed blocks and keeps to its budget.
#include "block/scene/BlockWalk.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "block/MeshScene.h"
#include "sceneblocks/SceneBlocks.h"

namespace {

using namespace korvale;
using block::DrawCall;
using block::FramePlan;
using block::MeshStore;
using block::SceneCache;
using block::SceneDrawStats;

constexpr int Blocks = 12;
constexpr int Rows = 100;

// Blocks of Rows x 200 points, 1 km apart in z, each at a height of its own.
void AddBlocks(MeshStore& store, float height = 40.0f)
{
    for (int n = 0; n < Blocks; ++n) {
        test::BlockSpec spec;
        spec.Slot = n;
        spec.Rows = Rows;
        spec.OriginZ = -n * 600.0;
        spec.Height = [height, n](int, int) { return height + n; };
        test::AddBlock(store, spec);
    }
}

plot::FrameView ViewFrom(double eyeY, double eyeZ)
{
    plot::FrameView view;
    view.Viewport = {0, 0, 800, 600};
    view.Projection = plot::Perspective(45.0, 800.0 / 600.0, 1.0, 2000000.0);
    view.ModelView = plot::LookAt(500.0, eyeY, eyeZ, 500.0, 0.0, -3300.0, 0.0, 1.0, 0.0);
    return view;
}

// High above the blocks: every one in view, each point a fraction of a pixel
// from its neighbours.
plot::FrameView FarView() { return ViewFrom(60000.0, -3200.0); }
// Straight down onto the middle of block 0 from 400 units: of the others none
// in view.
plot::FrameView NearView()
{
    plot::FrameView view = ViewFrom(0.0, 0.0);
    view.ModelView = plot::LookAt(500.0, 400.0, -250.0, 500.0, 0.0, -250.0, 0.0, 0.0, -1.0);
    return view;
}

struct Frame {
    FramePlan Plan;
    SceneDrawStats Stats;
    void Of(const MeshStore& store, SceneCache& cache, const plot::FrameView& view, bool full = false)
    {
        block::PlanFrame(store, view, full, cache, Plan, Stats);
    }
    // Every vertex the frame's calls draw, in order.
    std::vector<block::MeshPoint> Vertices() const
    {
        std::vector<block::MeshPoint> out;
        for (const DrawCall& call : Plan.Calls())
            for (int v = call.First; v < call.First + call.Count; ++v) out.push_back(call.Points[v]);
        return out;
    }
};

std::int64_t ConvertedPoints(const MeshStore& store)
{
    std::int64_t n = 0;
    for (int tab = 0; tab <= store.LastTab; ++tab) n += store.ConvertedCounts[tab];
    return n;
}

TEST(BlockWalk, AFarSceneIsAFewCallsOfThinnedPoints)
{
    MeshStore store;
    AddBlocks(store);
    SceneCache cache;
    Frame frame;
    frame.Of(store, cache, FarView());
    EXPECT_EQ(frame.Stats.BlocksDrawn, Blocks);
    EXPECT_EQ(frame.Stats.BlocksSkipped, 0);
    EXPECT_LT(frame.Stats.Points * 16, ConvertedPoints(store)) << "far points are thinned";
    EXPECT_GT(frame.Stats.Points, 0);
    // The small copies of every block go as one batch.
    ASSERT_EQ(frame.Plan.Calls().size(), 1u);
    EXPECT_EQ(frame.Plan.Calls()[0].Count, frame.Stats.Points);
    EXPECT_EQ(frame.Plan.Calls()[0].Lift, 0.0f);
}

TEST(BlockWalk, ANearBlockIsDrawnStraightFromTheStoreInOneCall)
{
    MeshStore store;
    AddBlocks(store);
    store.SelectedTab = 0;
    SceneCache cache;
    Frame frame;
    frame.Of(store, cache, NearView(), true);
    ASSERT_FALSE(frame.Plan.Calls().empty());
    std::int64_t drawn = 0;
    std::vector<bool> seen(Blocks, false);
    for (const DrawCall& call : frame.Plan.Calls()) {
        int tab = -1;
        for (int n = 0; n < Blocks; ++n)
            if (call.Points == store.Points[n].get()) tab = n;
        ASSERT_GE(tab, 0) << "a copy where the store's own points would do";
        EXPECT_FALSE(seen[tab]) << "block " << tab << " in two calls";
        seen[tab] = true;
        EXPECT_EQ(call.Colors, store.Colors[tab].get());
        EXPECT_EQ(call.Lift, tab == 0 ? block::SelectedLift : 0.0f) << tab;
        drawn += call.Count;
    }
    EXPECT_TRUE(seen[0]);
    EXPECT_EQ(drawn, frame.Stats.Points);
    EXPECT_LT(drawn, store.PointCounts[0]) << "rows out of view are skipped";
    EXPECT_EQ(frame.Stats.BlocksDrawn, 1);
    EXPECT_EQ(frame.Stats.BlocksSkipped, Blocks - 1);
}

TEST(BlockWalk, BatchedCopiesCarryTheLiftAndTheSeaLiesAtSeaLevel)
{
    MeshStore store;
    test::BlockSpec land, sea;
    land.Rows = sea.Rows = Rows;
    land.Height = [](int, int k) { return 10.0f + 0.25f * k; };
    sea.Slot = 1;
    sea.OriginZ = -600.0;
    sea.Height = [](int, int) { return -999.9f; };
    test::AddBlock(store, land);
    test::AddBlock(store, sea);
    store.SelectedTab = 0;
    SceneCache cache;
    Frame frame;
    frame.Of(store, cache, FarView());
    ASSERT_EQ(frame.Plan.Calls().size(), 1u);
    const auto vertices = frame.Vertices();
    ASSERT_FALSE(vertices.empty());
    for (const block::MeshPoint& v : vertices) {
        if (v.z > -550.0f) {
            // Land, raised as the pick raises it: y + 30 rounded to float.
            const float stored = 10.0f + 0.25f * std::round((v.x - 0.0f) / 5.0f);
            ASSERT_EQ(v.y, block::DrawnY(stored, block::SelectedLift)) << v.x;
        } else {
            ASSERT_EQ(v.y, 0.0f) << "the sea at sea level";
        }
    }
}

TEST(BlockWalk, RowsThatArriveAreDrawnInTheNextFrame)
{
    MeshStore store;
    test::BlockSpec spec;
    spec.Rows = Rows;
    spec.ConvertedRows = Rows / 2;
    test::AddBlock(store, spec);
    SceneCache cache;
    Frame half;
    half.Of(store, cache, FarView());
    // The other half, as the loader converts it.
    MeshStore whole;
    spec.ConvertedRows = -1;
    test::AddBlock(whole, spec);
    for (int r = Rows / 2; r < Rows; ++r) {
        const int first = whole.RowStarts[0].empty() ? r * 200 : whole.RowStarts[0][r];
        std::vector<double> northing, easting;
        std::vector<float> y;
        for (int q = first; q < first + 200; ++q) {
            northing.push_back(-static_cast<double>(whole.Points[0][q].z) / 100.0);
            easting.push_back(static_cast<double>(whole.Points[0][q].x) / 100.0);
            y.push_back(whole.Points[0][q].y);
        }
        block::AddRow(store, 0, r, northing.data(), easting.data(), y.data());
    }
    Frame all;
    all.Of(store, cache, FarView());
    SceneCache fresh;
    Frame reference;
    reference.Of(store, fresh, FarView());
    EXPECT_GT(all.Stats.Points, half.Stats.Points);
    EXPECT_EQ(all.Stats.Points, reference.Stats.Points);
    const auto a = all.Vertices(), b = reference.Vertices();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].z == b[i].z) << i;
}

// A cache that knew a block by where its arrays lay drew a block added in
// the slot of a removed one of the same size, whose arrays the allocator
// put where the old ones were, from the old block's copies.
TEST(BlockWalk, ABlockInTheSlotOfARemovedOneIsNotDrawnFromItsCopies)
{
    MeshStore store;
    AddBlocks(store, 40.0f);
    SceneCache cache;
    Frame before;
    before.Of(store, cache, FarView());
    for (int n = 0; n < Blocks; ++n) block::RemoveBlock(store, n);
    AddBlocks(store, 90.0f);
    Frame after;
    after.Of(store, cache, FarView());
    const auto vertices = after.Vertices();
    ASSERT_EQ(vertices.size(), before.Vertices().size());
    for (const block::MeshPoint& v : vertices) ASSERT_GE(v.y, 90.0f) << "drawn from the removed block";
}

TEST(BlockWalk, TheCacheLetsGoOfRemovedBlocksAndKeepsToItsBudget)
{
    MeshStore store;
    AddBlocks(store);
    SceneCache cache;
    Frame frame;
    frame.Of(store, cache, FarView());
    const std::size_t all = cache.Bytes();
    ASSERT_GT(all, 0u);

    // The last block goes: LastTab falls and its copies with it.
    block::RemoveBlock(store, Blocks - 1);
    frame.Of(store, cache, FarView());
    EXPECT_LT(cache.Bytes(), all);
    SceneCache fresh;
    frame.Of(store, fresh, FarView());
    EXPECT_EQ(cache.Bytes(), fresh.Bytes());
    EXPECT_EQ(cache.GroupCount(), fresh.GroupCount());

    for (int n = 0; n < Blocks - 1; ++n) block::RemoveBlock(store, n);
    frame.Of(store, cache, FarView());
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.GroupCount(), 0u);

    // Over budget, what the latest frame did not draw goes; its own stay.
    AddBlocks(store);
    SceneCache small(1);
    frame.Of(store, small, FarView());
    EXPECT_GT(small.Bytes(), 0u) << "the frame's own copies are kept";
    plot::FrameView away = FarView();
    away.ModelView = plot::LookAt(500.0, 60000.0, -3200.0, 500.0, 120000.0, -3200.0, 0.0, 0.0, 1.0);
    frame.Of(store, small, away);
    EXPECT_EQ(frame.Stats.BlocksDrawn, 0);
    EXPECT_EQ(small.Bytes(), 0u);
    SceneCache large;
    frame.Of(store, large, FarView());
    frame.Of(store, large, away);
    EXPECT_GT(large.Bytes(), 0u) << "within the budget copies stay for the next frames";
}

}  // namespace
