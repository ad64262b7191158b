// The CPU pick against testing every point: the blocks, groups of rows and
// rows it passes over by their boxes never hold a hit, over blocks that are
// turned, raised, at sea, with cells left out, and converted part of the way.
#include "block/scene/ScenePick.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "block/MeshScene.h"
#include "sceneblocks/SceneBlocks.h"

namespace {

using namespace korvale;
using block::MeshStore;

void BuildScene(MeshStore& store)
{
    test::BlockSpec a;
    a.Rows = 70;
    a.OriginX = 2000.0;
    a.OriginZ = -8000.0;
    a.Angle = 0.015;
    a.Height = [](int i, int k) { return static_cast<float>(25.0 + 20.0 * std::sin(k * 0.07) * std::cos(i * 0.3)); };
    test::AddBlock(store, a);

    test::BlockSpec b = a;  // raised, and half of it converted
    b.Slot = 1;
    b.OriginX = 2660.0;
    b.OriginZ = -8040.0;
    b.Angle = -0.01;
    b.ConvertedRows = 41;
    test::AddBlock(store, b);
    store.SelectedTab = 1;

    test::BlockSpec c = a;  // a coast: sea to the west, cells left out
    c.Slot = 3;
    c.OriginX = 1500.0;
    c.OriginZ = -8200.0;
    c.Angle = 0.0;
    c.Height = [](int i, int k) { return k < 60 + i ? -999.9f : static_cast<float>(k - 60 - i); };
    c.LeftOut = [](int i, int k) { return (i * 7 + k * 3) % 11 == 0 || (i > 30 && i < 36); };
    test::AddBlock(store, c);
}

// Every converted point of every tab tested, no box looked at.
void PickEveryPoint(const MeshStore& store, plot::PickPass& pass)
{
    for (int tab = 0; tab <= store.LastTab; ++tab) {
        const block::BlockView view = block::ViewOfSlot(store, tab);
        const float lift = block::LiftOf(store, tab);
        for (int q = 0; q < view.PointCount; ++q) {
            const block::MeshPoint& p = view.Points[q];
            pass.TestPoint(p.x, block::DrawnY(p.y, lift), p.z, block::SelectionName(tab, q));
        }
    }
}

TEST(ScenePick, FindsWhatTestingEveryPointFinds)
{
    MeshStore store;
    BuildScene(store);
    // From above at an angle, and grazing the ground, where a box at the
    // wrong height lies under the pointer's ray.
    const plot::Mat4 eyes[] = {plot::LookAt(2900.0, 850.0, -6900.0, 2400.0, 0.0, -8150.0, 0.0, 1.0, 0.0),
                               plot::LookAt(3900.0, 70.0, -8300.0, 2400.0, 40.0, -8150.0, 0.0, 1.0, 0.0)};
    int hits = 0, picks = 0;
    for (const plot::Mat4& eye : eyes) {
        test::View v;
        v.Viewport = {0, 0, 800, 600};
        v.Projection = plot::Perspective(45.0, 800.0 / 600.0, 1.0, 2000000.0);
        v.ModelView = eye;
        const plot::Mat4 clip = plot::Multiply(v.Projection, v.ModelView);

        // Pointers over points of every block, and anywhere in the window.
        std::vector<std::array<double, 2>> pointers;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(0.0, 800.0), y(0.0, 600.0), jitter(-2.0, 2.0);
        for (int tab : {0, 1, 3}) {
            const block::BlockView view = block::ViewOfSlot(store, tab);
            for (int q = 0; q < view.PointCount; q += 997) {
                const block::MeshPoint& p = view.Points[q];
                const auto w = test::Project(v, p.x, block::DrawnY(p.y, block::LiftOf(store, tab)), p.z);
                pointers.push_back({w.X + jitter(random), w.Y + jitter(random)});
            }
        }
        for (int n = 0; n < 100; ++n) pointers.push_back({x(random), y(random)});

        for (const auto& [px, py] : pointers) {
            for (const double size : {1.0, 5.0, 40.0}) {
                const plot::Mat4 pick = plot::Multiply(plot::PickMatrix(px, py, size, size, v.Viewport), clip);
                plot::PickPass fast(pick), every(pick);
                fast.KeepAllHits();
                every.KeepAllHits();
                block::DrawMeshesForPick(store, fast);
                PickEveryPoint(store, every);
                ASSERT_EQ(fast.AllHits().size(), every.AllHits().size()) << px << ", " << py << " size " << size;
                for (std::size_t i = 0; i < every.AllHits().size(); ++i) {
                    ASSERT_EQ(fast.AllHits()[i].Name, every.AllHits()[i].Name) << i;
                    ASSERT_EQ(fast.AllHits()[i].Depth, every.AllHits()[i].Depth) << i;
                }
                hits += every.HasHit() ? 1 : 0;
                ++picks;
            }
        }
    }
    EXPECT_GT(4 * hits, picks) << "the pointers put over points find them";
}

}  // namespace
