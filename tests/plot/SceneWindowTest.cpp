// The mesh scene in a real plot window: a frame of a small known scene shows
// every point in its band colour at its projected pixel, the outlines cyan and
// the selected block raised; moving the pointer onto a point reports it in
// the message bar, and onto empty space clears the report.
#include <cmath>
#include <vector>

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "block/gl/MeshSceneGL.h"
#include "block/scene/ScenePick.h"
#include "plot/GLPlot.h"
#include "plotfixture/PickSceneFixture.h"
#include "support/TestSupport.h"

namespace {

using korvale::block::MeshStore;
using korvale::test::View;

const char* const Captions[] = {"MA4521/テスト北部", "MA4522/テスト南部"};

// Two sheets one behind the other with points 30 units apart (several pixels
// on screen) and nothing in front of another point; heights in the first run
// through five bands column by column, the second lies in band 2.
void BuildScene(MeshStore& store)
{
    korvale::test::BlockSpec a;
    a.Slot = 0;
    a.Rows = 4;
    a.Step = 30.0;
    a.OriginX = 1000.0;
    a.OriginZ = -3000.0;
    a.Height = [](int i, int k) { return static_cast<float>((k % 5) * 20 + 5 + i); };
    korvale::test::AddBlock(store, a);
    korvale::test::BlockSpec b = a;
    b.Slot = 1;
    b.Rows = 3;
    b.Step = 45.0;  // rows farther apart than the lift moves them on screen
    b.OriginZ = -3300.0;
    b.Height = [](int, int k) { return static_cast<float>(45 + k % 3); };  // band 2
    korvale::test::AddBlock(store, b);
}

class SceneWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVALE_REQUIRE_DISPLAY();
        BuildScene(m_store);
        m_plot = std::make_unique<TFPlot>();
        m_plot->DrawHook = [this](const korvale::plot::FrameView& view) { m_renderer.Draw(m_store, view); };
        m_plot->PickHook = [this](korvale::plot::PickPass& pass) { korvale::block::DrawMeshesForPick(m_store, pass); };
        m_plot->ReportHook = [this](std::uint32_t hit) {
            const korvale::block::NamedPoint named = korvale::block::PointOfSelectionName(hit + 1);
            return Report(named.Tab, named.Point);
        };
        // Look at the first sheet's fourth column, from the south and above.
        m_plot->CenterView(1090.0, -3150.0);
        m_plot->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_plot.get(), korvale::test::GuiWaitMs));
        m_plot->Redraw();
        QTest::qWait(50);
    }

    QString Report(std::uint32_t tab, std::uint32_t point) const
    {
        return QString::fromUtf8(korvale::block::PickReport(
            Captions[tab], korvale::block::ViewOfSlot(m_store, static_cast<int>(tab)), static_cast<int>(point)));
    }

    // The window's camera as matrices; with them every pixel is predicted.
    View CurrentView() const
    {
        const auto& c = m_plot->Camera();
        View v;
        v.Viewport = m_plot->Viewport();
        v.Projection = korvale::plot::Perspective(c.FieldOfView, m_plot->Aspect(), c.NearPlane, c.FarPlane);
        v.ModelView = korvale::plot::LookAt(c.Eye.x, c.Eye.y, c.Eye.z, c.Center.x, c.Center.y, c.Center.z,
                                            c.Up.x, c.Up.y, c.Up.z);
        return v;
    }

    // The pixel (from the top) that holds a window position, if inside the
    // view with a margin.
    static bool PixelOf(const View& v, const korvale::test::WindowPos& w, QPoint& pixel)
    {
        const int width = v.Viewport[2], height = v.Viewport[3];
        if (!(w.W > 0 && w.X > 4 && w.X < width - 4 && w.Y > 4 && w.Y < height - 4)) return false;
        pixel = QPoint(static_cast<int>(std::floor(w.X)), height - 1 - static_cast<int>(std::floor(w.Y)));
        return true;
    }

    struct OnScreen {
        int Tab, Point;
        QPoint Pixel;
    };
    // A pointer move as the window system delivers it, onto a pixel of the view.
    void MovePointer(QPoint viewPixel)
    {
        QTest::mouseMove(m_plot->windowHandle(), m_plot->View()->mapTo(m_plot.get(), viewPixel));
    }

    std::vector<OnScreen> VisiblePoints(const View& v) const
    {
        std::vector<OnScreen> out;
        for (int tab = 0; tab <= m_store.LastTab; ++tab) {
            for (int j = 0; j < m_store.ConvertedCounts[tab]; ++j) {
                const auto& p = m_store.Points[tab][j];
                QPoint pixel;
                if (PixelOf(v, korvale::test::Project(v, p.x, korvale::test::DrawnY(m_store, tab, p.y), p.z), pixel))
                    out.push_back({tab, j, pixel});
            }
        }
        return out;
    }

    MeshStore m_store;
    korvale::block::SceneRenderer m_renderer;
    std::unique_ptr<TFPlot> m_plot;
};

QRgb Rgb(const korvale::block::Rgb& c) { return qRgb(c.R, c.G, c.B); }

