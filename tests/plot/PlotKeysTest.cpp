// The 3D window's keys, legend, picture, status panels, accessibility and
// frame rate while loads report progress, with a real window and GL context
// (Mesa under Xvfb).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTest>
#include <QtGui/qopengl.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mesh/MeshScene.h"
#include "plot/GLPlot.h"
#include "tests/plot/PlotWindowFixture.h"
#include "tests/support/TestSupport.h"

namespace korvale::plot {
namespace {

// The first key or drag derives the angles from the reset eye (0, 1000, 1000).
constexpr double ResetRadius = 1413.5066324570253;

class PlotKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVALE_REQUIRE_DISPLAY();
        m_plot = std::make_unique<TFPlot>();
        m_plot->DrawHook = [this](const FrameView&) { ++m_frames; };
    }

    void Show(int width, int height) { korvale::test::ShowPlot(*m_plot, width, height); }

    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        korvale::test::SendMouse(m_plot->View(), type, at, button, held);
    }

    // Looks at a place of real coordinates (-18860.6, 36961.4: a sheet west
    // of Tokyo) and turns the view a little with a left drag from `at`, so
    // that the bars show fifteen digits.
    void LookAtRealPlaceAndTurn(QPoint at)
    {
        m_plot->CenterView(-18860.592041, 36961.384277);
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, at + QPoint(37, 23), Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at + QPoint(37, 23), Qt::LeftButton, Qt::NoButton);
    }

    std::unique_ptr<TFPlot> m_plot;
    int m_frames = 0;
};

TEST_F(PlotKeysTest, EachKeyOfTheView)
{
    Show(800, 600);
    m_plot->BoundsHook = [] { return std::optional<SceneBox>(SceneBox{{100, 0, -900}, {300, 50, -100}}); };
    struct Case {
        const char* What;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        std::function<void(const TFPlot&)> Check;
    };
    const Case cases[] = {
        {"Left turns", Qt::Key_Left, Qt::NoModifier,
         [](const TFPlot& p) { EXPECT_NEAR(p.Camera().Theta, KeyTurnStep, 1e-12); }},
        {"Down raises the eye", Qt::Key_Down, Qt::NoModifier,
         [](const TFPlot& p) { EXPECT_NEAR(p.Camera().Omega, 0.7848979133141151 + KeyTurnStep, 1e-12); }},
        {"Shift+Right moves", Qt::Key_Right, Qt::ShiftModifier,
         [](const TFPlot& p) { EXPECT_NEAR(p.Camera().Center.X, ResetRadius / 10, 1e-4); }},
        {"Page Up zooms in", Qt::Key_PageUp, Qt::NoModifier,
         [](const TFPlot& p) { EXPECT_NEAR(p.Camera().Radius, 0.8 * ResetRadius, 1e-9); }},
        {"Page Down zooms out", Qt::Key_PageDown, Qt::NoModifier,
         [](const TFPlot& p) { EXPECT_NEAR(p.Camera().Radius, 1.25 * ResetRadius, 1e-9); }},
        {"Home fits all", Qt::Key_Home, Qt::NoModifier,
         [](const TFPlot& p) {
             EXPECT_EQ(p.Camera().Center.X, 200.0);
             EXPECT_EQ(p.Camera().Center.Z, -500.0);
         }},
        {"S draws the surface", Qt::Key_S, Qt::NoModifier,
         [](const TFPlot& p) { EXPECT_EQ(p.Style(), DrawStyle::Surface); }},
        {"E exaggerates the heights", Qt::Key_E, Qt::NoModifier,
         [](const TFPlot& p) {
             EXPECT_EQ(p.Exaggeration(), 2);
             EXPECT_EQ(p.ModelView(), Multiply(LookAt(p.Camera().Eye.X, p.Camera().Eye.Y, p.Camera().Eye.Z,
                                                       p.Camera().Center.X, p.Camera().Center.Y,
                                                       p.Camera().Center.Z, 0, 1, 0),
                                                ScaleMatrix(1, 2, 1)));
         }},
        {"L hides the legend", Qt::Key_L, Qt::NoModifier, [](const TFPlot& p) { EXPECT_FALSE(p.LegendShown()); }},
        {"Ctrl+Left is no key of the view", Qt::Key_Left, Qt::ControlModifier,
         [](const TFPlot& p) { EXPECT_TRUE(p.Camera().FirstDrag); }},
        {"X is no key of the view", Qt::Key_X, Qt::NoModifier,
         [](const TFPlot& p) {
             EXPECT_TRUE(p.Camera().FirstDrag);
             EXPECT_EQ(p.Style(), DrawStyle::Points);
         }},
    };
    for (const Case& k : cases) {
        m_plot = std::make_unique<TFPlot>();
        m_plot->DrawHook = [this](const FrameView&) { ++m_frames; };
        m_plot->BoundsHook = [] { return std::optional<SceneBox>(SceneBox{{100, 0, -900}, {300, 50, -100}}); };
        Show(800, 600);
        const int frames = m_frames;
        QTest::keyClick(m_plot->View(), k.Key, k.Modifiers);
        k.Check(*m_plot);
        if (std::string(k.What).find("no key") == std::string::npos) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_frames > frames; }, korvale::test::GuiWaitMs)) << k.What;
        }
    }
}

