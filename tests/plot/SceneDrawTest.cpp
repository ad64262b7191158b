// What the scene renderer hands to OpenGL at full detail, read back in
// feedback mode: every converted point at its projected position in its band
// colour, the sea at sea level, the selected block raised (by a translation,
// the same vertices as y + 30 rounded to float that the pick tests), the
// outlines in cyan at y 0, a block without points outlined, a slot empty until
// its count is set; and the CPU pick pass walking exactly the drawn points.
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "block/gl/MeshSceneGL.h"
#include "block/scene/ScenePick.h"
#include "plotfixture/PickSceneFixture.h"
#include "selection/SelectionReference.h"
#include "support/TestSupport.h"

namespace {

using korvale::block::MeshStore;
using korvale::test::View;

struct FedVertex {
    double X, Y, Z;
    double R, G, B;
};
struct FedPrimitive {
    bool Line;
    FedVertex V[2];
};

// Runs draw in feedback mode with the view's matrices and returns the points
// and lines it produced, in order.
template <typename Draw>
std::vector<FedPrimitive> Feedback(const View& v, Draw draw)
{
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(v.Projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(v.ModelView.data());
    draw();
    const GLint size = glRenderMode(GL_RENDER);
    EXPECT_GE(size, 0) << "feedback buffer overflow";
    std::vector<FedPrimitive> out;
    auto vertex = [&](GLint at) {
        return FedVertex{buffer[at], buffer[at + 1], buffer[at + 2], buffer[at + 3], buffer[at + 4],
                         buffer[at + 5]};
    };
    for (GLint at = 0; at < size;) {
        const auto token = static_cast<GLint>(buffer[at]);
        if (token == GL_POINT_TOKEN) {
            out.push_back({false, {vertex(at + 1), {}}});
            at += 1 + 7;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            out.push_back({true, {vertex(at + 1), vertex(at + 8)}});
            at += 1 + 14;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return out;
}

View SceneView()
{
    View v;
    v.Viewport = {0, 0, 800, 600};
    v.Projection = korvale::plot::Perspective(45.0, 800.0 / 600.0, 1.0, 2000000.0);
    v.ModelView = korvale::plot::LookAt(2500.0, 1500.0, -5600.0, 2500.0, 0.0, -8000.0, 0.0, 1.0, 0.0);
    return v;
}

korvale::plot::FrameView FrameOf(const View& v)
{
    korvale::plot::FrameView frame;
    frame.Projection = v.Projection;
    frame.ModelView = v.ModelView;
    frame.Viewport = v.Viewport;
    return frame;
}

// Tab 0: 3 rows of which 2 converted; tab 1: a block whose points are not
// there yet (count 0), outlined all the same; tab 2: one row across the band
// edges and the sea, selected.
void BuildScene(MeshStore& store)
{
    korvale::test::BlockSpec a;
    a.Slot = 0;
    a.Rows = 3;
    a.ConvertedRows = 2;
    a.OriginX = 2000.0;
    a.OriginZ = -8000.0;
    a.Angle = 0.01;
    a.Height = [](int i, int k) { return static_cast<float>(k * 2.5 + i); };  // bands 0 .. 24
    korvale::test::AddBlock(store, a);

    store.Outlines[1] = {{{2000, 0, -7900}, {2000, 0, -7950}, {2100, 0, -7950}, {2100, 0, -7900}}};
    store.LastTab = 1;

    korvale::test::BlockSpec c;
    c.Slot = 2;
    c.Rows = 1;
    c.OriginX = 2200.0;
    c.OriginZ = -8100.0;
    c.Height = [](int, int k) {
        const float edges[] = {19.99f, 20.0f, 399.5f, 400.0f, -5.0f, -19.9f, -20.0f, -99.99f};
        return k < 8 ? edges[k] : static_cast<float>(k);
    };
    korvale::test::AddBlock(store, c);
    store.SelectedTab = 2;
}

class SceneDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVALE_REQUIRE_DISPLAY();
        m_gl = std::make_unique<korvale::test::OffscreenGL>(800, 600);
        ASSERT_TRUE(m_gl->IsValid());
        BuildScene(m_store);
        m_renderer.SetFullDetail(true);
    }
    // Draws the store as the renderer does at full detail.
    void Draw(const MeshStore& store, const View& v) { m_renderer.Draw(store, FrameOf(v)); }

    std::unique_ptr<korvale::test::OffscreenGL> m_gl;
    MeshStore m_store;
    korvale::block::SceneRenderer m_renderer;
};

TEST_F(SceneDraw, PointsColoursLiftAndOutlinesAsDrawn)
{
    const View v = SceneView();
    const auto fed = Feedback(v, [&] { Draw(m_store, v); });

    // Expected, in draw order: each tab's converted points, then the outlines.
    struct Expected {
        bool Line;
        double X[2], Y[2], Z[2];
        korvale::block::Rgb Colour;
    };
    std::vector<Expected> expected;
    const korvale::block::Rgb cyan{0, 255, 255};
    for (int tab = 0; tab <= m_store.LastTab; ++tab) {
        for (int j = 0; j < m_store.ConvertedCounts[tab]; ++j) {
            const auto& p = m_store.Points[tab][j];
            const auto w = korvale::test::Project(v, p.x, korvale::test::DrawnY(m_store, tab, p.y), p.z);
            expected.push_back({false, {w.X}, {w.Y}, {w.Z}, korvale::block::ColorOfHeight(p.y)});
        }
    }
    for (int tab = 0; tab <= m_store.LastTab; ++tab) {
        for (int e = 0; e < 4; ++e) {
            const auto& a = m_store.Outlines[tab][e];
            const auto& b = m_store.Outlines[tab][(e + 1) % 4];
            const auto wa = korvale::test::Project(v, a.x, a.y, a.z);
            const auto wb = korvale::test::Project(v, b.x, b.y, b.z);
            expected.push_back({true, {wa.X, wb.X}, {wa.Y, wb.Y}, {wa.Z, wb.Z}, cyan});
        }
    }
    ASSERT_EQ(fed.size(), expected.size());
    EXPECT_EQ(expected.size(), 2u * 200 + 4 + 4 + 200 + 4);

    double worst = 0.0;
    for (std::size_t n = 0; n < fed.size(); ++n) {
        const Expected& e = expected[n];
        ASSERT_EQ(fed[n].Line, e.Line) << "primitive " << n;
        for (int k = 0; k < (e.Line ? 2 : 1); ++k) {
            const FedVertex& f = fed[n].V[k];
            worst = std::max({worst, std::abs(f.X - e.X[k]), std::abs(f.Y - e.Y[k])});
            EXPECT_NEAR(f.Z, e.Z[k], 1e-6) << "primitive " << n;
            EXPECT_NEAR(f.R * 255.0, e.Colour.R, 0.5) << "primitive " << n;
            EXPECT_NEAR(f.G * 255.0, e.Colour.G, 0.5) << "primitive " << n;
            EXPECT_NEAR(f.B * 255.0, e.Colour.B, 0.5) << "primitive " << n;
        }
    }
    // GL works in float: within a few thousandths of a pixel of the double
    // projection, far below what would move a point across a pixel or a pick
    // region's edge by more than the agreement test allows for.
    EXPECT_LT(worst, 0.005);
    std::printf("[scene] %zu primitives, largest distance from the double projection %.5f px\n", fed.size(),
                worst);

    EXPECT_EQ(korvale::block::ColorOfHeight(-99.99f), korvale::block::SeaColor);  // the sea point is drawn
    EXPECT_EQ(korvale::test::DrawnY(m_store, 2, -99.99f), 30.0f);              // at sea level, lifted
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 3.0f);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneDraw, TranslatedBlockLandsOnTheLiftedVerticesThatThePickTests)
{
    // The selection pass issues every point as glVertex3f(x, drawn y + 30
    // rounded to float, z); outside selection mode its names are ignored.
    const View v = SceneView();
    std::vector<FedPrimitive> drawn;
    for (const auto& p : Feedback(v, [&] { Draw(m_store, v); }))
        if (!p.Line) drawn.push_back(p);
    const auto picked = Feedback(v, [&] { korvale::test::DrawMeshesForSelection(m_store); });
    ASSERT_EQ(drawn.size(), picked.size());
    double worst = 0.0;
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        ASSERT_FALSE(picked[n].Line);
        const FedVertex &a = drawn[n].V[0], &b = picked[n].V[0];
        worst = std::max({worst, std::abs(a.X - b.X), std::abs(a.Y - b.Y), std::abs(a.Z - b.Z) * 1e3});
    }
    EXPECT_LT(worst, 0.005);
    std::printf("[scene] drawn against picked vertices: at most %.5f px apart\n", worst);
}

