// The 3D window's look and readouts with a real window and GL context (Mesa
// under Xvfb): T looks straight down with north up, E keeps the ground at the
// center in view, C, R, + and - step what the draw hook is asked for and tell
// the look hook, the scale bar measures the view and shows with the north
// arrow in the saved picture, the position bar shows a picked point's
// latitude, longitude and height, P and two clicks hand a line to the
// profile hook, and no panel is cut at the default size nor at 1366 x 768.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QtGui/qopengl.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plot/GLPlot.h"
#include "plotfixture/PlotWindowFixture.h"
#include "support/TestSupport.h"

namespace korvale::plot {
namespace {

class PlotLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVALE_REQUIRE_DISPLAY();
        m_plot = std::make_unique<TFPlot>();
        m_plot->DrawHook = [this](const FrameView& view) { m_last = view; };
        m_plot->BoundsHook = [] { return std::optional<SceneBox>(SceneBox{{-100, 0, -100}, {100, 50, 100}}); };
    }

    void Show(int width, int height) { korvale::test::ShowPlot(*m_plot, width, height); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_plot->View(), key, modifiers);
    }
    QImage Frame() { return m_plot->View()->grabFramebuffer(); }

    // Where a scene point lands on screen: client pixels, y from the top.
    QPointF ScreenOf(const Vec3& p) const
    {
        const Mat4 clip = Multiply(m_plot->Projection(), m_plot->ModelView());
        const double w = clip[3] * p.x + clip[7] * p.y + clip[11] * p.z + clip[15];
        const double x = (clip[0] * p.x + clip[4] * p.y + clip[8] * p.z + clip[12]) / w;
        const double y = (clip[1] * p.x + clip[5] * p.y + clip[9] * p.z + clip[13]) / w;
        const double ratio = m_plot->View()->devicePixelRatioF();
        return {(x + 1.0) * 0.5 * m_plot->Viewport()[2] / ratio, (1.0 - y) * 0.5 * m_plot->Viewport()[3] / ratio};
    }

    std::unique_ptr<TFPlot> m_plot;
    FrameView m_last;
};

// T: the eye straight above the center, a point north of it (-z) above it
// on screen and one east of it (+x) to its right; drags turn from there.
TEST_F(PlotLookTest, TLooksStraightDownWithNorthUp)
{
    Show(400, 300);
    m_plot->FitAll();
    Key(Qt::Key_Left);  // turned away first
    Key(Qt::Key_T);
    const CameraState& c = m_plot->Camera();
    EXPECT_NEAR(c.Eye.x, c.Center.x, 2e-3 * c.Radius);
    EXPECT_NEAR(c.Eye.z, c.Center.z, 2e-3 * c.Radius);
    EXPECT_GT(c.Eye.y, c.Center.y + 0.99 * c.Radius);
    const QPointF center = ScreenOf(c.Center);
    const QPointF north = ScreenOf({c.Center.x, c.Center.y, c.Center.z - 10.0});
    const QPointF east = ScreenOf({c.Center.x + 10.0, c.Center.y, c.Center.z});
    EXPECT_LT(north.y(), center.y() - 5.0);
    EXPECT_NEAR(north.x(), center.x(), 0.1);
    EXPECT_GT(east.x(), center.x() + 5.0);
    EXPECT_NEAR(east.y(), center.y(), 0.1);
    Key(Qt::Key_Up);  // turns from straight down, not from where the eye was
    EXPECT_LT(m_plot->Camera().Omega, HalfPiApprox);
    EXPECT_NEAR(m_plot->Camera().Theta, 0.0, 1e-9);
}

