#include "plot/GLPlot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGui/qopengl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/Placement.h"
#include "plot/StatusText.h"

namespace korvale::plot {

// The drawing area: forwards Qt's GL, mouse and key callbacks to the window.
class PlotView final : public QOpenGLWidget {
public:
    PlotView(TFPlot& plot, QWidget* parent) : QOpenGLWidget(parent), m_plot(plot) {}

protected:
    void initializeGL() override { if (m_plot.SetupGL()) m_plot.ApplyViewAndLights(); }
    void paintGL() override { m_plot.FormPaint(); }
    void resizeGL(int w, int h) override { m_plot.FormResize(w, h); }
    void mousePressEvent(QMouseEvent* e) override { m_plot.FormMouseDown(*e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { m_plot.FormMouseDown(*e); }
    void mouseMoveEvent(QMouseEvent* e) override { m_plot.FormMouseMove(*e); }
    void mouseReleaseEvent(QMouseEvent* e) override { m_plot.FormMouseUp(*e); }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!m_plot.FormKeyDown(*e)) QOpenGLWidget::keyPressEvent(e);
    }

private:
    TFPlot& m_plot;
};

namespace {

constexpr double PickRegionPixels = 5.0;
// Of the eye's distance from the center, the nearest the near plane comes.
constexpr double NearPlaneShare = 1.0 / 1000.0;

// The pixel under the pointer: positions can be fractional at fractional
// pixel ratios, and a pixel holds every position up to its right edge.
QPoint PixelOf(const QMouseEvent& event)
{
    const QPointF p = event.position();
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

const char* const HelpText =
    "マウスの左ドラッグで回転、中ドラッグで移動、右ドラッグで拡大縮小";

const char* const KeysText =
    "キー操作\n"
    "矢印: 回転\n"
    "Shift+矢印: 移動\n"
    "Page Up / Page Down: 拡大 / 縮小\n"
    "Home: 全体を表示\n"
    "T: 真上から見る (北が上)\n"
    "S: 面 / 点の切り替え\n"
    "E: 高さの強調 (x1, x2, x5, x10)\n"
    "C: 色分け (段彩, 連続, 灰色)\n"
    "R: 起伏図 (なし, 陰影, CS立体図, 傾斜, 開度)\n"
    "+ / -: 点の大きさ\n"
    "P: 断面図 (地表を2回クリック)\n"
    "L: 凡例の表示 / 非表示\n"
    "Ctrl+S: 画像の保存";

// What the message bar keeps room for from the start: a pick report of a
// long region name with every digit, so that the bar has the lines it needs
// before the first report and the view does not move when one comes.
const char* const LongestReport =
    "000000/ＸＸＸＸＸＸＸＸＸＸＸＸＸ:プロット番号 00000000(00000/00000) "
    "直行座標緯度:-000000.00000000 経度:-000000.00000000 高さ:-0000.00000000";

using PanelLayout = PanelBar::PanelLayout;
using Bevel = PanelBar::Bevel;
using Content = PanelBar::Content;

PanelLayout Label(const char* text, int width, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    return {QString::fromUtf8(text), width, Bevel::Flat, align, Content::Label, {}};
}
PanelLayout Value(int width)
{
    return {QString(), width, Bevel::Sunken, Qt::AlignLeft | Qt::AlignVCenter, Content::Number, {}};
}

constexpr Qt::Alignment Centered = Qt::AlignHCenter | Qt::AlignVCenter;

std::vector<PanelLayout> CameraBarPanels()
{
    PanelLayout step = Label("Step", 30);
    step.Look = Bevel::Sunken;
    return {Label("XPOS", 35), Value(120), Label("YPOS", 35), Value(120), Label("ZPOS", 35),
            Value(120),        Label("RAD", 30),  Value(120), Label("LOD", 30),  Value(50),
            Label("VW", 20),   Value(120),        Label("VH", 20), Value(120), step,
            Value(50)};
}

std::vector<PanelLayout> CenterBarPanels()
{
    return {Label("XC", 35, Centered),  Value(120), Label("YC", 35, Centered),  Value(120),
            Label("ZC", 35, Centered),  Value(120), Label("The", 30, Centered), Value(120),
            Label("Ome", 30, Centered), Value(120), Label("XV", 30, Centered),  Value(120),
            Label("YV", 30, Centered),  Value(120)};
}

std::vector<PanelLayout> PickBarPanels()
{
    return {Label("PICKX", 40), Value(115),  Label("PICKY", 40),         Value(115),
            Label("PICKZ", 40), Value(115),  Label("X", 30, Centered),    Value(50),
            Label("Y", 30, Centered), Value(50), Label("", 30)};
}

std::vector<PanelLayout> GeoBarPanels()
{
    const auto value = [](const char* longest) {
        return PanelLayout{QString(), 1, Bevel::Sunken, Qt::AlignLeft | Qt::AlignVCenter, Content::Text,
                           QString::fromUtf8(longest)};
    };
    // Each panel as wide as its text: 1 asks for no more.
    return {Label("緯度 (JGD2011)", 1), value("00°00′00.000″N (-00.0000000°)"),
            Label("経度", 1),           value("000°00′00.000″E (-000.0000000°)"),
            Label("標高", 1),           value("-0000.00 m")};
}

QString Real(double value) { return QString::fromStdString(FormatStatusReal(value)); }
QString Integer(std::int64_t value) { return QString::fromStdString(FormatStatusInteger(value)); }

// Whether an OpenGL context in the default format can be created and made
// current here. Asked once per process: the answer does not change.
bool CanCreateGLContext()
{
    static const bool canCreate = [] {
        QOpenGLContext context;
        context.setFormat(QSurfaceFormat::defaultFormat());
        if (!context.create()) return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
        context.doneCurrent();
        return true;
    }();
    return canCreate;
}

void LoadMatrix(GLenum mode, const Mat4& matrix)
{
    glMatrixMode(mode);
    glLoadMatrixd(matrix.data());
}

// Screen readers take the plot window for a window, as it is one; a plain
// widget would be announced as a client area.
QAccessibleInterface* PlotAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TFPlot::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// The legend's head lines: the title, and an exaggeration note when heights
// are stretched.
QStringList LegendHeads(const QString& title, int exaggeration)
{
    QStringList heads{title};
    if (exaggeration > 1) heads << QStringLiteral("高さ ×%1").arg(exaggeration);
    return heads;
}

// The legend as an image: a dark, half-transparent panel with the head lines
// and a swatch and label per item. Rows run top to bottom here; the caller
// flips them for the GL.
QImage LegendPicture(const QString& title, const std::vector<LegendItem>& items, int exaggeration,
                     const QFont& font, qreal ratio)
{
    const QFontMetrics metrics(font);
    constexpr int Pad = 6, SwatchWidth = 16, Gap = 6;
    const int line = metrics.height();
    const QStringList heads = LegendHeads(title, exaggeration);
    int width = 0;
    for (const QString& head : heads) width = std::max(width, metrics.horizontalAdvance(head));
    for (const LegendItem& item : items)
        width = std::max(width, SwatchWidth + Gap + metrics.horizontalAdvance(item.Label));
    const QSize size(width + 2 * Pad,
                     2 * Pad + line * static_cast<int>(heads.size() + items.size()) + Pad / 2);
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGBA8888);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(0, 0, 0, 170));
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    painter.setPen(Qt::white);
    int y = Pad;
    for (const QString& head : heads) {
        painter.drawText(QRect(Pad, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, head);
        y += line;
    }
    y += Pad / 2;
    for (const LegendItem& item : items) {
        painter.fillRect(QRect(Pad, y + (line - 10) / 2, SwatchWidth, 10), item.Color);
        painter.drawText(QRect(Pad + SwatchWidth + Gap, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                         item.Label);
        y += line;
    }
    painter.end();
    return image.mirrored(false, true);
}

// Where a scene point lands in the viewport, device pixels from the bottom
// left; no value for a point behind the eye.
std::optional<std::array<double, 2>> WindowOf(const Mat4& clip, const std::array<int, 4>& viewport, const Vec3& p)
{
    const Mat4& m = clip;
    const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (!(w > 0.0)) return std::nullopt;
    const double x = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w;
    const double y = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w;
    return std::array<double, 2>{viewport[0] + (x + 1.0) * 0.5 * viewport[2], viewport[1] + (y + 1.0) * 0.5 * viewport[3]};
}

// The scale bar and the north arrow as an image (rows top to bottom; the
// caller flips them): the arrow turned by `north` degrees clockwise from the
// top, with an N, and the bar with its length above it, on the legend's dark
// panel.
QImage OverlayPicture(const ScaleBar& bar, std::optional<double> north, const QFont& font, qreal ratio)
{
    const QFontMetrics metrics(font);
    constexpr int Pad = 6, Arrow = 34, Gap = 10;
    const int barWidth = static_cast<int>(std::lround(bar.Pixels));
    const QString text = QString::fromStdString(bar.Text);
    const int barBlock = std::max(barWidth, metrics.horizontalAdvance(text));
    const QSize size(2 * Pad + Arrow + (barWidth > 0 ? Gap + barBlock : 0), 2 * Pad + Arrow);
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGBA8888);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(0, 0, 0, 170));
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (north) {
        painter.save();
        painter.translate(Pad + Arrow / 2.0, Pad + Arrow / 2.0);
        painter.rotate(*north);
        const double h = Arrow / 2.0 - 1.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygonF{QPointF(0, -h), QPointF(h * 0.45, h * 0.2), QPointF(0, 0), QPointF(-h * 0.45, h * 0.2)});
        painter.setBrush(QColor(120, 120, 120));
        painter.drawPolygon(QPolygonF{QPointF(0, h), QPointF(h * 0.45, h * 0.2), QPointF(0, 0), QPointF(-h * 0.45, h * 0.2)});
        painter.restore();
        painter.setPen(QColor(255, 80, 60));
        painter.drawText(QRect(Pad, Pad, Arrow, Arrow), Qt::AlignCenter, QStringLiteral("N"));
    }
    if (barWidth > 0) {
        const int left = Pad + Arrow + Gap, base = Pad + Arrow - 4;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::white);
        painter.drawText(QRect(left, Pad, barBlock, base - Pad - 4), Qt::AlignLeft | Qt::AlignBottom, text);
        painter.fillRect(QRect(left, base - 3, barWidth, 4), Qt::white);
        painter.fillRect(QRect(left + barWidth / 2, base - 3, barWidth - barWidth / 2, 4), QColor(60, 60, 60));
        painter.drawRect(QRect(left, base - 4, barWidth - 1, 5));
    }
    painter.end();
    return image.mirrored(false, true);
}

}  // namespace

