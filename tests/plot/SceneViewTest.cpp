// What the 3D window shows of a scene through the scene renderer, frames read
// back from the real window (Mesa under Xvfb): blocks outside the view are
// skipped and show again when the view turns to them; thinned far groups
// differ from every point by a small share of pixels, and not at all from
// close by; the surface is shaded by the light; the sea lies at sea level;
// Home frames every block.
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "block/MeshScene.h"
#include "block/gl/MeshSceneGL.h"
#include "block/scene/ScenePick.h"
#include "plot/GLPlot.h"
#include "plotfixture/PickSceneFixture.h"
#include "plotfixture/PlotWindowFixture.h"
#include "support/TestSupport.h"

namespace {

using korvale::block::MeshStore;
using korvale::test::View;

QRgb Rgb(const korvale::block::Rgb& c) { return qRgb(c.R, c.G, c.B) & 0xFFFFFFu; }

class SceneView : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVALE_REQUIRE_DISPLAY();
        m_plot = std::make_unique<TFPlot>();
        m_plot->DrawHook = [this](const korvale::plot::FrameView& view) {
            (m_fullDetail ? m_every : m_renderer).Draw(m_store, view);
        };
        m_plot->PickHook = [this](korvale::plot::PickPass& pass) { korvale::block::DrawMeshesForPick(m_store, pass); };
        m_plot->BoundsHook = [this]() -> std::optional<korvale::plot::SceneBox> {
            const auto box = korvale::block::DrawnBounds(m_store);
            if (!box) return std::nullopt;
            return korvale::plot::SceneBox{{box->Min.x, box->Min.y, box->Min.z}, {box->Max.x, box->Max.y, box->Max.z}};
        };
        m_every.SetFullDetail(true);
    }

    void Show(int width = 640, int height = 480)
    {
        korvale::test::ShowPlot(*m_plot, width, height);
        ASSERT_EQ(m_plot->View()->devicePixelRatioF(), 1.0);
    }

    QImage Frame() { return m_plot->View()->grabFramebuffer(); }
    void Key(Qt::Key key, int times = 1, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        for (int i = 0; i < times; ++i) QTest::keyClick(m_plot->View(), key, keys);
    }

    View CurrentView() const
    {
        View v;
        v.Viewport = m_plot->Viewport();
        v.Projection = m_plot->Projection();
        v.ModelView = m_plot->ModelView();
        return v;
    }

    // The pixel (from the top) of a scene point, if it is inside the view.
    bool PixelOf(double x, double y, double z, QPoint& pixel, int margin = 2) const
    {
        const View v = CurrentView();
        const auto w = korvale::test::Project(v, x, y, z);
        if (!(w.W > 0 && w.X >= margin && w.X < v.Viewport[2] - margin && w.Y >= margin &&
              w.Y < v.Viewport[3] - margin))
            return false;
        pixel = QPoint(static_cast<int>(std::floor(w.X)), v.Viewport[3] - 1 - static_cast<int>(std::floor(w.Y)));
        return true;
    }

    MeshStore m_store;
    korvale::block::SceneRenderer m_renderer;
    korvale::block::SceneRenderer m_every;
    bool m_fullDetail = false;
    std::unique_ptr<TFPlot> m_plot;
};

int Count(const QImage& frame, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) n += (frame.pixel(x, y) & 0xFFFFFFu) == colour ? 1 : 0;
    return n;
}

// Eight blocks in a ring of 3000 units around the origin, block k in band k,
// so each shows in a colour of its own.
void BuildRing(MeshStore& store)
{
    for (int k = 0; k < 8; ++k) {
        const double angle = k * 0.25 * 3.14159265358979;
        korvale::test::BlockSpec block;
        block.Slot = k;
        block.Rows = 40;
        block.OriginX = 3000.0 * std::sin(angle) - 500.0;
        block.OriginZ = -3000.0 * std::cos(angle) + 100.0;
        block.Height = [k](int, int) { return static_cast<float>(20 * k + 10); };
        korvale::test::AddBlock(store, block);
    }
}