// E: the center and the eye rise and fall with the ground under the center,
// so that it stays where it was on screen at every step.
TEST_F(PlotLookTest, ExaggerationKeepsTheGroundAtTheCenterInView)
{
    Show(400, 300);
    m_plot->FitAll();
    const double ground = m_plot->Camera().Center.y;  // 25, the box's middle
    ASSERT_GT(ground, 1.0);
    const double above = m_plot->Camera().Eye.y - ground;
    for (const int expected : {2, 5, 10, 1}) {
        Key(Qt::Key_E);
        ASSERT_EQ(m_plot->Exaggeration(), expected);
        EXPECT_NEAR(m_plot->Camera().Center.y, ground * expected, 1e-9);
        EXPECT_NEAR(m_plot->Camera().Eye.y - m_plot->Camera().Center.y, above, 1e-9);
        // The ground point under the center, drawn stretched, at the view's middle.
        const QPointF at = ScreenOf({m_plot->Camera().Center.x, ground, m_plot->Camera().Center.z});
        EXPECT_NEAR(at.x(), 200.0, 0.5);
        EXPECT_NEAR(at.y(), 150.0, 0.5);
    }
}

// C, R, + and -: what each frame asks the draw hook for, and the look hook
// told of every change.
TEST_F(PlotLookTest, ColourReliefAndPointSizeKeysStepTheLook)
{
    Show(400, 300);
    int looks = 0;
    m_plot->LookHook = [&] { ++looks; };
    const auto frameLook = [&] {
        Frame();
        return m_last;
    };
    EXPECT_EQ(frameLook().Colours, HeightColours::Bands);
    for (const HeightColours expected : {HeightColours::Ramp, HeightColours::Grey, HeightColours::Bands}) {
        Key(Qt::Key_C);
        EXPECT_EQ(frameLook().Colours, expected);
    }
    for (const Drape expected : {Drape::Hillshade, Drape::Cs, Drape::Slope, Drape::Openness, Drape::Heights}) {
        Key(Qt::Key_R);
        EXPECT_EQ(frameLook().Relief, expected);
    }
    // C leaves a drape for the heights' colours.
    Key(Qt::Key_R);
    Key(Qt::Key_C);
    EXPECT_EQ(frameLook().Relief, Drape::Heights);
    EXPECT_EQ(frameLook().Colours, HeightColours::Ramp);
    EXPECT_EQ(looks, 3 + 5 + 2);

    EXPECT_EQ(frameLook().PointSize, DefaultPointSize);
    Key(Qt::Key_Plus, Qt::ShiftModifier);  // + on most keyboards
    EXPECT_EQ(frameLook().PointSize, DefaultPointSize + 1.0f);
    for (int i = 0; i < 20; ++i) Key(Qt::Key_Plus);
    EXPECT_EQ(frameLook().PointSize, LargestPointSize);
    for (int i = 0; i < 20; ++i) Key(Qt::Key_Minus);
    EXPECT_EQ(frameLook().PointSize, SmallestPointSize);
    EXPECT_EQ(looks, 3 + 5 + 2 + 41);
}

