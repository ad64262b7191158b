// The store's own rules: a block added whole, its rows converted from the
// south into the places its layout gives them, and a block removed with its
// memory, the slot freed and the scene's bounds and center those of the
// blocks left.
#include "block/MeshStore.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "block/LoadParts.h"
#include "block/MeshScene.h"

namespace korvale::block {
namespace {

// A block of two rows of 200 on corners that tell the slot apart, its first
// row converted.
void AddSheet(MeshStore& store, int slot, double shift)
{
    ClaimSlot(store, slot, "sheet" + std::to_string(slot) + ".mem");
    const PlaneCorners corners{-100.0 - shift, 50.0 + shift, -90.0 - shift, 60.0 + shift};
    AddBlock(store, slot, BlockOnCorners(2, 200, corners));
    std::vector<double> northing(200), easting(200);
    std::vector<float> y(200, static_cast<float>(slot * 25));
    for (int k = 0; k < 200; ++k) {
        northing[static_cast<std::size_t>(k)] = (-100.5 - shift) / 100.0;
        easting[static_cast<std::size_t>(k)] = (50.0 + shift + k * 0.05) / 100.0;
    }
    AddRow(store, slot, 0, northing.data(), easting.data(), y.data());
}

bool SameBox(const std::optional<RowBox>& a, const std::optional<RowBox>& b)
{
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->Min.x == b->Min.x && a->Min.y == b->Min.y && a->Min.z == b->Min.z && a->Max.x == b->Max.x &&
           a->Max.y == b->Max.y && a->Max.z == b->Max.z;
}

void ExpectFree(const MeshStore& store, int slot)
{
    SCOPED_TRACE(slot);
    EXPECT_FALSE(store.InUse[slot]);
    EXPECT_EQ(store.Serials[slot], 0u);
    EXPECT_EQ(store.Points[slot], nullptr);
    EXPECT_EQ(store.Colors[slot], nullptr);
    EXPECT_EQ(store.RowBoxes[slot], nullptr);
    EXPECT_EQ(store.RowStarts[slot].capacity(), 0u);
    EXPECT_EQ(store.PointColumns[slot].capacity(), 0u);
    EXPECT_EQ(store.PointCounts[slot], 0);
    EXPECT_EQ(store.ConvertedCounts[slot], 0);
    EXPECT_EQ(store.GridRows[slot], 0);
    EXPECT_TRUE(store.FileNames[slot].empty());
    for (const MeshPoint& corner : store.Outlines[slot]) EXPECT_TRUE(corner.x == 0.0f && corner.z == 0.0f);
    EXPECT_EQ(ViewOfSlot(store, slot).PointCount, 0);
}

TEST(MeshStore, RemovingBlocksLeavesTheSceneOfTheBlocksLeft)
{
    // Each step removes or adds one block; after it, the store must look as
    // one holding only the blocks left, added in the same order, looks.
    struct Step {
        bool Add;
        int Slot;
        int LastTab;
        int CenterOf;  // the slot whose block the center is; -1 for (0, 0)
    };
    const Step steps[] = {
        {true, 0, 0, 0},   {true, 1, 1, 1},   {true, 2, 2, 2},
        {false, 2, 1, 1},  // the newest goes: the one before it is the center again
        {true, 2, 2, 2},   // a block where one was
        {false, 0, 2, 2},  // an older one goes: the center stays
        {false, 2, 1, 1},  {true, 0, 1, 0}, {false, 0, 1, 1}, {false, 1, -1, -1},
    };
    MeshStore store;
    std::vector<int> order;  // slots holding a block, oldest first
    int shift = 0;
    std::vector<int> shifts(MaxMeshTabs, 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.Add ? "add " : "remove ") + std::to_string(step.Slot));
        if (step.Add) {
            shifts[static_cast<std::size_t>(step.Slot)] = shift += 30;
            AddSheet(store, step.Slot, shift);
            order.push_back(step.Slot);
        } else {
            RemoveBlock(store, step.Slot);
            std::erase(order, step.Slot);
            ExpectFree(store, step.Slot);
        }
        EXPECT_EQ(store.LastTab, step.LastTab);
        MeshStore alone;
        for (const int slot : order) AddSheet(alone, slot, shifts[static_cast<std::size_t>(slot)]);
        EXPECT_EQ(store.SceneCenterX, alone.SceneCenterX);
        EXPECT_EQ(store.SceneCenterZ, alone.SceneCenterZ);
        if (step.CenterOf >= 0) {
            const auto& outline = store.Outlines[step.CenterOf];
            EXPECT_DOUBLE_EQ(store.SceneCenterX, (outline[0].x + outline[2].x) * 0.5);
        } else {
            EXPECT_EQ(store.SceneCenterX, 0.0);
            EXPECT_EQ(store.SceneCenterZ, 0.0);
        }
        EXPECT_TRUE(SameBox(DrawnBounds(store), DrawnBounds(alone)));
    }
}

