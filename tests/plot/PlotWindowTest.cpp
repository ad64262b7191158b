// The 3D plot window on a real display with a real OpenGL context (Mesa under
// Xvfb): caption and life cycle, the status bars, mouse navigation by real
// events, the viewport, frames read back from the framebuffer, and the pick
// on pointer moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QtGui/qopengl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "plot/GLPlot.h"
#include "plot/StatusText.h"
#include "plotfixture/PlotWindowFixture.h"
#include "support/Accessibility.h"
#include "support/TestSupport.h"

namespace korvale::plot {
namespace {

// Waits for a condition the event loop brings about (an X round trip, a
// paint); false if it has not come within the timeout.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs = korvale::test::GuiWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(5);
    }
    return true;
}

// Draws one point of 3 pixels in the given colour at a scene position.
void DrawPoint(double x, double y, double z, float r, float g, float b)
{
    glPointSize(3.0f);
    glColor3f(r, g, b);
    glBegin(GL_POINTS);
    glVertex3d(x, y, z);
    glEnd();
}

bool IsRed(QRgb pixel) { return qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0; }

// Releases a pressed button when the test ends, however it ends: QTest keeps
// the buttons it pressed for the whole process.
class ReleaseOnExit {
public:
    ReleaseOnExit(QWidget* widget, Qt::MouseButton button, QPoint at)
        : m_widget(widget), m_button(button), m_at(at)
    {
    }
    ~ReleaseOnExit() { QTest::mouseRelease(m_widget, m_button, {}, m_at); }
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

private:
    QWidget* m_widget;
    Qt::MouseButton m_button;
    QPoint m_at;
};

class PlotWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVALE_REQUIRE_DISPLAY();
        m_plot = std::make_unique<TFPlot>();
    }

    // Shows the window with a drawing area of width x height pixels and
    // waits until it is on screen and its context exists.
    void ShowWithView(int width, int height) { korvale::test::ShowPlot(*m_plot, width, height); }

    QImage Frame() { return m_plot->View()->grabFramebuffer(); }

    // Moves the pointer without buttons: the move event the window system
    // delivers, sent straight to the drawing area. (Warping the shared X
    // pointer would race with other suites' windows on the same display.)
    void MovePointer(QPoint pos)
    {
        QWidget* view = m_plot->View();
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(view->mapToGlobal(pos)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }

    std::unique_ptr<TFPlot> m_plot;
};

TEST_F(PlotWindowTest, CaptionHiddenAtStartAndCloseOnlyHides)
{
    TFPlot& plot = *m_plot;
    EXPECT_EQ(plot.windowTitle(), QString::fromUtf8("３Ｄプロット"));
    EXPECT_TRUE(plot.isWindow());
    EXPECT_FALSE(plot.isVisible());
    EXPECT_FALSE(plot.testAttribute(Qt::WA_QuitOnClose));

    ShowWithView(400, 300);
    plot.close();
    EXPECT_FALSE(plot.isVisible());
    plot.show();  // still there, as it was
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot, korvale::test::GuiWaitMs));
    EXPECT_EQ(plot.View()->size(), QSize(400, 300));
}