TEST_F(SceneView, BlocksOutOfViewAreSkippedAndShowWhenTurnedTo)
{
    BuildRing(m_store);
    Show();
    m_plot->CenterView(0.0, 0.0);
    Key(Qt::Key_Up, 5);  // down to about 20 degrees, so the ring's far side is in view
    std::set<int> seen, skipped;
    for (int turn = 0; turn < 8; ++turn) {
        const QImage frame = Frame();
        const auto& stats = m_renderer.Stats();
        int outside = 0;
        for (int k = 0; k < 8; ++k) {
            // Wholly outside: all corners of its box beyond one edge of the
            // view, or behind the eye.
            const auto& box = m_store.RowBoxes[k];
            const View v = CurrentView();
            bool left = true, right = true, below = true, above = true, behind = true;
            for (int corner = 0; corner < 8; ++corner) {
                const auto& lo = box[0].Min;
                const auto& hi = box[39].Max;
                const auto w = korvale::test::Project(v, corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                                      corner & 4 ? box[0].Min.z : box[39].Max.z);
                behind = behind && w.W <= 0;
                if (w.W <= 0) continue;
                left = left && w.X < 0;
                right = right && w.X > v.Viewport[2];
                below = below && w.Y < 0;
                above = above && w.Y > v.Viewport[3];
            }
            const bool out = behind || left || right || below || above;
            const auto& center = m_store.Points[k][20 * 200 + 100];
            QPoint pixel;
            const bool centerInView = PixelOf(center.x, center.y, center.z, pixel, 20);
            const int lit = Count(frame, Rgb(korvale::block::HeightColors[static_cast<std::size_t>(k)]));
            if (out) {
                ++outside;
                skipped.insert(k);
                EXPECT_EQ(lit, 0) << "turn " << turn << " block " << k;
            }
            if (centerInView) {
                seen.insert(k);
                EXPECT_GT(lit, 100) << "turn " << turn << " block " << k;
            }
        }
        EXPECT_EQ(stats.BlocksSkipped, outside) << "turn " << turn;
        EXPECT_EQ(stats.BlocksDrawn + stats.BlocksSkipped, 8) << "turn " << turn;
        Key(Qt::Key_Left, 9);  // 45 degrees to the next block
    }
    // Every block was skipped at some turn and in view at another.
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(skipped.size(), 8u);
}

// The share of the pixels lit in either frame whose colour the other frame
// has nowhere within one pixel: what a thinned frame changes beyond edges
// between colours moving by a pixel. Also the share that differ at all.
std::array<double, 2> DifferingShares(const QImage& a, const QImage& b)
{
    const auto near = [](const QImage& image, int x, int y, QRgb colour) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < image.width() && v < image.height() &&
                    (image.pixel(u, v) & 0xFFFFFFu) == colour)
                    return true;
            }
        return false;
    };
    long lit = 0, moved = 0, differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y) & 0xFFFFFFu, q = b.pixel(x, y) & 0xFFFFFFu;
            if (p == 0 && q == 0) continue;
            ++lit;
            differing += p != q ? 1 : 0;
            moved += !near(b, x, y, p) || !near(a, x, y, q) ? 1 : 0;
        }
    if (lit == 0) return {0.0, 0.0};
    return {static_cast<double>(moved) / lit, static_cast<double>(differing) / lit};
}