TEST_F(SceneWindow, FrameShowsPointsInBandColoursAndCyanOutlines)
{
    const View v = CurrentView();
    const QImage frame = m_plot->View()->grabFramebuffer();
    ASSERT_EQ(frame.width(), v.Viewport[2]);
    ASSERT_EQ(frame.height(), v.Viewport[3]);

    const auto points = VisiblePoints(v);
    ASSERT_GE(points.size(), 60u);
    int bothSheets[2] = {0, 0};
    for (const auto& s : points) {
        const auto& p = m_store.Points[s.Tab][s.Point];
        EXPECT_EQ(frame.pixel(s.Pixel) & 0xFFFFFFu, Rgb(korvale::block::ColorOfHeight(p.y)) & 0xFFFFFFu)
            << "tab " << s.Tab << " point " << s.Point << " at " << s.Pixel.x() << "," << s.Pixel.y();
        ++bothSheets[s.Tab];
    }
    EXPECT_GT(bothSheets[0], 20);
    EXPECT_GT(bothSheets[1], 20);

    // The southern edge of each outline, half a step in front of its first row.
    for (int tab = 0; tab <= m_store.LastTab; ++tab) {
        const auto& sw = m_store.Outlines[tab][0];
        const auto& se = m_store.Outlines[tab][3];
        const double t = 100.0 / (se.x - sw.x);  // 100 units east of the corner, between two columns
        const double x = sw.x + (se.x - sw.x) * t, z = sw.z + (se.z - sw.z) * t;
        QPoint pixel;
        ASSERT_TRUE(PixelOf(v, korvale::test::Project(v, x, 0.0, z), pixel)) << "tab " << tab;
        bool cyan = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                cyan = cyan || (frame.pixel(pixel + QPoint(dx, dy)) & 0xFFFFFFu) == (qRgb(0, 255, 255) & 0xFFFFFFu);
        EXPECT_TRUE(cyan) << "outline of tab " << tab << " near " << pixel.x() << "," << pixel.y();
    }
}

TEST_F(SceneWindow, SelectedBlockIsDrawnRaised)
{
    const View v = CurrentView();
    const QImage flat = m_plot->View()->grabFramebuffer();
    m_store.SelectedTab = 1;
    m_plot->Redraw();
    const QImage raised = m_plot->View()->grabFramebuffer();

    const QRgb black = qRgb(0, 0, 0) & 0xFFFFFFu;
    m_store.SelectedTab = 1;
    const auto drawn = VisiblePoints(v);  // where every point is now, the raised ones lifted
    int moved = 0;
    for (int j = 0; j < m_store.ConvertedCounts[1]; ++j) {
        const auto& p = m_store.Points[1][j];
        QPoint below, above;
        if (!PixelOf(v, korvale::test::Project(v, p.x, p.y, p.z), below)) continue;
        if (!PixelOf(v, korvale::test::Project(v, p.x, p.y + 30.0, p.z), above)) continue;
        const QRgb colour = Rgb(korvale::block::ColorOfHeight(p.y)) & 0xFFFFFFu;
        EXPECT_EQ(flat.pixel(below) & 0xFFFFFFu, colour);
        EXPECT_EQ(raised.pixel(above) & 0xFFFFFFu, colour) << "point " << j;
        EXPECT_GE(std::abs(above.y() - below.y()), 4);
        ++moved;
        // Where it was is dark now, unless another point has come to lie there.
        bool covered = false;
        for (const auto& o : drawn) covered = covered || (o.Pixel - below).manhattanLength() <= 3;
        if (!covered) {
            EXPECT_EQ(raised.pixel(below) & 0xFFFFFFu, black) << "point " << j << " left behind";
        }
    }
    EXPECT_GT(moved, 20);
    // The other sheet stays where it was.
    const auto& p = m_store.Points[0][3];
    QPoint pixel;
    ASSERT_TRUE(PixelOf(v, korvale::test::Project(v, p.x, p.y, p.z), pixel));
    EXPECT_EQ(raised.pixel(pixel), flat.pixel(pixel));
}

TEST_F(SceneWindow, PointerOnAPointReportsItAndEmptySpaceClearsIt)
{
    m_store.SelectedTab = 1;  // the raised sheet is picked where it is drawn
    m_plot->Redraw();
    QTest::qWait(20);
    const View v = CurrentView();
    const auto points = VisiblePoints(v);
    ASSERT_FALSE(points.empty());
    const korvale::plot::PanelBar& bar = *m_plot->StatusBarMsg;

    auto farFromEveryPoint = [&](QPoint pixel) {
        for (const auto& o : points) {
            if ((o.Pixel - pixel).manhattanLength() <= 12) return false;
        }
        return true;
    };
    int reported = 0, cleared = 0;
    for (std::size_t n = 0; n < points.size(); n += 7) {
        const auto& s = points[n];
        MovePointer(s.Pixel);
        EXPECT_EQ(bar.PanelText(0), Report(s.Tab, s.Point)) << "tab " << s.Tab << " point " << s.Point;
        ++reported;

        const QPoint empty = s.Pixel + QPoint(0, -40);
        if (empty.y() < 4 || !farFromEveryPoint(empty)) continue;
        MovePointer(empty);
        EXPECT_EQ(bar.PanelText(0), QString()) << "at " << empty.x() << "," << empty.y();
        ++cleared;
    }
    EXPECT_GT(reported, 10);
    EXPECT_GT(cleared, 3);
    ASSERT_TRUE(farFromEveryPoint(QPoint(5, 5)));
    MovePointer(QPoint(5, 5));
    EXPECT_EQ(bar.PanelText(0), QString());
}

}  // namespace