TEST_F(PlotKeysTest, ExaggerationStepsThroughOneTwoFiveTenAndTheToolTipListsTheKeys)
{
    Show(300, 200);
    for (int expected : {2, 5, 10, 1, 2}) {
        QTest::keyClick(m_plot->View(), Qt::Key_E);
        EXPECT_EQ(m_plot->Exaggeration(), expected);
    }
    QTest::keyClick(m_plot->View(), Qt::Key_S);
    QTest::keyClick(m_plot->View(), Qt::Key_S);
    EXPECT_EQ(m_plot->Style(), DrawStyle::Points);
    // Keys reach the view through the window too.
    QTest::keyClick(m_plot.get(), Qt::Key_S);
    EXPECT_EQ(m_plot->Style(), DrawStyle::Surface);

    const QString tip = m_plot->StatusBarMsg->toolTip();
    for (const char* key : {"矢印", "Shift+矢印", "Page Up", "Page Down", "Home", "S:", "E:", "L:", "Ctrl+S"})
        EXPECT_TRUE(tip.contains(QString::fromUtf8(key))) << key;
}

// The swatches of a legend are found in the view's top right corner.
int SwatchPixels(const QImage& frame, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < frame.height() / 2; ++y)
        for (int x = frame.width() / 2; x < frame.width(); ++x) n += (frame.pixel(x, y) & 0xFFFFFFu) == colour;
    return n;
}

TEST_F(PlotKeysTest, TheLegendIsDrawnOverTheViewAndInThePicture)
{
    Show(500, 400);
    const QImage empty = m_plot->View()->grabFramebuffer();
    EXPECT_EQ(SwatchPixels(empty, qRgb(255, 0, 0) & 0xFFFFFFu), 0);  // no items, no legend

    m_plot->SetLegend(QStringLiteral("標高 (m)"), {{QColor(255, 0, 0), QStringLiteral("0–200")},
                                                  {QColor(0, 0, 255), QStringLiteral("海")}});
    EXPECT_TRUE(m_plot->LegendShown());
    const QImage shown = m_plot->View()->grabFramebuffer();
    EXPECT_GE(SwatchPixels(shown, qRgb(255, 0, 0) & 0xFFFFFFu), 16 * 10);
    EXPECT_GE(SwatchPixels(shown, qRgb(0, 0, 255) & 0xFFFFFFu), 16 * 10);
    // The panel is dark and half transparent over the black view, the text white.
    int white = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 300; x < 500; ++x) white += qGray(shown.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_GT(white, 20);

    QImage picture;
    m_plot->PictureHook = [&](const QImage& image) { picture = image; };
    QTest::keyClick(m_plot->View(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(500, 400));
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));

    QTest::keyClick(m_plot->View(), Qt::Key_L);
    const QImage hidden = m_plot->View()->grabFramebuffer();
    EXPECT_EQ(SwatchPixels(hidden, qRgb(255, 0, 0) & 0xFFFFFFu), 0);
    EXPECT_EQ(hidden, empty);
    QTest::keyClick(m_plot->View(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), hidden.convertToFormat(QImage::Format_RGB32));
}

// The width the panel's text takes and the width it has for it.
int TextWidth(const QLabel* panel) { return QFontMetrics(panel->font()).horizontalAdvance(panel->text()); }
int Room(const QLabel* panel) { return panel->contentsRect().width() - 2; }