TEST_F(SceneView, ThinnedFramesDifferLittleFarAwayAndNotAtAllCloseBy)
{
    korvale::test::AddNeighbouringSheets(m_store, 4);  // 4 x 199,800 points over rolling ground
    Show(913, 733);
    struct Case {
        const char* Where;
        int PageUps;        // from the view of the whole scene
        double MostShare;   // of lit pixels that may differ beyond a pixel's shift
        double MostPoints;  // drawn, as a share of every point's frame
    };
    const Case cases[] = {
        {"the whole scene", 0, 0.03, 0.1},
        {"half the distance", 3, 0.03, 0.4},
        {"from close by", 14, 0.0, 1.0},
    };
    for (const Case& k : cases) {
        m_plot->FitAll();
        Key(Qt::Key_PageUp, k.PageUps);
        m_fullDetail = true;
        const QImage every = Frame();
        const auto all = m_every.Stats().Points;
        m_fullDetail = false;
        const QImage thinned = Frame();
        const auto drawn = m_renderer.Stats().Points;
        const auto [share, anyDifference] = DifferingShares(every, thinned);
        std::printf("[detail] %s: %lld of %lld points drawn; of the lit pixels %.2f %% differ, %.2f %% beyond "
                    "a pixel's shift\n",
                    k.Where, static_cast<long long>(drawn), static_cast<long long>(all), 100.0 * anyDifference,
                    100.0 * share);
        EXPECT_LE(share, k.MostShare) << k.Where;
        EXPECT_LE(static_cast<double>(drawn), k.MostPoints * static_cast<double>(all)) << k.Where;
        if (k.MostShare == 0.0) {
            EXPECT_EQ(drawn, all) << k.Where;
            EXPECT_EQ(every, thinned) << k.Where;
        }
    }
}

TEST_F(SceneView, TheSurfaceIsShadedByTheLightAcrossASlope)
{
    // A ridge running east to west: rows rise to a crest and fall again, all
    // in band 0, so only the light tells the two faces apart.
    korvale::test::BlockSpec ridge;
    ridge.Rows = 60;
    ridge.OriginX = -500.0;
    ridge.OriginZ = 150.0;
    ridge.Height = [](int i, int) { return static_cast<float>(19.0 * (1.0 - std::abs(i - 30) / 30.0)); };
    korvale::test::AddBlock(m_store, ridge);
    Show();
    m_plot->CenterView(0.0, 0.0);
    Key(Qt::Key_PageUp, 4);
    Key(Qt::Key_E);  // heights x 2: faces of 14 degrees, both in sight
    ASSERT_EQ(m_plot->Exaggeration(), 2);

    const QImage points = Frame();
    Key(Qt::Key_S);
    EXPECT_EQ(m_plot->Style(), korvale::plot::DrawStyle::Surface);
    const QImage surface = Frame();
    EXPECT_GT(m_renderer.Stats().Triangles, 0);
    EXPECT_EQ(m_renderer.Stats().Points, 0);

    // Down the column in the middle: the south face (rows 0 to 29) faces the
    // eye and the light, the north face leans away. Green is at its brightest
    // in both; red and blue tell them apart.
    double south[2] = {0, 0}, north[2] = {0, 0};
    int gapsInSurface = 0, gapsInPoints = 0;
    for (int i = 2; i < 58; ++i) {
        if (i > 24 && i < 36) continue;  // the crest
        const auto& p = m_store.Points[0][i * 200 + 100];
        QPoint pixel;
        ASSERT_TRUE(PixelOf(p.x, p.y, p.z, pixel)) << "row " << i;
        const QRgb s = surface.pixel(pixel);
        double* face = i < 30 ? south : north;
        face[0] += qRed(s);
        face[1] += qBlue(s);
        // Halfway to the next column: the surface is closed, the points are not.
        QPoint between;
        ASSERT_TRUE(PixelOf(p.x + 2.5, p.y, p.z, between));
        gapsInSurface += (surface.pixel(between) & 0xFFFFFFu) == 0 ? 1 : 0;
        gapsInPoints += (points.pixel(between) & 0xFFFFFFu) == 0 ? 1 : 0;
    }
    std::printf("[surface] red and blue of the south face %.0f %.0f, of the north face %.0f %.0f (sums)\n",
                south[0], south[1], north[0], north[1]);
    EXPECT_GT(south[0], 1.1 * north[0]);
    EXPECT_GT(south[1], 1.1 * north[1]);
    // Shading keeps the band's hue: green above red and blue.
    const QRgb center = surface.pixel(surface.width() / 2, surface.height() / 2);
    EXPECT_GT(qGreen(center), qRed(center));
    EXPECT_GT(qGreen(center), qBlue(center));
    EXPECT_EQ(gapsInSurface, 0);
    EXPECT_GT(gapsInPoints, 20);
}