TEST(MeshStore, ASlotClaimedAndNeverGivenItsBlockIsFreedToo)
{
    MeshStore store;
    AddSheet(store, 0, 0);
    AddSheet(store, 1, 40);
    const double centerX = store.SceneCenterX;
    // A load that fails before its header: slot 2 named, never filled.
    ClaimSlot(store, 2, "broken.mem");
    EXPECT_EQ(store.LastTab, 2);
    EXPECT_EQ(store.FileNames[2], "broken.mem");
    EXPECT_EQ(ViewOfSlot(store, 2).PointCount, 0);
    RemoveBlock(store, 2);
    ExpectFree(store, 2);
    EXPECT_EQ(store.LastTab, 1);
    EXPECT_EQ(store.SceneCenterX, centerX);

    // One in the middle: LastTab stays with the last slot in use.
    ClaimSlot(store, 3, "late.mem");
    RemoveBlock(store, 1);
    EXPECT_EQ(store.LastTab, 3);
    RemoveBlock(store, 3);
    EXPECT_EQ(store.LastTab, 0);
}

TEST(MeshStore, ClaimingASlotThatHoldsABlockRemovesIt)
{
    MeshStore store;
    AddSheet(store, 0, 0);
    AddSheet(store, 1, 40);
    const double olderX = store.Centers[0].X;
    store.SelectedTab = 1;
    ClaimSlot(store, 1, "next.mem");
    EXPECT_EQ(store.FileNames[1], "next.mem");
    EXPECT_TRUE(store.InUse[1]);
    EXPECT_EQ(store.Points[1], nullptr);
    EXPECT_EQ(store.PointCounts[1], 0);
    EXPECT_EQ(store.SceneCenterX, olderX);
    EXPECT_EQ(store.SelectedTab, -1) << "the chosen block went";
}

TEST(MeshStore, EveryBlockAddedHasASerialOfItsOwn)
{
    MeshStore store, other;
    std::vector<std::uint64_t> seen;
    for (int round = 0; round < 3; ++round) {
        AddSheet(store, 4, 0);
        AddSheet(other, 4, 0);  // another store's blocks are told apart as well
        seen.push_back(store.Serials[4]);
        seen.push_back(other.Serials[4]);
        RemoveBlock(store, 4);
        EXPECT_EQ(store.Serials[4], 0u);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NE(seen[i], 0u);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    }
}

TEST(MeshStore, RowsGoWhereTheLayoutPutsThemAndCountOnlyWhenWhole)
{
    // Four rows of 5 columns: row 1 without a point, row 2 with columns 1
    // and 3 only.
    NewBlock layout;
    layout.Rows = 4;
    layout.Columns = 5;
    layout.RowStarts = {0, 5, 5, 7, 12};
    layout.PointColumns = {0, 1, 2, 3, 4, 1, 3, 0, 1, 2, 3, 4};
    MeshStore store;
    ClaimSlot(store, 0, "tile.xml");
    AddBlock(store, 0, layout);
    EXPECT_EQ(store.PointCounts[0], 12);
    EXPECT_EQ(store.ConvertedCounts[0], 0);
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(store.RowBoxes[0][r].IsEmpty()) << r;

    struct Row {
        int Row;
        int Points;
        int ConvertedAfter;
    };
    const Row rows[] = {{0, 5, 5}, {1, 0, 5}, {2, 2, 7}, {3, 5, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Row);
        std::vector<double> northing, easting;
        std::vector<float> y;
        for (int k = 0; k < row.Points; ++k) {
            northing.push_back(35.0 + row.Row * 0.001);
            easting.push_back(-12.0 + k * 0.002);
            y.push_back(static_cast<float>(15 + 5 * k));  // bands 0, 1, 1, 1, 1
        }
        const int first = store.ConvertedCounts[0];
        AddRow(store, 0, row.Row, northing.data(), easting.data(), y.data());
        EXPECT_EQ(store.ConvertedCounts[0], row.ConvertedAfter);
        const RowBox& box = store.RowBoxes[0][row.Row];
        EXPECT_EQ(box.IsEmpty(), row.Points == 0);
        for (int k = 0; k < row.Points; ++k) {
            const MeshPoint& p = store.Points[0][first + k];
            EXPECT_EQ(p.x, static_cast<float>(easting[static_cast<std::size_t>(k)] * 100.0));
            EXPECT_EQ(p.z, static_cast<float>(-northing[static_cast<std::size_t>(k)] * 100.0));
            EXPECT_EQ(p.y, y[static_cast<std::size_t>(k)]);
            const Rgb rgb = ColorOfHeight(p.y);
            const std::uint8_t* c = &store.Colors[0][3 * (first + k)];
            EXPECT_EQ((Rgb{c[0], c[1], c[2]}), rgb);
            EXPECT_TRUE(box.Min.x <= p.x && p.x <= box.Max.x && box.Min.y <= p.y && p.y <= box.Max.y);
        }
        const BlockView view = ViewOfSlot(store, 0);
        EXPECT_EQ(view.PointCount, row.ConvertedAfter);
        if (row.Points > 0) {
            EXPECT_EQ(view.RowOf(view.PointCount - 1), row.Row);
        }
    }
    EXPECT_EQ(ViewOfSlot(store, 0).ColumnOf(6, 2), 3);
}

}  // namespace
}  // namespace korvale::block