TEST_F(PlotKeysTest, NoPanelClipsItsTextAtTheDefaultWidth)
{
    // What a view over real sheets shows: camera values with fifteen
    // digits in every panel, a pick report of a long region name.
    TFPlot& plot = *m_plot;
    plot.StatusBar->show();
    plot.StatusBarC->show();
    plot.StatusBarPick->show();
    Show(913, 600);
    const QPoint center(456, 300);
    LookAtRealPlaceAndTurn(center);
    const std::string region = "533945/東京都千代田区丸の内一";  // 20 bytes of region name
    std::vector<korvale::mesh::MeshPoint> points(200 * 999, {-18860.592f, 377.61f, 36961.383f});
    const std::string report =
        korvale::mesh::PickReport(region, korvale::mesh::FullRowsView(points.data(), 199800, 999), 199799);
    // A point where the camera looks, under the pointer in the view's middle.
    plot.PickHook = [&](PickPass& pass) {
        const Vec3& c = plot.Camera().Center;
        pass.TestPoint(static_cast<float>(c.X), static_cast<float>(c.Y), static_cast<float>(c.Z), 1u);
    };
    plot.ReportHook = [&](std::uint32_t) { return QString::fromStdString(report); };
    plot.View()->grabFramebuffer();
    Send(QEvent::MouseMove, center, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(plot.StatusBarMsg->PanelText(0).toStdString(), report);
    EXPECT_EQ(plot.StatusBarC->PanelText(7).size(), 16);  // Theta with fifteen digits

    for (const PanelBar* bar : {plot.StatusBar, plot.StatusBarC, plot.StatusBarPick, plot.StatusBarMsg}) {
        for (int i = 0; i < bar->PanelCount(); ++i) {
            const QLabel* panel = bar->Panel(i);
            EXPECT_LE(TextWidth(panel), Room(panel))
                << bar->objectName().toStdString() << " " << i << " " << panel->text().toStdString();
            EXPECT_EQ(bar->ShownText(i), panel->text()) << bar->objectName().toStdString() << " " << i;
            EXPECT_LE(panel->geometry().right(), bar->width()) << bar->objectName().toStdString() << " " << i;
        }
    }
}

TEST_F(PlotKeysTest, ANarrowWindowShortensNumbersAndNeverALabel)
{
    TFPlot& plot = *m_plot;
    plot.StatusBar->show();
    plot.StatusBarC->show();
    Show(560, 300);
    LookAtRealPlaceAndTurn(QPoint(280, 150));
    plot.View()->grabFramebuffer();
    int shortened = 0;
    for (const PanelBar* bar : {plot.StatusBar, plot.StatusBarC}) {
        for (int i = 0; i < bar->PanelCount(); ++i) {
            const QLabel* panel = bar->Panel(i);
            const QString shown = bar->ShownText(i);
            const QString where = bar->objectName() + QLatin1Char(' ') + QString::number(i);
            EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(shown), Room(panel)) << where.toStdString();
            if (i % 2 == 0) {  // a label
                EXPECT_EQ(shown, panel->text()) << where.toStdString();
                continue;
            }
            if (shown == panel->text()) continue;
            // A number shows fewer digits of the same value.
            ++shortened;
            double full = 0, brief = 0;
            const std::string a = panel->text().toStdString(), b = shown.toStdString();
            ASSERT_EQ(std::from_chars(a.data(), a.data() + a.size(), full).ec, std::errc{}) << a;
            ASSERT_EQ(std::from_chars(b.data(), b.data() + b.size(), brief).ptr, b.data() + b.size()) << b;
            EXPECT_LE(std::abs(brief - full), 1e-5 * std::abs(full)) << a << " shown as " << b;
        }
    }
    EXPECT_GT(shortened, 0);
}