TEST_F(SceneView, TheSeaLiesAtSeaLevelInItsColour)
{
    // Columns 0..99 sea (-9999 in a file: -99.99), 100..199 land at 1 unit.
    korvale::test::BlockSpec coast;
    coast.Rows = 30;
    coast.OriginX = -500.0;
    coast.OriginZ = 75.0;
    coast.Height = [](int, int k) { return k < 100 ? -99.99f : 1.0f; };
    korvale::test::AddBlock(m_store, coast);
    Show();
    m_plot->CenterView(0.0, 0.0);
    Key(Qt::Key_PageUp, 3);
    // The sea's colour, or lit as the surface is: blue well above the rest.
    const auto seaLike = [](QRgb p) { return qBlue(p) > 2 * qGreen(p) && qGreen(p) > qRed(p); };
    for (const korvale::plot::DrawStyle style : {korvale::plot::DrawStyle::Points, korvale::plot::DrawStyle::Surface}) {
        if (m_plot->Style() != style) Key(Qt::Key_S);
        const QImage frame = Frame();
        int atZero = 0, down = 0, nearest = 0;
        for (int i = 1; i < 25; i += 4) {
            for (int k = 60; k < 100; k += 8) {
                const auto& p = m_store.Points[0][i * 200 + k];
                QPoint level, deep;
                ASSERT_TRUE(PixelOf(p.x, 0.0, p.z, level));
                atZero += seaLike(frame.pixel(level)) ? 1 : 0;
                // 1 km down, below the whole block on screen for the nearest row.
                if (i == 1 && PixelOf(p.x, p.y, p.z, deep)) {
                    ++nearest;
                    down += (frame.pixel(deep) & 0xFFFFFFu) != 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(atZero, 30) << static_cast<int>(style);
        EXPECT_EQ(down, 0) << static_cast<int>(style);
        EXPECT_EQ(nearest, 5);
    }
    // The pick finds the sea where it is drawn and reports its stored height.
    Key(Qt::Key_S);
    const auto& p = m_store.Points[0][15 * 200 + 50];
    QPoint at;
    ASSERT_TRUE(PixelOf(p.x, 0.0, p.z, at));
    QString report;
    m_plot->ReportHook = [&](std::uint32_t hit) {
        report = QString::fromStdString(korvale::block::PickReport("T", korvale::block::ViewOfSlot(m_store, 0),
                                                                   korvale::block::PointOfSelectionName(hit + 1).Point));
        return report;
    };
    korvale::test::SendMouse(m_plot->View(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    // -99.99 as a float, times 10.
    EXPECT_TRUE(report.endsWith(QStringLiteral("高さ:-999.89997864"))) << report.toStdString();
}

TEST_F(SceneView, CellsLeftOutStayOpenAndTheRestIsDrawnAndPicked)
{
    // Cells without a height, as an XML tile leaves them out: a hole of rows
    // 15..24 x columns 90..109, rows from 30 on ending at column 114, and
    // single cells here and there (even rows 2..12, every eighth column
    // 64..136), each on the lattice of every thinned frame.
    korvale::test::BlockSpec tile;
    tile.Rows = 40;
    tile.OriginX = -500.0;
    tile.OriginZ = 100.0;
    tile.Height = [](int, int) { return 10.0f; };
    tile.LeftOut = [](int i, int k) {
        return (i >= 15 && i < 25 && k >= 90 && k < 110) || (i >= 30 && k >= 115) ||
               (i >= 2 && i <= 12 && i % 2 == 0 && k >= 64 && k <= 136 && k % 8 == 0);
    };
    korvale::test::AddBlock(m_store, tile);
    Show();
    const auto place = [](double row, double column) { return std::array<double, 2>{-500.0 + 5.0 * column, 100.0 - 5.0 * row}; };
    struct Where {
        double Row, Column;
        bool DrawnFarAway, DrawnCloseBy;
    };
    const Where places[] = {
        {19.5, 99.5, false, false},  // the hole
        {35.0, 125.0, false, false}, // past the short rows
        {6.0, 96.0, true, false},    // a single cell: covered by its neighbours far away
        {2.0, 100.0, true, true},
        {35.0, 105.0, true, true},
    };
    // Far away (thinned), then close by (every point).
    for (const bool closeBy : {false, true}) {
        for (const auto style : {korvale::plot::DrawStyle::Points, korvale::plot::DrawStyle::Surface}) {
            if (closeBy) {
                m_plot->CenterView(0.0, 0.0);
                Key(Qt::Key_PageUp, 4);
            } else {
                Key(Qt::Key_Home);
                Key(Qt::Key_PageDown, 3);
            }
            if (m_plot->Style() != style) Key(Qt::Key_S);
            const QImage frame = Frame();
            for (const Where& w : places) {
                const auto [x, z] = place(w.Row, w.Column);
                QPoint at;
                ASSERT_TRUE(PixelOf(x, 10.0, z, at)) << w.Row << " " << w.Column;
                EXPECT_EQ((frame.pixel(at) & 0xFFFFFFu) != 0, closeBy ? w.DrawnCloseBy : w.DrawnFarAway)
                    << "row " << w.Row << " column " << w.Column << " style " << static_cast<int>(style)
                    << (closeBy ? " close by" : " far away");
            }
        }
    }
    // Close by, the pick finds the grid point right of the hole.
    std::uint32_t picked = 0;
    m_plot->ReportHook = [&](std::uint32_t hit) {
        picked = hit;
        return QString();
    };
    const auto [x, z] = place(20.0, 110.0);
    QPoint at;
    ASSERT_TRUE(PixelOf(x, 10.0, z, at));
    korvale::test::SendMouse(m_plot->View(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(korvale::block::PointOfSelectionName(picked + 1).Point,
              korvale::block::ViewOfSlot(m_store, 0).RowStart(20) + 90);
}

TEST_F(SceneView, HomeFramesEveryBlock)
{
    // Three blocks kilometres apart; the camera starts on the first.
    const double origins[][2] = {{0.0, 0.0}, {20000.0, -3000.0}, {-6000.0, -40000.0}};
    for (int k = 0; k < 3; ++k) {
        korvale::test::BlockSpec block;
        block.Slot = k;
        block.Rows = 100;
        block.OriginX = origins[k][0];
        block.OriginZ = origins[k][1];
        // Land 100 to 180 m below sea level, so that the outline at 0 is on top.
        block.Height = [](int i, int c) { return static_cast<float>(-10 - (i + c) % 9); };
        korvale::test::AddBlock(m_store, block);
    }
    Show(913, 733);
    m_plot->CenterView(500.0, -250.0);
    const auto cornersInView = [&] {
        int inView = 0;
        for (int k = 0; k < 3; ++k)
            for (const auto& c : m_store.Outlines[k]) {
                QPoint pixel;
                inView += PixelOf(c.x, c.y, c.z, pixel) ? 1 : 0;
            }
        return inView;
    };
    ASSERT_LT(cornersInView(), 12);
    Key(Qt::Key_Home);
    const QImage frame = Frame();
    EXPECT_EQ(cornersInView(), 12);
    // Each outline shows in cyan around its block (the dots of a block's
    // edge rows may cover parts of it).
    const QRgb cyan = qRgb(0, 255, 255) & 0xFFFFFFu;
    for (int k = 0; k < 3; ++k) {
        QRect around;
        for (const auto& c : m_store.Outlines[k]) {
            QPoint pixel;
            ASSERT_TRUE(PixelOf(c.x, c.y, c.z, pixel));
            around |= QRect(pixel, QSize(1, 1));
        }
        int lit = 0;
        const QRect area = around.adjusted(-2, -2, 2, 2);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) lit += (frame.pixel(x, y) & 0xFFFFFFu) == cyan ? 1 : 0;
        EXPECT_GE(lit, around.width() / 2) << "block " << k;
    }
}

}  // namespace