// The scale bar: a round length as long as 120 pixels at most at the
// view's center, measured from the view (straight down, a unit of 10 m
// spans so many pixels); it and the north arrow show in the picture's
// bottom left corner, and not over an empty scene.
TEST_F(PlotLookTest, TheScaleBarMeasuresTheViewAndShowsInThePicture)
{
    Show(400, 300);
    m_plot->FitAll();
    Key(Qt::Key_T);
    const QImage frame = Frame();
    const ScaleBar& bar = m_plot->LastScaleBar();
    ASSERT_FALSE(bar.Text.empty());
    const CameraState& c = m_plot->Camera();
    const double pixelsPerUnit = ScreenOf({c.Center.x + 1.0, c.Center.y, c.Center.z}).x() - ScreenOf(c.Center).x();
    EXPECT_NEAR(bar.Pixels, bar.Metres / 10.0 * pixelsPerUnit, 1e-6);
    EXPECT_LE(bar.Pixels, 120.0);
    EXPECT_GT(bar.Pixels, 120.0 / 2.5);  // the next round length would not fit
    EXPECT_EQ(bar.Text, ScaleBarFor(10.0 / pixelsPerUnit, 120.0).Text);

    const double ratio = m_plot->View()->devicePixelRatioF();
    const auto whiteIn = [&](const QImage& image, QRect area) {
        int n = 0;
        const QRect device(area.topLeft() * ratio, area.size() * ratio);
        for (int y = device.top(); y <= device.bottom(); ++y)
            for (int x = device.left(); x <= device.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
        return n;
    };
    const QRect corner(0, 300 - 60, 200, 60);
    EXPECT_GT(whiteIn(frame, corner), 50);  // the arrow's white half and the bar
    EXPECT_EQ(whiteIn(frame, QRect(0, 0, 400, 200)), 0);

    m_plot->BoundsHook = [] { return std::optional<SceneBox>(); };
    EXPECT_EQ(whiteIn(Frame(), corner), 0);
}

// The position bar: a picked point's latitude and longitude in degrees,
// minutes and seconds and in decimal degrees, and its height, each after its
// label; emptied over empty space.
TEST_F(PlotLookTest, ThePositionBarShowsThePickedPoint)
{
    Show(400, 300);
    m_plot->PickHook = [this](PickPass& pass) {
        const Vec3& c = m_plot->Camera().Center;
        pass.TestPoint(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), 1u);
    };
    m_plot->ReportHook = [](std::uint32_t) { return QStringLiteral("report"); };
    m_plot->PositionHook = [](std::uint32_t hit) -> std::optional<GeoPoint> {
        if (hit != 0) return std::nullopt;
        return GeoPoint{35.6700958, 139.0 + 30.0 / 60.0 + 59.9996 / 3600.0, 3776.1};
    };
    Frame();
    const PanelBar& bar = *m_plot->StatusBarGeo;
    korvale::test::SendMouse(m_plot->View(), QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.PanelText(1).isEmpty(); }, korvale::test::GuiWaitMs));
    EXPECT_EQ(bar.PanelText(0), QString::fromUtf8("緯度 (JGD2011)"));
    EXPECT_EQ(bar.PanelText(1), QString::fromUtf8("35°40′12.345″N (35.6700958°)"));
    EXPECT_EQ(bar.PanelText(2), QString::fromUtf8("経度"));
    EXPECT_EQ(bar.PanelText(3), QString::fromUtf8("139°31′00.000″E (139.5166666°)"));
    EXPECT_EQ(bar.PanelText(4), QString::fromUtf8("標高"));
    EXPECT_EQ(bar.PanelText(5), QStringLiteral("3776.10 m"));
    EXPECT_EQ(bar.Panel(1)->accessibleName(), QString::fromUtf8("緯度 (JGD2011)"));
    EXPECT_EQ(bar.Panel(5)->accessibleName(), QString::fromUtf8("標高"));
    korvale::test::SendMouse(m_plot->View(), QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.PanelText(1).isEmpty(); }, korvale::test::GuiWaitMs));
    EXPECT_TRUE(bar.PanelText(5).isEmpty());
}