TEST_F(SceneDraw, EmptyStoreDrawsNothingButSetsThePointSize)
{
    glPointSize(1.0f);
    const MeshStore empty;
    const auto fed = Feedback(SceneView(), [&] { Draw(empty, SceneView()); });
    EXPECT_TRUE(fed.empty());
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 3.0f);
}

TEST_F(SceneDraw, SlotReadsEmptyUntilItsCountIsSet)
{
    // The loader has made slot 3 (LastTab) but set no count and no array yet.
    m_store.LastTab = 3;
    m_store.Points[3] = std::make_unique<korvale::block::MeshPoint[]>(400);
    auto points = Feedback(SceneView(), [&] { Draw(m_store, SceneView()); });
    std::size_t drawn = 0;
    for (const auto& p : points) drawn += p.Line ? 0 : 1;
    EXPECT_EQ(drawn, 600u);

    korvale::plot::Mat4 everything = korvale::plot::IdentityMatrix();
    everything[0] = everything[5] = everything[10] = 1e-6;  // the whole scene inside the clip volume
    korvale::plot::PickPass pass(everything);
    pass.KeepAllHits();
    korvale::block::DrawMeshesForPick(m_store, pass);
    EXPECT_EQ(pass.HitCount(), 600u);
}

TEST_F(SceneDraw, PickPassTestsTheDrawnPointsInDrawOrder)
{
    // A slot half-way through a row as well: its last, unboxed points are tested too.
    m_store.ConvertedCounts[0] = 2 * 200 + 37;
    korvale::plot::Mat4 everything = korvale::plot::IdentityMatrix();
    everything[0] = everything[5] = everything[10] = 1e-6;
    korvale::plot::PickPass pass(everything);
    pass.KeepAllHits();
    korvale::block::DrawMeshesForPick(m_store, pass);

    std::vector<std::uint32_t> expected;
    for (int tab = 0; tab <= m_store.LastTab; ++tab)
        for (int j = 0; j < m_store.ConvertedCounts[tab]; ++j)
            expected.push_back(korvale::block::SelectionName(tab, j));
    std::vector<std::uint32_t> names;
    for (const auto& h : pass.AllHits()) names.push_back(h.Name);
    EXPECT_EQ(names, expected);
    // The selected block is tested at its drawn height: depth follows z_c = y.
    korvale::plot::Mat4 byHeight{};
    byHeight[0] = 1e-6;
    byHeight[5] = 1e-6;
    byHeight[6] = 1e-3;  // z_c = y / 1000
    byHeight[15] = 1.0;
    korvale::plot::PickPass heights(byHeight);
    heights.KeepAllHits();
    korvale::block::DrawMeshesForPick(m_store, heights);
    const auto& hits = heights.AllHits();
    ASSERT_EQ(hits.size(), expected.size());
    const auto& last = m_store.Points[2][199];
    EXPECT_NEAR((hits.back().Depth - 0.5) * 2000.0, static_cast<double>(last.y) + 30.0, 1e-9);
    EXPECT_NEAR((hits.front().Depth - 0.5) * 2000.0, m_store.Points[0][0].y, 1e-9);
}

}  // namespace