// Regression: a press arriving with a button still marked held from a release
// that never came turned a left drag into a pan.
TEST_F(PlotKeysTest, APressWithAButtonLeftHeldStartsADragOfThePressedButton)
{
    Show(400, 300);
    const QPoint at(200, 150);
    // The middle button's press went to another window and its release was
    // lost: the left press reports both held.
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton | Qt::MiddleButton);
    Send(QEvent::MouseMove, at + QPoint(50, 0), Qt::NoButton, Qt::LeftButton | Qt::MiddleButton);
    EXPECT_NEAR(m_plot->Camera().Theta, TwoPiApprox - 0.008726646210833333, 1e-12);  // a turn
    EXPECT_EQ(m_plot->Camera().Center.X, 0.0);                                       // no pan
    Send(QEvent::MouseButtonRelease, at + QPoint(50, 0), Qt::LeftButton, Qt::NoButton);

    // This window saw the middle press, then closed before the release.
    Send(QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
    m_plot->close();
    m_plot->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_plot.get(), korvale::test::GuiWaitMs));
    const double theta = m_plot->Camera().Theta;
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton | Qt::MiddleButton);
    Send(QEvent::MouseMove, at + QPoint(50, 0), Qt::NoButton, Qt::LeftButton | Qt::MiddleButton);
    EXPECT_NEAR(m_plot->Camera().Theta, theta - 0.008726646210833333, 1e-12);
    EXPECT_EQ(m_plot->Camera().Center.X, 0.0);
    Send(QEvent::MouseButtonRelease, at + QPoint(50, 0), Qt::LeftButton, Qt::NoButton);

    // Left and right pressed together in this window still pan.
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    Send(QEvent::MouseMove, at + QPoint(60, 0), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_NE(m_plot->Camera().Center.X, 0.0);
    Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

TEST_F(PlotKeysTest, TheWindowAndItsPanelsHaveAccessibleNames)
{
    Show(300, 200);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_plot.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QString::fromUtf8("３Ｄプロット"));
    struct Case {
        PanelBar* Bar;
        const char* Name;
        int Panel;
        const char* PanelName;
    };
    const Case cases[] = {
        {m_plot->StatusBar, "カメラ", 1, "XPOS"},    {m_plot->StatusBar, "カメラ", 8, "LOD"},
        {m_plot->StatusBarC, "注視点", 7, "The"},    {m_plot->StatusBarPick, "ポインタ", 9, "Y"},
        {m_plot->StatusBarMsg, "メッセージ", 0, "メッセージ"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.Bar->accessibleName(), QString::fromUtf8(k.Name));
        EXPECT_EQ(k.Bar->Panel(k.Panel)->accessibleName(), QString::fromUtf8(k.PanelName)) << k.PanelName;
    }
    for (const PanelBar* bar : {m_plot->StatusBar, m_plot->StatusBarC, m_plot->StatusBarPick}) {
        for (int i = 0; i + 1 < bar->PanelCount(); ++i)
            EXPECT_FALSE(bar->Panel(i)->accessibleName().isEmpty()) << bar->objectName().toStdString() << " " << i;
    }
}

// Frames asked for by RedrawSoon keep coming while requests do, never closer
// together than SoonFrameMs: the bounds follow from the rule whatever the
// machine's speed (a slow one only draws fewer frames).
TEST_F(PlotKeysTest, ProgressFramesComeAtASteadyRate)
{
    Show(300, 200);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> frameTimes;
    m_plot->DrawHook = [&](const FrameView&) { frameTimes.push_back(clock.elapsed()); };

    // A request is drawn, after a quiet spell as in a stream of requests.
    m_plot->RedrawSoon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frameTimes.empty(); }, korvale::test::GuiWaitMs));

    // Requests every few milliseconds: frames come while they do (a request
    // does not put off the frame that an earlier one asked for) ...
    const qint64 start = clock.elapsed();
    const std::size_t before = frameTimes.size();
    int requests = 0;
    while (frameTimes.size() < before + 4 && clock.elapsed() - start < korvale::test::GuiWaitMs) {
        m_plot->RedrawSoon();
        ++requests;
        QTest::qWait(2);
    }
    ASSERT_EQ(frameTimes.size(), before + 4) << "frames stopped while requests came";
    // ... and about SoonFrameMs from each other: never one per request. (Half
    // of it is asked for: a coarse timer may fire 5 % early, and the time from
    // a frame's start to its hook varies on a loaded machine.)
    const qint64 span = frameTimes.back() - frameTimes[before];
    EXPECT_GE(span, 3 * SoonFrameMs / 2) << requests << " requests";

    // A frame asked for now is not held back behind one that may wait.
    const std::size_t now = frameTimes.size();
    m_plot->RedrawSoon();
    m_plot->Redraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameTimes.size() > now; }, korvale::test::GuiWaitMs));
}

}  // namespace
}  // namespace korvale::plot
