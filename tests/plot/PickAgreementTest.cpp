// The CPU pick against OpenGL selection mode: for two overlapping blocks (one
// raised) and a few hundred pointer positions, the points the CPU pass finds
// under the pointer are exactly those that glRenderMode(GL_SELECT) reports
// with gluPickMatrix and the same matrices, apart from points a hair's breadth
// from the region's edge, where float and double may differ.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "block/scene/ScenePick.h"
#include "plotfixture/PickSceneFixture.h"
#include "selection/SelectionReference.h"
#include "support/TestSupport.h"

namespace {

using korvale::block::MeshStore;
using korvale::plot::Mat4;
using korvale::plot::PickPass;
using korvale::test::View;

constexpr double Region = 5.0;       // pixels, as the plot window picks
constexpr double EdgeBand = 0.01;    // pixels either side of the region's edge left out

struct SelectionRecord {
    std::uint32_t Name;
    std::uint32_t MinDepth;
};

// One pick in OpenGL selection mode, the reference.
std::vector<SelectionRecord> SelectWithGL(const MeshStore& store, const View& v, double px, double py)
{
    static std::vector<GLuint> buffer(1 << 16);
    const GLint count = korvale::test::SelectInGL(v, px, py, Region, buffer.data(), static_cast<GLsizei>(buffer.size()),
                                                  [&] { korvale::test::DrawMeshesForSelection(store); });
    EXPECT_GE(count, 0) << "selection buffer overflow";
    std::vector<SelectionRecord> records;
    std::size_t k = 0;
    for (GLint i = 0; i < count; ++i) {
        EXPECT_EQ(buffer[k], 2u) << "every record holds the point's name and 1";
        EXPECT_EQ(buffer[k + 4], 1u);
        records.push_back({buffer[k + 3], buffer[k + 1]});
        k += 3 + buffer[k];
    }
    return records;
}

Mat4 PickClip(const View& v, double px, double py)
{
    return korvale::plot::Multiply(korvale::plot::PickMatrix(px, py, Region, Region, v.Viewport),
                                   korvale::plot::Multiply(v.Projection, v.ModelView));
}

// Two sheets overlapping by a third, turned against each other as sheets of
// different zones are, over rolling ground; the second is the raised one.
void BuildScene(MeshStore& store)
{
    korvale::test::BlockSpec a;
    a.Slot = 0;
    a.Rows = 16;
    a.OriginX = 2000.0;
    a.OriginZ = -8000.0;
    a.Angle = 0.015;
    a.Height = [](int i, int k) { return static_cast<float>(25.0 + 20.0 * std::sin(k * 0.07) * std::cos(i * 0.3)); };
    korvale::test::AddBlock(store, a);
    korvale::test::BlockSpec b = a;
    b.Slot = 1;
    b.OriginX = 2660.0;
    b.OriginZ = -8040.0;
    b.Angle = -0.01;
    b.Height = [](int i, int k) { return static_cast<float>(10.0 + 8.0 * std::cos(k * 0.11 + i * 0.2)); };
    korvale::test::AddBlock(store, b);
    store.SelectedTab = 1;
}

TEST(PickAgreement, CpuPickFindsWhatSelectionModeFinds)
{
    KORVALE_REQUIRE_DISPLAY();
    korvale::test::OffscreenGL gl(800, 600);
    ASSERT_TRUE(gl.IsValid());
    MeshStore store;
    BuildScene(store);

    // Looking down from the south-east at about 35 degrees, about 1500 units away.
    View v;
    v.Viewport = {0, 0, 800, 600};
    v.Projection = korvale::plot::Perspective(45.0, 800.0 / 600.0, 1.0, 2000000.0);
    v.ModelView = korvale::plot::LookAt(2900.0, 850.0, -6900.0, 2700.0, 0.0, -8100.0, 0.0, 1.0, 0.0);

    // Every point's window position in double, for the edge band.
    struct Placed {
        std::uint32_t Name;
        double X, Y;
    };
    std::vector<Placed> placed;
    for (int tab = 0; tab <= store.LastTab; ++tab) {
        for (int j = 0; j < store.ConvertedCounts[tab]; ++j) {
            const auto& p = store.Points[tab][j];
            const auto w = korvale::test::Project(v, p.x, korvale::test::DrawnY(store, tab, p.y), p.z);
            placed.push_back({korvale::block::SelectionName(tab, j), w.X, w.Y});
        }
    }

    // Pointers over points of both blocks (both of them under some), and some
    // anywhere in the window, mostly over nothing.
    std::mt19937 random(2024);
    std::uniform_int_distribution<std::size_t> anyPoint(0, placed.size() - 1);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    std::vector<std::array<double, 2>> pointers;
    while (pointers.size() < 200) {
        const Placed& p = placed[anyPoint(random)];
        if (p.X < 0 || p.X > 800 || p.Y < 0 || p.Y > 600) continue;
        pointers.push_back({std::round(p.X + jitter(random)), std::round(p.Y + jitter(random))});
    }
    for (int n = 0; n < 40; ++n) pointers.push_back({std::floor(jitter(random) * 200 + 400) + 0.5, std::floor(jitter(random) * 150 + 300)});

    int compared = 0, excluded = 0, withHits = 0, bothBlocks = 0, bestIsGlNearest = 0;
    std::uint32_t maxDepthGap = 0;
    for (const auto& [px, py] : pointers) {
        std::set<std::uint32_t> edge;
        for (const Placed& p : placed) {
            const double dx = std::abs(p.X - px), dy = std::abs(p.Y - py);
            const double half = Region / 2;
            if (dx <= half + EdgeBand && dy <= half + EdgeBand && (dx >= half - EdgeBand || dy >= half - EdgeBand))
                edge.insert(p.Name);
        }

        PickPass pass(PickClip(v, px, py));
        pass.KeepAllHits();
        korvale::block::DrawMeshesForPick(store, pass);
        std::set<std::uint32_t> cpu;
        for (const auto& h : pass.AllHits()) cpu.insert(h.Name);

        // The skipping of blocks and rows loses nothing: every point tested.
        PickPass every(PickClip(v, px, py));
        for (int tab = 0; tab <= store.LastTab; ++tab) {
            for (int j = 0; j < store.ConvertedCounts[tab]; ++j) {
                const auto& p = store.Points[tab][j];
                every.TestPoint(p.x, korvale::test::DrawnY(store, tab, p.y), p.z,
                                korvale::block::SelectionName(tab, j));
            }
        }
        ASSERT_EQ(every.HitCount(), pass.HitCount()) << px << "," << py;
        if (pass.HasHit()) {
            ASSERT_EQ(every.Best().Name, pass.Best().Name);
        }

        const auto records = SelectWithGL(store, v, px, py);
        std::map<std::uint32_t, std::uint32_t> glDepth;
        for (const auto& r : records) glDepth[r.Name] = r.MinDepth;

        std::set<std::uint32_t> cpuCompared, glCompared;
        for (auto n : cpu) {
            if (!edge.count(n)) cpuCompared.insert(n);
        }
        for (const auto& entry : glDepth) {
            if (!edge.count(entry.first)) glCompared.insert(entry.first);
        }
        for (auto n : edge) excluded += cpu.count(n) || glDepth.count(n) ? 1 : 0;
        EXPECT_EQ(cpuCompared, glCompared) << "pointer " << px << "," << py;
        compared += static_cast<int>(cpuCompared.size());

        if (!pass.HasHit() || records.empty()) continue;
        ++withHits;
        bool tab0 = false, tab1 = false;
        for (auto n : cpu) (korvale::block::PointOfSelectionName(n).Tab == 0 ? tab0 : tab1) = true;
        bothBlocks += tab0 && tab1 ? 1 : 0;

        // The CPU's nearest is the nearest selection record, up to GL's float
        // depth (a few float steps near 1, scaled to 2^32).
        std::uint32_t glMin = records[0].MinDepth, glNearest = records[0].Name;
        for (const auto& r : records) {
            if (r.MinDepth < glMin) glMin = r.MinDepth, glNearest = r.Name;
        }
        const auto found = glDepth.find(pass.Best().Name);
        if (found == glDepth.end()) {
            EXPECT_TRUE(edge.count(pass.Best().Name)) << "best not in the selection records";
            continue;
        }
        maxDepthGap = std::max(maxDepthGap, found->second - glMin);
        EXPECT_LE(found->second - glMin, 4096u) << "pointer " << px << "," << py;
        bestIsGlNearest += pass.Best().Name == glNearest ? 1 : 0;
    }
    EXPECT_GE(withHits, 190);
    EXPECT_GE(bothBlocks, 20);
    EXPECT_GE(compared, 1000);
    std::printf("[agreement] %zu pointer positions, %d with hits (%d over both blocks), %d hits compared, "
                "%d edge points left out; best = GL nearest record in %d of %d, else at most %u / 2^32 deeper\n",
                pointers.size(), withHits, bothBlocks, compared, excluded, bestIsGlNearest, withHits,
                static_cast<unsigned>(maxDepthGap));
}

}  // namespace