// The texts of a position, table of cases: southern and western signs,
// seconds that round up to the next minute, heights below sea level.
TEST(GeoText, PositionsReadAsDegreesMinutesSecondsAndDecimal)
{
    struct Case {
        double Degrees;
        bool Latitude;
        const char* Text;
    };
    const Case cases[] = {
        {35.6700958, true, "35°40′12.345″N (35.6700958°)"},
        {-33.8688197, true, "33°52′07.751″S (-33.8688197°)"},
        {139.0 + 59.0 / 60.0 + 59.99996 / 3600.0, false, "140°00′00.000″E (140.0000000°)"},
        {-0.5, false, "0°30′00.000″W (-0.5000000°)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Latitude ? LatitudeText(c.Degrees) : LongitudeText(c.Degrees), c.Text) << c.Degrees;
    EXPECT_EQ(HeightText(-3.456), "-3.46 m");
    EXPECT_EQ(HeightText(std::nan("")), "");
    struct Bar {
        double MetresPerPixel;
        const char* Text;
        double Pixels;
    };
    for (const Bar& b : {Bar{10.0, "1 km", 100.0}, Bar{4.0, "200 m", 50.0}, Bar{0.01, "1 m", 100.0},
                         Bar{0.004, "0.2 m", 50.0}, Bar{300.0, "20 km", 66.666666666666671}}) {
        const ScaleBar bar = ScaleBarFor(b.MetresPerPixel, 120.0);
        EXPECT_EQ(bar.Text, b.Text) << b.MetresPerPixel;
        EXPECT_DOUBLE_EQ(bar.Pixels, b.Pixels) << b.MetresPerPixel;
    }
}

// P, then two clicks on points: the profile hook hears of both; clicks on
// empty space do not count, and P again gives up.
TEST_F(PlotLookTest, PAndTwoClicksOnTheSurfaceAskForAProfile)
{
    Show(400, 300);
    // A point at the view's center, its name the pointer's x; none for a
    // pointer in the top left corner.
    m_plot->PickHook = [this](PickPass& pass) {
        if (m_plot->Camera().MouseX < 50 && m_plot->Camera().MouseY < 50) return;
        const Vec3& c = m_plot->Camera().Center;
        pass.TestPoint(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                       static_cast<std::uint32_t>(m_plot->Camera().MouseX) + 1u);
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    m_plot->ProfileHook = [&](std::uint32_t from, std::uint32_t to) { asked.emplace_back(from, to); };
    Frame();
    QTest::mouseClick(m_plot->View(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(asked.empty());  // not armed
    Key(Qt::Key_P);
    EXPECT_TRUE(m_plot->ProfileArmed());
    EXPECT_FALSE(m_plot->StatusBarMsg->PanelText(0).isEmpty());  // says what to click
    QTest::mouseClick(m_plot->View(), Qt::LeftButton, {}, QPoint(10, 10));  // nothing there
    QTest::mouseClick(m_plot->View(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseClick(m_plot->View(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(m_plot->View(), Qt::LeftButton, {}, QPoint(201, 151));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(200u, 201u));
    EXPECT_FALSE(m_plot->ProfileArmed());

    Key(Qt::Key_P);
    QTest::mouseClick(m_plot->View(), Qt::LeftButton, {}, QPoint(200, 150));
    Key(Qt::Key_P);  // given up
    QTest::mouseClick(m_plot->View(), Qt::LeftButton, {}, QPoint(201, 151));
    EXPECT_EQ(asked.size(), 1u);
}

// No panel's text is cut and none ends in an ellipsis, at the default size
// and at the widths of a 1366 x 768 screen, every bar shown and the longest
// texts in them; a text wraps, its bar as high as its lines.
TEST_F(PlotLookTest, NoPanelIsCutAtTheDefaultSizeNorAt1366)
{
    for (const QSize size : {QSize(640, 400), QSize(1366, 600), QSize(683, 500)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        m_plot = std::make_unique<TFPlot>();
        TFPlot& plot = *m_plot;
        plot.StatusBarPick->show();
        Show(size.width(), size.height());
        const QString report = QString::fromUtf8(
            "533945/東京都千代田区丸の内一:プロット番号 199799(998/199) 直行座標緯度:36961.38281250 "
            "経度:-18860.59179688 高さ:3776.09985352");
        plot.StatusBarMsg->SetPanelText(0, report);
        plot.StatusBarGeo->SetPanelText(1, QString::fromUtf8("35°40′12.345″N (35.6700958°)"));
        plot.StatusBarGeo->SetPanelText(3, QString::fromUtf8("139°31′00.000″E (139.5166667°)"));
        plot.StatusBarGeo->SetPanelText(5, QStringLiteral("-3776.10 m"));
        QTest::qWait(50);
        // The view kept its size: the bars had the room from the start.
        EXPECT_EQ(plot.View()->size(), QSize(size.width(), size.height()));
        for (const PanelBar* bar : {plot.StatusBarPick, plot.StatusBarMsg, plot.StatusBarGeo}) {
            for (int i = 0; i < bar->PanelCount(); ++i) {
                const QLabel* panel = bar->Panel(i);
                const QString where = bar->objectName() + QLatin1Char(' ') + QString::number(i);
                EXPECT_EQ(bar->ShownText(i), panel->text()) << where.toStdString();
                EXPECT_FALSE(bar->ShownText(i).contains(QChar(0x2026))) << where.toStdString();
                const QFontMetrics metrics(panel->font());
                const QRect room = panel->contentsRect().adjusted(1, 0, -1, 0);
                const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, panel->text());
                EXPECT_LE(needed.width(), room.width()) << where.toStdString();
                EXPECT_LE(needed.height(), room.height()) << where.toStdString();
                EXPECT_LE(panel->geometry().right(), bar->width()) << where.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace korvale::plot