TEST_F(PlotWindowTest, StatusBarsAndTheirPanels)
{
    TFPlot& plot = *m_plot;
    EXPECT_TRUE(plot.StatusBar->isHidden());
    EXPECT_TRUE(plot.StatusBarC->isHidden());
    EXPECT_TRUE(plot.StatusBarPick->isHidden());
    EXPECT_FALSE(plot.StatusBarMsg->isHidden());
    EXPECT_EQ(plot.StatusBarMsg->PanelCount(), 1);
    EXPECT_EQ(plot.StatusBarMsg->PanelText(0),
              QString::fromUtf8("マウスの左ドラッグで回転、中ドラッグで移動、右ドラッグで拡大縮小"));

    struct PanelCase {
        PanelBar* Bar;
        int Index;
        const char* Text;
        int Width;
        bool Sunken;
    };
    const PanelCase panels[] = {
        {plot.StatusBar, 0, "XPOS", 35, false},   {plot.StatusBar, 1, "", 120, true},
        {plot.StatusBar, 8, "LOD", 30, false},    {plot.StatusBar, 9, "", 50, true},
        {plot.StatusBar, 10, "VW", 20, false},    {plot.StatusBar, 14, "Step", 30, true},
        {plot.StatusBar, 15, "", 50, true},       {plot.StatusBarC, 6, "The", 30, false},
        {plot.StatusBarC, 12, "YV", 30, false},   {plot.StatusBarC, 13, "", 120, true},
        {plot.StatusBarPick, 0, "PICKX", 40, false}, {plot.StatusBarPick, 5, "", 115, true},
        {plot.StatusBarPick, 6, "X", 30, false},  {plot.StatusBarPick, 10, "", 30, false},
    };
    for (const PanelCase& k : panels) {
        const QLabel* label = k.Bar->Panel(k.Index);
        ASSERT_NE(label, nullptr) << k.Bar->objectName().toStdString() << " " << k.Index;
        EXPECT_EQ(label->text(), QString::fromUtf8(k.Text));
        EXPECT_EQ(label->sizeHint().width(), k.Width) << k.Text;
        EXPECT_EQ(label->frameShadow() == QFrame::Sunken && label->frameShape() == QFrame::Panel,
                  k.Sunken)
            << k.Bar->objectName().toStdString() << " " << k.Index;
    }
    EXPECT_EQ(plot.StatusBar->PanelCount(), 16);
    EXPECT_EQ(plot.StatusBarC->PanelCount(), 14);
    EXPECT_EQ(plot.StatusBarPick->PanelCount(), 11);
    EXPECT_EQ(plot.StatusBarC->Panel(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(plot.StatusBar->Panel(99), nullptr);

    // All shown: the three bars on top in order, the message bar below the view.
    plot.StatusBar->show();
    plot.StatusBarC->show();
    plot.StatusBarPick->show();
    ShowWithView(500, 300);
    for (PanelBar* bar : {plot.StatusBar, plot.StatusBarC, plot.StatusBarPick})
        EXPECT_EQ(bar->height(), 19) << bar->objectName().toStdString();
    // The message bar keeps the lines a long pick report wraps onto, the
    // position bar those of its longest values.
    EXPECT_EQ(plot.StatusBarMsg->height(), plot.StatusBarMsg->HeightForWidth(500));
    EXPECT_GT(plot.StatusBarMsg->height(), 19);
    EXPECT_EQ(plot.StatusBarGeo->height(), plot.StatusBarGeo->HeightForWidth(500));
    EXPECT_LT(plot.StatusBar->y(), plot.StatusBarC->y());
    EXPECT_LT(plot.StatusBarC->y(), plot.StatusBarPick->y());
    EXPECT_LT(plot.StatusBarPick->y(), plot.View()->y());
    EXPECT_GT(plot.StatusBarMsg->y(), plot.View()->y());
    EXPECT_GT(plot.StatusBarGeo->y(), plot.StatusBarMsg->y());
}

TEST_F(PlotWindowTest, FirstFrameShowsTheResetCamera)
{
    TFPlot& plot = *m_plot;
    ShowWithView(400, 300);
    Frame();
    struct Expected {
        PanelBar* Bar;
        int Index;
        const char* Text;
    };
    const Expected values[] = {
        {plot.StatusBar, 1, "0"},     {plot.StatusBar, 3, "1000"},  {plot.StatusBar, 5, "1000"},
        {plot.StatusBar, 7, "0"},     {plot.StatusBar, 9, "0"},     {plot.StatusBar, 11, "0"},
        {plot.StatusBar, 13, "0"},    {plot.StatusBar, 15, ""},     {plot.StatusBarC, 1, "0"},
        {plot.StatusBarC, 3, "1"},    {plot.StatusBarC, 5, "0"},    {plot.StatusBarC, 7, "0"},
        {plot.StatusBarC, 9, "1"},    {plot.StatusBarC, 11, "0-0"}, {plot.StatusBarC, 13, "0-0"},
        {plot.StatusBarPick, 1, ""},  {plot.StatusBarPick, 7, "0"}, {plot.StatusBarPick, 9, "0"},
    };
    for (const Expected& k : values)
        EXPECT_EQ(k.Bar->PanelText(k.Index).toStdString(), k.Text)
            << k.Bar->objectName().toStdString() << " " << k.Index;
}

TEST_F(PlotWindowTest, ClicksWithModifiersToggleTheBars)
{
    TFPlot& plot = *m_plot;
    ShowWithView(400, 300);
    const QPoint at(200, 150);
    QTest::mouseClick(plot.View(), Qt::LeftButton, Qt::ShiftModifier, at);
    EXPECT_FALSE(plot.StatusBar->isHidden());
    EXPECT_TRUE(plot.StatusBarC->isHidden());
    QTest::mouseClick(plot.View(), Qt::LeftButton, Qt::ShiftModifier, at);
    EXPECT_TRUE(plot.StatusBar->isHidden());

    QTest::mouseClick(plot.View(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, at);
    EXPECT_TRUE(plot.StatusBar->isHidden());
    EXPECT_FALSE(plot.StatusBarC->isHidden());
    EXPECT_FALSE(plot.StatusBarPick->isHidden());
    EXPECT_EQ(plot.Camera().PressModifiers, AltBit | CtrlBit | LeftBit);

    // The second press of a double click is no second click.
    QTest::mouseClick(plot.View(), Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseDClick(plot.View(), Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseRelease(plot.View(), Qt::LeftButton, Qt::ShiftModifier, at);
    EXPECT_FALSE(plot.StatusBar->isHidden());
    EXPECT_EQ(plot.Camera().PressModifiers, ShiftBit | LeftBit | DoubleClickBit);

    // A click of another button toggles nothing.
    QTest::mouseClick(plot.View(), Qt::RightButton, Qt::ShiftModifier, at);
    EXPECT_FALSE(plot.StatusBar->isHidden());
}

TEST_F(PlotWindowTest, LeftDragTurnsByThePerEventStep)
{
    TFPlot& plot = *m_plot;
    ShowWithView(400, 300);
    QTest::mousePress(plot.View(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(plot.Camera().FirstDrag);
    EXPECT_NEAR(plot.Camera().Radius, std::sqrt(999.0 * 999.0 + 1000.0 * 1000.0), 1e-9);
    QTest::mouseMove(plot.View(), QPoint(150, 100));
    EXPECT_DOUBLE_EQ(plot.Camera().DeltaTheta, -0.008726646210833333);
    const double theta = plot.Camera().Theta;
    EXPECT_NEAR(theta, TwoPiApprox - 0.008726646210833333, 1e-12);
    QTest::mouseMove(plot.View(), QPoint(150, 100));
    EXPECT_NEAR(plot.Camera().Theta, theta - 0.008726646210833333, 1e-12);
    EXPECT_EQ(plot.Camera().MouseX, 150);

    // Right joins and leaves again: the left anchor moves to the latest pointer.
    QTest::mousePress(plot.View(), Qt::RightButton, {}, QPoint(150, 100));
    QTest::mouseMove(plot.View(), QPoint(170, 120));
    QTest::mouseRelease(plot.View(), Qt::RightButton, {}, QPoint(175, 125));
    EXPECT_EQ(plot.Camera().DragAnchors[0].X, 170);
    EXPECT_EQ(plot.Camera().DragAnchors[0].Y, 120);
    QTest::mouseRelease(plot.View(), Qt::LeftButton, {}, QPoint(170, 120));

    // The frame after the drag shows the new angle.
    Frame();
    EXPECT_EQ(plot.StatusBarC->PanelText(7).toStdString(),
              FormatStatusReal(plot.Camera().Theta));
}

// Regression: a middle drag over a view squeezed to no height divided by 0 and
// left the camera NaN (and the view black) for good.
TEST_F(PlotWindowTest, DragOverAViewSqueezedToNothingKeepsTheCameraFinite)
{
    TFPlot& plot = *m_plot;
    ShowWithView(400, 300);
    QTest::mousePress(plot.View(), Qt::MiddleButton, {}, QPoint(100, 100));
    // Regression: the button stayed down in QTest's pointer state, so every
    // later test of the process pressed with the middle button held too.
    const ReleaseOnExit release(plot.View(), Qt::MiddleButton, QPoint(160, 100));
    plot.resize(400, PanelBar::BarHeight);
    ASSERT_TRUE(WaitFor([&] { return plot.View()->height() == 0; }));
    QWidget* view = plot.View();
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 100), QPointF(view->mapToGlobal(QPoint(160, 100))),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    const CameraState& c = plot.Camera();
    for (double v : {c.Eye.x, c.Eye.y, c.Eye.z, c.Center.x, c.Center.y, c.Center.z})
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(PlotWindowTest, ViewportIsTheDrawingArea)
{
    TFPlot& plot = *m_plot;
    ShowWithView(1000, 600);
    const double ratio = plot.View()->devicePixelRatioF();
    const int w = static_cast<int>(std::lround(1000 * ratio));
    const int h = static_cast<int>(std::lround(600 * ratio));
    EXPECT_EQ(plot.Viewport(), (std::array<int, 4>{0, 0, w, h}));
    EXPECT_DOUBLE_EQ(plot.Aspect(), static_cast<double>(w) / h);

    plot.resize(300, 500 + plot.StatusBarMsg->HeightForWidth(300) + plot.StatusBarGeo->HeightForWidth(300));
    // The bars take their lines at the new width as the layout settles.
    ASSERT_TRUE(WaitFor([&] {
        return plot.Viewport()[2] == std::lround(300 * ratio) && plot.Viewport()[3] == std::lround(500 * ratio);
    })) << plot.Viewport()[2] << "x" << plot.Viewport()[3];
    EXPECT_DOUBLE_EQ(plot.Aspect(), static_cast<double>(plot.Viewport()[2]) / plot.Viewport()[3]);
}

TEST_F(PlotWindowTest, DrawHookPointAtTheCenterLandsOnTheCenterPixel)
{
    TFPlot& plot = *m_plot;
    ShowWithView(400, 300);
    plot.DrawHook = [](const FrameView&) { DrawPoint(0.0, 1.0, 0.0, 1.0f, 0.0f, 0.0f); };  // the view center
    const QImage frame = Frame();
    ASSERT_EQ(frame.size(), QSize(400, 300) * plot.View()->devicePixelRatioF());
    EXPECT_TRUE(IsRed(frame.pixel(frame.width() / 2, frame.height() / 2)))
        << std::hex << frame.pixel(frame.width() / 2, frame.height() / 2);
    EXPECT_EQ(frame.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(frame.width() / 2 + 10, frame.height() / 2), qRgb(0, 0, 0));
}

TEST_F(PlotWindowTest, WithoutHooksFramesAreBlackAndMovesEmptyTheMessage)
{
    TFPlot& plot = *m_plot;
    ShowWithView(200, 150);
    const QImage frame = Frame();
    int lit = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y) != qRgb(0, 0, 0)) ++lit;
    EXPECT_EQ(lit, 0);

    ASSERT_FALSE(plot.StatusBarMsg->PanelText(0).isEmpty());
    MovePointer(QPoint(60, 70));
    EXPECT_TRUE(plot.StatusBarMsg->PanelText(0).isEmpty());
    EXPECT_EQ(plot.Camera().MouseX, 60);
    EXPECT_EQ(plot.Camera().MouseY, 70);
    // A plain move draws no frame: the pointer bar still shows the frame's values.
    EXPECT_EQ(plot.StatusBarPick->PanelText(7), QStringLiteral("0"));
}

// Finds the center of the red pixels of a frame (image coordinates, y down).
QPoint RedCenter(const QImage& frame)
{
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (IsRed(frame.pixel(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0) return {-1, -1};
    return {static_cast<int>(sx / n), static_cast<int>(sy / n)};
}

TEST_F(PlotWindowTest, PointerMovePicksThePointUnderIt)
{
    TFPlot& plot = *m_plot;
    ShowWithView(400, 300);
    ASSERT_EQ(plot.View()->devicePixelRatioF(), 1.0);  // pointer and frame pixels coincide here
    // A point off the center in both directions, so a flipped or shifted
    // pointer would miss it.
    const float px = 120.0f, py = 1.0f, pz = -250.0f;
    plot.DrawHook = [&](const FrameView&) { DrawPoint(px, py, pz, 1.0f, 0.0f, 0.0f); };
    int picks = 0;
    plot.PickHook = [&](PickPass& pass) {
        ++picks;
        pass.TestPoint(px, py, pz, 0x01000005u);
    };
    plot.ReportHook = [](std::uint32_t hit) { return QStringLiteral("hit %1").arg(hit); };

    const QPoint onPoint = RedCenter(Frame());
    ASSERT_NE(onPoint, QPoint(-1, -1));
    ASSERT_GT(std::abs(onPoint.x() - 200) + std::abs(onPoint.y() - 150), 20);

    const QString report = QStringLiteral("hit 16777220");  // name 0x01000005 - 1
    for (const QPoint offset : {QPoint(0, 0), QPoint(1, 1), QPoint(-1, 0), QPoint(1, -1)}) {
        MovePointer(onPoint + offset);
        EXPECT_EQ(plot.StatusBarMsg->PanelText(0), report) << offset.x() << "," << offset.y();
    }
    for (const QPoint offset : {QPoint(4, 0), QPoint(0, 4), QPoint(0, -4), QPoint(-4, 0)}) {
        MovePointer(onPoint + offset);
        EXPECT_TRUE(plot.StatusBarMsg->PanelText(0).isEmpty()) << offset.x() << "," << offset.y();
    }
    EXPECT_GT(picks, 0);
}

// Set in the run of PanelTextsReachAssistiveTechnologyAndFollowChanges that
// PanelTextChangesAreSentWhileAReaderListens starts under an accessibility bus.
constexpr const char* BusChildVariable = "KORVALE_PLOT_ACCESSIBILITY_BUS_CHILD";
constexpr const char* EventsCheckedMark = "accessibility events checked";

// What a reader on the accessibility bus reads of this application's objects
// named name (tests/plot/atspi_read.py): a line role|name|description|text
// each. The window answers the reader's calls meanwhile.
QString ReadOverTheBus(const QString& name)
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QString::fromStdString((korvale::test::SourceDir() / "tests" / "plot" / "atspi_read.py").string()),
                  QCoreApplication::applicationName(), name});
    EXPECT_TRUE(WaitFor([&] { return reader.state() == QProcess::NotRunning; }));
    reader.waitForFinished();
    return QString::fromUtf8(reader.readAll());
}

// The panels gave assistive technology only their names: the pick panel read
// as "メッセージ", with no text, and the camera numbers as their labels. Each
// panel's text is now its value, description and text, after a real pick as
// after a turn of the camera; where a reader listens (an accessibility bus is
// up, which Qt needs before it sends anything) each change is sent as an
// event.
TEST_F(PlotWindowTest, PanelTextsReachAssistiveTechnologyAndFollowChanges)
{
    const bool busChild = std::getenv(BusChildVariable) != nullptr;
    if (busChild) {
        ASSERT_TRUE(WaitFor([] { return QAccessible::isActive(); })) << "the accessibility bus is not up";
    }
    const bool listening = QAccessible::isActive();
    TFPlot& plot = *m_plot;
    ShowWithView(400, 300);
    plot.StatusBarC->show();
    const float px = 120.0f, py = 1.0f, pz = -250.0f;
    plot.DrawHook = [&](const FrameView&) { DrawPoint(px, py, pz, 1.0f, 0.0f, 0.0f); };
    plot.PickHook = [&](PickPass& pass) { pass.TestPoint(px, py, pz, 0x01000005u); };
    plot.ReportHook = [](std::uint32_t hit) { return QStringLiteral("hit %1").arg(hit); };
    const QPoint onPoint = RedCenter(Frame());
    ASSERT_NE(onPoint, QPoint(-1, -1));
    korvale::test::AccessibleEvents events;
    const auto sent = [&](const QObject* panel, QAccessible::Event type) { return !listening || events.Seen(panel, type); };

    QLabel* message = plot.StatusBarMsg->Panel(0);
    QAccessibleInterface* panel = korvale::test::FindAccessible(message);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->role(), QAccessible::StaticText);
    ASSERT_NE(panel->textInterface(), nullptr);
    const auto readsAs = [](QAccessibleInterface* iface, const QString& text) {
        for (QAccessible::Text kind : {QAccessible::Value, QAccessible::Description})
            EXPECT_EQ(iface->text(kind), text) << kind;
        QAccessibleTextInterface* shown = iface->textInterface();
        EXPECT_EQ(shown->text(0, shown->characterCount()), text);
    };
    readsAs(panel, plot.StatusBarMsg->PanelText(0));  // the help text
    EXPECT_FALSE(plot.StatusBarMsg->PanelText(0).isEmpty());

    struct Move {
        QPoint At;
        QString Shown;
    };
    for (const Move& m : {Move{onPoint, QStringLiteral("hit 16777220")}, Move{onPoint + QPoint(0, 40), QString()}}) {
        SCOPED_TRACE(m.Shown.toStdString());
        events.Clear();
        MovePointer(m.At);
        ASSERT_EQ(plot.StatusBarMsg->PanelText(0), m.Shown);
        EXPECT_EQ(panel->text(QAccessible::Name), QString::fromUtf8("メッセージ"));
        readsAs(panel, m.Shown);
        for (QAccessible::Event type : {QAccessible::TextUpdated, QAccessible::ValueChanged, QAccessible::DescriptionChanged})
            EXPECT_TRUE(sent(message, type)) << type;
        // And over the bus, as Orca asks for it: the panel's description
        // and text.
        if (busChild && !m.Shown.isEmpty()) {
            const QString read = ReadOverTheBus(QString::fromUtf8("メッセージ"));
            EXPECT_TRUE(read.contains(QString::fromUtf8("|メッセージ|") + m.Shown + QStringLiteral("|") + m.Shown))
                << read.toStdString();
        }
    }

    // The camera's numbers: a turn changes Theta in the center bar.
    QLabel* theta = plot.StatusBarC->Panel(7);
    QAccessibleInterface* thetaPanel = korvale::test::FindAccessible(theta);
    ASSERT_NE(thetaPanel, nullptr);
    EXPECT_EQ(thetaPanel->text(QAccessible::Name), QStringLiteral("The"));
    events.Clear();
    QTest::keyClick(plot.View(), Qt::Key_Left);
    const QString turned = QString::fromStdString(FormatStatusReal(plot.Camera().Theta));
    ASSERT_NE(plot.Camera().Theta, 0.0);
    EXPECT_TRUE(WaitFor([&] { return thetaPanel->text(QAccessible::Value) == turned; }))
        << thetaPanel->text(QAccessible::Value).toStdString();
    readsAs(thetaPanel, turned);
    EXPECT_TRUE(sent(theta, QAccessible::ValueChanged));
    if (listening && !HasFailure()) std::printf("%s\n", EventsCheckedMark);
}

// Qt sends accessibility events only while a reader listens on an
// accessibility bus: the test above runs again in a session of its own with
// one up (dbus-run-session, at-spi-bus-launcher), as it is with Orca running.
TEST(PlotAccessibilityBusTest, PanelTextChangesAreSentWhileAReaderListens)
{
    KORVALE_REQUIRE_DISPLAY();
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    if (!QFileInfo(launcher).isExecutable()) launcher = QStandardPaths::findExecutable(QStringLiteral("at-spi-bus-launcher"));
    if (session.isEmpty() || launcher.isEmpty()) {
        if (std::getenv("CI")) FAIL() << "dbus-run-session and at-spi-bus-launcher are needed (scripts/deps.sh)";
        GTEST_SKIP() << "no dbus-run-session or at-spi-bus-launcher here";
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(BusChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The launcher goes with the session's bus when the test has ended.
    child.start(session, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("\"$0\" --launch-immediately & exec \"$1\" \"$2\""), launcher,
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=PlotWindowTest.PanelTextsReachAssistiveTechnologyAndFollowChanges")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromLatin1(EventsCheckedMark))) << output.toStdString();
}

TEST_F(PlotWindowTest, RedrawRequestsCoalesceAndFramesDoNotPump)
{
    TFPlot& plot = *m_plot;
    int frames = 0;
    plot.DrawHook = [&](const FrameView&) { ++frames; };
    plot.Redraw();  // hidden: nothing is drawn
    QApplication::processEvents();
    EXPECT_EQ(frames, 0);

    ShowWithView(300, 200);
    ASSERT_TRUE(WaitFor([&] { return frames > 0; }));
    QTest::qWait(50);
    frames = 0;
    for (int i = 0; i < 100; ++i) plot.Redraw();
    ASSERT_TRUE(WaitFor([&] { return frames > 0; }));
    QTest::qWait(50);
    EXPECT_LE(frames, 2);

    // A zero timer due before the frame must not fire inside it.
    bool timerFired = false;
    bool firedInsideFrame = true;
    QTimer::singleShot(0, &plot, [&] { timerFired = true; });
    plot.DrawHook = [&](const FrameView&) { firedInsideFrame = timerFired; };
    Frame();
    EXPECT_FALSE(firedInsideFrame);
    EXPECT_TRUE(WaitFor([&] { return timerFired; }));
}

TEST_F(PlotWindowTest, CenterViewAndPlacementBeforeTheFirstShow)
{
    TFPlot& plot = *m_plot;
    // The camera is ready from creation, so a centering before the first show
    // is kept.
    plot.CenterView(500, -3000);
    EXPECT_EQ(plot.Camera().Center.x, 500.0);
    EXPECT_EQ(plot.Camera().Eye.z, -2000.0);
    EXPECT_EQ(plot.Camera().Eye.y, 1000.0);

    // Beside a main window on the left of the (single) screen, up to its right edge.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    if (QGuiApplication::screens().size() != 1 || screen->geometry().x() != 0)
        GTEST_SKIP() << "placement check expects one screen at the origin";
    const int screenWidth = screen->geometry().width();
    plot.PlaceBeside(QRect(0, 50, 400, 700));
    EXPECT_EQ(plot.frameGeometry().topLeft(), QPoint(400, 50));
    EXPECT_EQ(plot.frameGeometry().width(), screenWidth - 400);
    EXPECT_EQ(plot.frameGeometry().height(), 700);

    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot, korvale::test::GuiWaitMs));
    QApplication::processEvents();
    EXPECT_EQ(plot.Camera().Center.x, 500.0);
}

// Without any OpenGL the window must still open and close, draw nothing, pick
// nothing, and not crash. The suite reruns itself with GL switched off on the
// X connection, as on a display without GLX.
TEST(PlotWindowNoGLTest, WithoutGLTheWindowDrawsAndPicksNothing)
{
    KORVALE_REQUIRE_DISPLAY();
    if (std::getenv("KORVALE_PLOT_NO_GL_CHILD") == nullptr) {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "GL can be switched off only on X11";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        env.insert(QStringLiteral("KORVALE_PLOT_NO_GL_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PlotWindowNoGLTest.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }

    TFPlot plot;
    int frames = 0;
    plot.DrawHook = [&](const FrameView&) { ++frames; };
    plot.PickHook = [](PickPass& pass) { pass.TestPoint(0.0f, 1.0f, 0.0f, 1u); };
    plot.ReportHook = [](std::uint32_t) { return QStringLiteral("hit"); };
    EXPECT_EQ(plot.Camera().Radius, 0.0);  // never reset: no context
    plot.resize(300, 200);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot, korvale::test::GuiWaitMs));
    plot.Redraw();
    QTest::qWait(50);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(plot.View()->grabFramebuffer().isNull());
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 100), QPointF(150, 100), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot.View(), &move);
    EXPECT_TRUE(plot.StatusBarMsg->PanelText(0).isEmpty());  // no hit
    plot.close();
    EXPECT_FALSE(plot.isVisible());
}

}  // namespace
}  // namespace korvale::plot