TFPlot::TFPlot(QWidget* parent) : QWidget(parent, Qt::Window)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(PlotAccessible);
        return true;
    }();
    (void)accessibleInstalled;

    setWindowTitle(QString::fromUtf8("３Ｄプロット"));
    setAccessibleName(windowTitle());
    // Closing the main window ends the program even while this one is shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont form = font();
    form.setFamilies({QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")});
    form.setPixelSize(12);
    setFont(form);

    StatusBar = new PanelBar(CameraBarPanels(), QString::fromUtf8("カメラ"), this);
    StatusBarC = new PanelBar(CenterBarPanels(), QString::fromUtf8("注視点"), this);
    StatusBarPick = new PanelBar(PickBarPanels(), QString::fromUtf8("ポインタ"), this);
    StatusBarMsg = new PanelBar({PanelLayout{QString::fromUtf8(HelpText), 0, Bevel::Sunken,
                                             Qt::AlignLeft | Qt::AlignVCenter, Content::Text,
                                             QString::fromUtf8(LongestReport)}},
                                QString::fromUtf8("メッセージ"), this);
    StatusBarGeo = new PanelBar(GeoBarPanels(), QString::fromUtf8("位置"), this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBarC->setObjectName(QStringLiteral("StatusBarC"));
    StatusBarPick->setObjectName(QStringLiteral("StatusBarPick"));
    StatusBarMsg->setObjectName(QStringLiteral("StatusBarMsg"));
    StatusBarGeo->setObjectName(QStringLiteral("StatusBarGeo"));
    StatusBarMsg->setToolTip(QString::fromUtf8(KeysText));
    StatusBar->hide();
    StatusBarC->hide();
    StatusBarPick->hide();

    // Where no GL context can be made, Qt cannot compose a GL widget into a
    // window (it fails at the window's first paint), so the drawing area then
    // stays outside the window, never shown, and a plain black area takes its
    // place: nothing is drawn and nothing is picked.
    const bool haveGL = CanCreateGLContext();
    m_view = new PlotView(*this, haveGL ? this : nullptr);
    m_view->setMouseTracking(true);  // plain moves pick too
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setAccessibleName(windowTitle());
    QWidget* area = m_view;
    if (!haveGL) {
        m_detachedView.reset(m_view);
        area = new QWidget(this);
        QPalette black = area->palette();
        black.setColor(QPalette::Window, Qt::black);
        area->setPalette(black);
        area->setAutoFillBackground(true);
        area->setAccessibleName(windowTitle());
    }
    setFocusProxy(area);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(StatusBar);
    layout->addWidget(StatusBarC);
    layout->addWidget(StatusBarPick);
    layout->addWidget(area, 1);
    layout->addWidget(StatusBarMsg);
    layout->addWidget(StatusBarGeo);
    resize(640, 480);

    m_soonTimer.setSingleShot(true);
    connect(&m_soonTimer, &QTimer::timeout, this, &TFPlot::Redraw);

    if (haveGL) ResetCamera(m_camera);
}

TFPlot::~TFPlot() = default;

QOpenGLWidget* TFPlot::View() const { return m_view; }

void TFPlot::closeEvent(QCloseEvent* event)
{
    hide();
    // Releases of buttons held now go elsewhere.
    m_buttonsDown = {};
    m_clickArmed = false;
    event->ignore();
}

void TFPlot::keyPressEvent(QKeyEvent* event)
{
    if (!FormKeyDown(*event)) QWidget::keyPressEvent(event);
}

void TFPlot::CenterView(double sceneCenterX, double sceneCenterZ)
{
    korvale::plot::CenterView(m_camera, sceneCenterX, sceneCenterZ);
}

void TFPlot::FitAll()
{
    if (!BoundsHook || m_camera.FieldOfView <= 0.0) return;
    const std::optional<SceneBox> bounds = BoundsHook();
    if (!bounds) return;
    SceneBox drawn = *bounds;
    drawn.Min.y *= Exaggeration();
    drawn.Max.y *= Exaggeration();
    SyncViewport(m_view->width(), m_view->height());
    korvale::plot::FitAll(m_camera, drawn, m_aspect);
    Redraw();
}

void TFPlot::Redraw()
{
    m_soonTimer.stop();
    m_view->update();
}

void TFPlot::RedrawSoon()
{
    if (m_soonTimer.isActive()) return;
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : SoonFrameMs;
    if (since >= SoonFrameMs)
        Redraw();
    else
        m_soonTimer.start(static_cast<int>(SoonFrameMs - since));
}

void TFPlot::PlaceBeside(const QRect& mainFrame)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return;
    std::vector<int> widths;
    for (const QScreen* screen : QGuiApplication::screens()) widths.push_back(screen->geometry().width());
    const WindowFrame frame =
        PlotPlacement({mainFrame.left(), mainFrame.top(), mainFrame.width(), mainFrame.height()},
                      primary->virtualGeometry().width(), primary->geometry().width(), widths);
    // The placement is of the outer frame; the decoration is known once the
    // window has been shown, and counts as nothing before.
    const int extraWidth = frameGeometry().width() - geometry().width();
    const int extraHeight = frameGeometry().height() - geometry().height();
    move(frame.Left, frame.Top);
    resize(std::max(1, frame.Width - extraWidth), std::max(1, frame.Height - extraHeight));
}

void TFPlot::SetProfileLine(std::vector<Vec3> line)
{
    m_profileLine = std::move(line);
    Redraw();
}

void TFPlot::SetLegend(const QString& title, const std::vector<LegendItem>& items)
{
    m_legendTitle = title;
    m_legendItems = items;
    m_legendImage = QImage();
    DescribeLegend();
    Redraw();
}

// The legend is drawn into the view, where no reader finds its text: while it
// is shown its lines are the view's accessible description.
void TFPlot::DescribeLegend()
{
    QStringList lines;
    if (m_legendShown && !m_legendItems.empty()) {
        lines = LegendHeads(m_legendTitle, Exaggeration());
        for (const LegendItem& item : m_legendItems) lines << item.Label;
    }
    // The scale bar and the north arrow are drawn too.
    if (!m_scaleBar.Text.empty())
        lines << QString::fromUtf8("縮尺 ") + QString::fromStdString(m_scaleBar.Text) << QString::fromUtf8("北向きの矢印");
    m_view->setAccessibleDescription(lines.join(QLatin1Char('\n')));
}

bool TFPlot::ContextUsable() const
{
    const QOpenGLContext* context = m_view->context();
    return m_glReady && context != nullptr && context->isValid();
}

Mat4 TFPlot::Projection() const
{
    // The depth buffer has 24 bits: with the near plane at 1 a far view would
    // tell depths apart only hundreds of units from each other, and outlines
    // and hills would show through. It moves out to a thousandth of the eye's
    // distance from the center.
    const CameraState& c = m_camera;
    const double dx = c.Eye.x - c.Center.x, dy = c.Eye.y - c.Center.y, dz = c.Eye.z - c.Center.z;
    const double nearPlane = std::max(c.NearPlane, std::sqrt(dx * dx + dy * dy + dz * dz) * NearPlaneShare);
    return Perspective(c.FieldOfView, m_aspect, nearPlane, c.FarPlane);
}

Mat4 TFPlot::LookAtMatrix() const
{
    const CameraState& c = m_camera;
    return LookAt(c.Eye.x, c.Eye.y, c.Eye.z, c.Center.x, c.Center.y, c.Center.z, c.Up.x, c.Up.y, c.Up.z);
}

Mat4 TFPlot::ModelView() const
{
    return Multiply(LookAtMatrix(), ScaleMatrix(1.0, Exaggeration(), 1.0));
}

bool TFPlot::SetupGL()
{
    const QOpenGLContext* context = m_view->context();
    if (context == nullptr || !context->isValid()) return false;

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glHint(GL_FOG_HINT, GL_FASTEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat materialAmbient[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat materialDiffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat materialSpecular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, materialAmbient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, materialDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat lightPosition[] = {0.5f, 1.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    const GLfloat modelAmbient[] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glShadeModel(GL_SMOOTH);

    m_glReady = true;
    return true;
}

void TFPlot::ApplyViewAndLights()
{
    if (!ContextUsable()) return;
    LoadMatrix(GL_PROJECTION, Projection());
    LoadMatrix(GL_MODELVIEW, LookAtMatrix());
    // Light 0 is given under this first look-at and kept in eye coordinates:
    // it shines from about where the viewer stands, whichever way the camera
    // turns later.
    glLightfv(GL_LIGHT0, GL_POSITION, m_camera.LightPosition.data());
    glLightfv(GL_LIGHT0, GL_AMBIENT, m_camera.LightAmbient.data());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, m_camera.LightDiffuse.data());
    glLightfv(GL_LIGHT0, GL_SPECULAR, m_camera.LightSpecular.data());
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
}

void TFPlot::FormResize(int width, int height)
{
    SyncViewport(width, height);
    if (!ContextUsable()) return;
    glViewport(0, 0, m_viewport[2], m_viewport[3]);
    LoadMatrix(GL_PROJECTION, Projection());
    glMatrixMode(GL_MODELVIEW);
}

void TFPlot::SyncViewport(int width, int height)
{
    // The viewport is the drawing area itself, in device pixels: the whole
    // view is visible and its center is the area's center. Taken afresh for
    // every frame and pick, because a move to a screen of another pixel ratio
    // rebuilds the framebuffer without a resize.
    const double ratio = m_view->devicePixelRatioF();
    const int w = static_cast<int>(std::lround(width * ratio));
    const int h = static_cast<int>(std::lround(height * ratio));
    m_viewport = {0, 0, w, h};
    m_aspect = h > 0 ? static_cast<double>(w) / h : 1.0;
}

void TFPlot::FormPaint() { RenderFrame(); }

void TFPlot::RenderFrame()
{
    m_sinceFrame.start();
    // Written now, shown when the event loop next runs: nothing pumps events
    // from inside a frame.
    UpdateStatusBars();
    if (!ContextUsable()) return;
    SyncViewport(m_view->width(), m_view->height());

    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // The viewport and projection again, in case GL work between frames (a
    // selection pass, say) left others behind.
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    FrameView frame;
    frame.Projection = Projection();
    frame.ModelView = ModelView();
    frame.Viewport = m_viewport;
    frame.Style = m_style;
    frame.Colours = m_colours;
    frame.Relief = m_relief;
    frame.PointSize = m_pointSize;
    LoadMatrix(GL_PROJECTION, frame.Projection);
    LoadMatrix(GL_MODELVIEW, frame.ModelView);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    if (DrawHook) DrawHook(frame);
    DrawProfileLine();
    DrawLegend();
    // The scale and north belong to a scene: none over an empty view.
    if (DrawHook && BoundsHook && BoundsHook()) DrawOverlay();
    glFlush();
}

void TFPlot::DrawLegend()
{
    if (!m_legendShown || m_legendItems.empty()) return;
    const qreal ratio = m_view->devicePixelRatioF();
    if (m_legendImage.isNull() || m_legendImage.devicePixelRatio() != ratio)
        m_legendImage = LegendPicture(m_legendTitle, m_legendItems, Exaggeration(), font(), ratio);
    // In the top right corner, 8 pixels in; rows from the bottom, as the GL
    // takes them.
    const int margin = static_cast<int>(std::lround(8 * ratio));
    const int x = std::max(0, m_viewport[2] - m_legendImage.width() - margin);
    const int y = std::max(0, m_viewport[3] - m_legendImage.height() - margin);
    DrawImageAt(m_legendImage, x, y);
}

void TFPlot::DrawImageAt(const QImage& image, int x, int y)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, m_viewport[2], 0.0, m_viewport[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glRasterPos2i(x, y);
    glDrawPixels(image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    glEnable(GL_DEPTH_TEST);
    LoadMatrix(GL_PROJECTION, Projection());
    LoadMatrix(GL_MODELVIEW, ModelView());
}

void TFPlot::DrawOverlay()
{
    // The scale at the center of the view, along the screen's horizontal
    // there: what an east step of the scene spans in pixels.
    const Mat4 clip = Multiply(Projection(), ModelView());
    const Vec3& c = m_camera.Center;
    const double exaggeration = Exaggeration();
    const Vec3 ground{c.x, c.y / exaggeration, c.z};
    const auto at = WindowOf(clip, m_viewport, ground);
    const auto east = WindowOf(clip, m_viewport, {ground.x + 1.0, ground.y, ground.z});
    const auto northward = WindowOf(clip, m_viewport, {ground.x, ground.y, ground.z - 1.0});
    const qreal ratio = m_view->devicePixelRatioF();
    ScaleBar bar;
    std::optional<double> north;
    if (at && east) {
        const double pixels = std::hypot((*east)[0] - (*at)[0], (*east)[1] - (*at)[1]) / ratio;
        if (pixels > 0.0) bar = ScaleBarFor(MetresPerSceneUnit / pixels, 120.0);
    }
    if (at && northward) {
        const double dx = (*northward)[0] - (*at)[0], dy = (*northward)[1] - (*at)[1];
        if (std::hypot(dx, dy) > 1e-6) north = std::atan2(dx, dy) * 180.0 / PiApprox;
    }
    const bool described = bar.Text == m_scaleBar.Text;
    m_scaleBar = bar;
    if (!described) DescribeLegend();
    if (bar.Text.empty() && !north) return;
    const QImage image = OverlayPicture(bar, north, font(), ratio);
    // In the bottom left corner, 8 pixels in.
    const int margin = static_cast<int>(std::lround(8 * ratio));
    DrawImageAt(image, margin, margin);
}

void TFPlot::DrawProfileLine()
{
    if (m_profileLine.size() < 2) return;
    // Over the ground whatever lies in front: the line is what was asked for.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);
    glColor4ub(255, 60, 30, 255);
    glBegin(GL_LINE_STRIP);
    for (const Vec3& p : m_profileLine) glVertex3d(p.x, p.y, p.z);
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_DEPTH_TEST);
}

void TFPlot::UpdateStatusBars()
{
    const CameraState& c = m_camera;
    const ReservedDisplayValues& r = c.ReservedDisplay;
    StatusBar->SetPanelText(1, Real(c.Eye.x));
    StatusBar->SetPanelText(3, Real(c.Eye.y));
    StatusBar->SetPanelText(5, Real(c.Eye.z));
    StatusBar->SetPanelText(7, Real(r.Rad));
    StatusBar->SetPanelText(9, Integer(r.Lod));
    StatusBar->SetPanelText(11, Real(r.Vw));
    StatusBar->SetPanelText(13, Real(r.Vh));
    StatusBarC->SetPanelText(1, Real(c.Center.x));
    StatusBarC->SetPanelText(3, Real(c.Center.y));
    StatusBarC->SetPanelText(5, Real(c.Center.z));
    StatusBarC->SetPanelText(7, Real(c.Theta));
    StatusBarC->SetPanelText(9, Real(c.Omega));
    StatusBarC->SetPanelText(11, Real(r.Xv[0]) + QLatin1Char('-') + Real(r.Xv[1]));
    StatusBarC->SetPanelText(13, Real(r.Yv[0]) + QLatin1Char('-') + Real(r.Yv[1]));
    StatusBarPick->SetPanelText(7, Integer(c.MouseX));
    StatusBarPick->SetPanelText(9, Integer(c.MouseY));
}

std::uint32_t TFPlot::ShiftOf(const QMouseEvent& event) const
{
    std::uint32_t shift = 0;
    const Qt::KeyboardModifiers keys = event.modifiers();
    if (keys & Qt::ShiftModifier) shift |= ShiftBit;
    if (keys & Qt::AltModifier) shift |= AltBit;
    if (keys & Qt::ControlModifier) shift |= CtrlBit;
    if (m_buttonsDown & Qt::LeftButton) shift |= LeftBit;
    if (m_buttonsDown & Qt::RightButton) shift |= RightBit;
    if (m_buttonsDown & Qt::MiddleButton) shift |= MiddleBit;
    if (event.type() == QEvent::MouseButtonDblClick) shift |= DoubleClickBit;
    return shift;
}

void TFPlot::Navigate(std::uint32_t shift, int x, int y)
{
    // Pan and vertical steps divide by the view's size: a view squeezed to
    // nothing takes no step at all rather than a NaN camera.
    if (m_view->width() <= 0 || m_view->height() <= 0) return;
    if (NavigateStep(m_camera, shift, x, y, m_view->width(), m_view->height())) Redraw();
}

void TFPlot::FormMouseDown(const QMouseEvent& event)
{
    // The buttons held are those the event reports whose press this window
    // has seen, and the one pressed now: a button that a lost release left
    // "held" at the source does not turn this press into another drag.
    m_buttonsDown = (event.buttons() & m_buttonsDown) | event.button();
    const std::uint32_t shift = ShiftOf(event);
    const QPoint pos = PixelOf(event);
    m_camera.MouseX = pos.x();
    m_camera.MouseY = pos.y();
    RecordPressModifiers(m_camera, shift);
    // A click is a left press and release in the view; the second press of a
    // double click does not start another.
    if (event.button() == Qt::LeftButton)
        m_clickArmed = event.type() != QEvent::MouseButtonDblClick;
    if ((shift & ButtonBits) != 0) {
        StoreDragAnchor(m_camera, shift, pos.x(), pos.y());
        Navigate(shift, pos.x(), pos.y());
    }
}

void TFPlot::FormMouseMove(const QMouseEvent& event)
{
    m_buttonsDown &= event.buttons();
    const std::uint32_t shift = ShiftOf(event);
    const QPoint pos = PixelOf(event);
    m_camera.MouseX = pos.x();
    m_camera.MouseY = pos.y();
    if ((shift & ButtonBits) != 0) Navigate(shift, pos.x(), pos.y());
    PickAt();
}

void TFPlot::FormMouseUp(const QMouseEvent& event)
{
    m_buttonsDown &= event.buttons();
    // The latest pointer position, not the event's, anchors the group of the
    // buttons still held.
    StoreDragAnchor(m_camera, ShiftOf(event), m_camera.MouseX, m_camera.MouseY);
    if (event.button() == Qt::LeftButton && m_clickArmed) {
        m_clickArmed = false;
        if (m_view->rect().contains(event.position().toPoint())) FormClick();
    }
}

void TFPlot::FormClick()
{
    const std::uint32_t keys = m_camera.PressModifiers;
    if (m_profileArmed && (keys & (ShiftBit | AltBit | CtrlBit)) == 0) {
        const std::optional<std::uint32_t> hit = PickHit();
        if (!hit) return;
        if (!m_profileStart) {
            m_profileStart = hit;
            StatusBarMsg->SetPanelText(0, QString::fromUtf8("断面図: 終点をクリック"));
            return;
        }
        const std::uint32_t from = *m_profileStart;
        m_profileArmed = false;
        m_profileStart.reset();
        if (ProfileHook) ProfileHook(from, *hit);
        return;
    }
    if (keys & ShiftBit) StatusBar->setHidden(!StatusBar->isHidden());
    if (keys & AltBit) StatusBarC->setHidden(!StatusBarC->isHidden());
    if (keys & CtrlBit) StatusBarPick->setHidden(!StatusBarPick->isHidden());
}

bool TFPlot::FormKeyDown(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers keys = event.modifiers() & ~Qt::KeypadModifier;
    const bool shift = keys == Qt::ShiftModifier;
    const int key = event.key();
    if (keys == Qt::ControlModifier && key == Qt::Key_S) {
        if (!event.isAutoRepeat()) SavePicture();
        return true;
    }
    if (keys != Qt::NoModifier && !shift) return false;
    if (key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_Equal) {
        const float size = key == Qt::Key_Minus ? m_pointSize - 1.0f : m_pointSize + 1.0f;
        m_pointSize = std::clamp(size, SmallestPointSize, LargestPointSize);
        if (LookHook) LookHook();
        Redraw();
        return true;
    }

    std::optional<CameraKey> step;
    switch (key) {
    case Qt::Key_Left: step = CameraKey::Left; break;
    case Qt::Key_Right: step = CameraKey::Right; break;
    case Qt::Key_Up: step = CameraKey::Up; break;
    case Qt::Key_Down: step = CameraKey::Down; break;
    case Qt::Key_PageUp: step = CameraKey::PageUp; break;
    case Qt::Key_PageDown: step = CameraKey::PageDown; break;
    default: break;
    }
    if (step) {
        if (m_view->width() > 0 && m_view->height() > 0) {
            KeyStep(m_camera, *step, shift, m_view->width(), m_view->height());
            Redraw();
        }
        return true;
    }
    if (shift || event.isAutoRepeat()) return false;
    switch (key) {
    case Qt::Key_Home:
        FitAll();
        return true;
    case Qt::Key_S:
        m_style = m_style == DrawStyle::Points ? DrawStyle::Surface : DrawStyle::Points;
        Redraw();
        return true;
    case Qt::Key_T:
        LookStraightDown(m_camera);
        Redraw();
        return true;
    case Qt::Key_C:
        m_colours = m_colours == HeightColours::Bands  ? HeightColours::Ramp
                    : m_colours == HeightColours::Ramp ? HeightColours::Grey
                                                       : HeightColours::Bands;
        m_relief = Drape::Heights;
        if (LookHook) LookHook();
        Redraw();
        return true;
    case Qt::Key_R:
        m_relief = static_cast<Drape>((static_cast<int>(m_relief) + 1) % (static_cast<int>(Drape::Openness) + 1));
        if (LookHook) LookHook();
        Redraw();
        return true;
    case Qt::Key_P:
        m_profileArmed = !m_profileArmed;
        m_profileStart.reset();
        StatusBarMsg->SetPanelText(0, m_profileArmed ? QString::fromUtf8("断面図: 始点をクリック") : QString());
        return true;
    case Qt::Key_E: {
        const int before = Exaggeration();
        m_exaggeration = (m_exaggeration + 1) % Exaggerations.size();
        RescaleHeights(m_camera, static_cast<double>(Exaggeration()) / before);
        m_legendImage = QImage();
        DescribeLegend();
        Redraw();
        return true;
    }
    case Qt::Key_L:
        m_legendShown = !m_legendShown;
        DescribeLegend();
        Redraw();
        return true;
    default:
        return false;
    }
}

void TFPlot::SavePicture()
{
    if (!PictureHook || !ContextUsable()) return;
    PictureHook(m_view->grabFramebuffer());
}

std::optional<std::uint32_t> TFPlot::PickHit()
{
    std::optional<std::uint32_t> hit;
    if (ContextUsable()) {
        SyncViewport(m_view->width(), m_view->height());
        // The pointer's pixel center in viewport pixels, y from the bottom.
        const double ratio = m_view->devicePixelRatioF();
        const double x = (m_camera.MouseX + 0.5) * ratio;
        const double y = m_viewport[3] - (m_camera.MouseY + 0.5) * ratio;
        const Mat4 clip = Multiply(
            Multiply(PickMatrix(x, y, PickRegionPixels, PickRegionPixels, m_viewport), Projection()),
            ModelView());
        PickPass pass(clip);
        if (PickHook) PickHook(pass);
        if (pass.HasHit()) hit = pass.Best().Name - 1;
    }
    return hit;
}

void TFPlot::PickAt()
{
    const std::optional<std::uint32_t> hit = PickHit();
    QString report;
    if (hit && ReportHook) report = ReportHook(*hit);
    // While a profile's points are clicked, the bar says which comes next.
    if (!m_profileArmed) StatusBarMsg->SetPanelText(0, report);
    std::optional<GeoPoint> where;
    if (hit && PositionHook) where = PositionHook(*hit);
    StatusBarGeo->SetPanelText(1, where ? QString::fromStdString(LatitudeText(where->Latitude)) : QString());
    StatusBarGeo->SetPanelText(3, where ? QString::fromStdString(LongitudeText(where->Longitude)) : QString());
    StatusBarGeo->SetPanelText(5, where ? QString::fromStdString(HeightText(where->Height)) : QString());
}

}  // namespace korvale::plot
