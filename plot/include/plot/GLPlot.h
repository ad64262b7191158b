// The 3D plot window: a top-level window with an OpenGL drawing area that
// shows whatever its draw hook draws through the orbit camera, steered with
// mouse drags and keys, with its status bars, a pick on every pointer move
// with the picked point's latitude, longitude and height beside its text, a
// legend, a scale bar and a north arrow laid over the view, the picture saved
// on request, and a line drawn by two clicks for a profile. It knows nothing
// of meshes; the main window installs the hooks and the legend.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "plot/Camera.h"
#include "plot/FrameView.h"
#include "plot/GeoText.h"
#include "plot/PanelBar.h"
#include "plot/Picking.h"

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;

namespace korvale::plot {

class PlotView;

/// One line of the legend: a colour swatch and what it stands for.
struct LegendItem {
    QColor Color;
    QString Label;
};

/// A frame asked for by RedrawSoon comes at most this long after the last.
inline constexpr int SoonFrameMs = 100;

class TFPlot : public QWidget {
    Q_OBJECT
public:
    /// Creates the window hidden, with its status bars and drawing area. The
    /// camera is reset right away when an OpenGL context can be created on
    /// this display; otherwise every camera value stays 0 and the window
    /// draws and picks nothing.
    explicit TFPlot(QWidget* parent = nullptr);
    ~TFPlot() override;

    /// Draws the scene. Runs inside a frame: the context is current, the
    /// buffers are cleared to black and depth 1, the viewport, projection and
    /// model-view matrix are the view's (the camera's look-at times the
    /// vertical exaggeration, so the hook draws in scene units), depth test
    /// and blending are on, lighting is off. Must not present the frame or
    /// release the context. Empty: black frames.
    std::function<void(const FrameView&)> DrawHook;
    /// Tests every pickable point against the pass (no GL involved), with
    /// name = (tab << 24) | (point index + 1), at the heights it draws them
    /// at (the exaggeration is in the pass). Empty: no pick finds anything.
    std::function<void(korvale::plot::PickPass&)> PickHook;
    /// The text for a picked point, hit = name - 1 = (tab << 24) | point index.
    /// Empty: a hit shows the empty text.
    std::function<QString(std::uint32_t hit)> ReportHook;
    /// The box around everything the draw hook draws, at the heights it
    /// passes (before the exaggeration); no value while there is nothing.
    /// Empty: Fit all does nothing.
    std::function<std::optional<SceneBox>()> BoundsHook;
    /// Takes the picture of the view that Ctrl+S asks for: the drawing area's
    /// pixels, the legend included while it is shown. Empty: nothing is saved.
    std::function<void(const QImage&)> PictureHook;
    /// Where a picked point lies (hit as for ReportHook), for the position
    /// bar. Empty or no value: the bar is emptied.
    std::function<std::optional<GeoPoint>(std::uint32_t hit)> PositionHook;
    /// Told when the look changes (C, R, + and -): the legend may follow.
    std::function<void()> LookHook;
    /// Told of the two points clicked on the surface after P (hits as for
    /// ReportHook), start first.
    std::function<void(std::uint32_t from, std::uint32_t to)> ProfileHook;

    /// Looks at the scene center (scene units) from 1000 units to its south.
    /// Does not draw: call Redraw.
    void CenterView(double sceneCenterX, double sceneCenterZ);
    /// Frames everything BoundsHook reports (Home does the same) and asks for
    /// a frame; nothing while there is nothing.
    void FitAll();
    /// Asks for a frame. Requests made faster than frames are shown coalesce
    /// into one; nothing is drawn while the window is hidden.
    void Redraw();
    /// Asks for a frame that may wait: it comes SoonFrameMs after the last
    /// frame at the latest, and requests until then coalesce. For progress
    /// (rows arriving while a load runs) that need not cost a frame each.
    void RedrawSoon();
    /// Places the window to the right of the main window's frame (desktop
    /// pixels, frame included), reaching the right edge of its monitor.
    void PlaceBeside(const QRect& mainFrame);
    /// The legend drawn over the view while it is shown (L toggles it): a
    /// title, then one swatch and label per item, top to bottom. Its lines are
    /// the view's accessible description while it is shown.
    void SetLegend(const QString& title, const std::vector<LegendItem>& items);

    /// A line drawn over the scene (scene units, before the exaggeration),
    /// as the profile's; empty: none.
    void SetProfileLine(std::vector<Vec3> line);

    /// The drawing area. Where no GL context can be made it is not part of
    /// the window and is never shown (a black area stands in for it).
    QOpenGLWidget* View() const;
    const korvale::plot::CameraState& Camera() const { return m_camera; }
    /// The GL viewport (x, y, width, height) in device pixels: the whole
    /// drawing area, as of the latest resize.
    const std::array<int, 4>& Viewport() const { return m_viewport; }
    /// Viewport width / height (1.0 while the height is 0).
    double Aspect() const { return m_aspect; }
    /// Points or surface (S switches).
    DrawStyle Style() const { return m_style; }
    /// The vertical exaggeration, one of Exaggerations (E steps through them).
    int Exaggeration() const { return Exaggerations[m_exaggeration]; }
    /// How heights are coloured (C steps), what the scene is draped with (R
    /// steps) and the size of a point (+ and -).
    HeightColours Colours() const { return m_colours; }
    Drape Relief() const { return m_relief; }
    float PointSize() const { return m_pointSize; }
    /// Whether the next clicks draw a profile's line (P), and how many of its
    /// points are clicked.
    bool ProfileArmed() const { return m_profileArmed; }
    /// The scale bar of the latest frame ("500 m" long), empty without one.
    const ScaleBar& LastScaleBar() const { return m_scaleBar; }
    /// Whether the legend is shown (L switches); it shows only with items.
    bool LegendShown() const { return m_legendShown; }
    /// The matrices of the latest frame's view, which the pick uses too. The
    /// near plane is NearPlane, or a thousandth of the eye's distance from the
    /// center where that is farther.
    Mat4 Projection() const;
    Mat4 ModelView() const;

    /// The camera bar (eye, reserved values), hidden at start; toggled by Shift+click.
    korvale::plot::PanelBar* StatusBar = nullptr;
    /// The center and angle bar, hidden at start; toggled by Alt+click.
    korvale::plot::PanelBar* StatusBarC = nullptr;
    /// The pointer bar, hidden at start; toggled by Ctrl+click.
    korvale::plot::PanelBar* StatusBarPick = nullptr;
    /// The message bar below the view: the help text, then the pick report;
    /// its tooltip lists the keys.
    korvale::plot::PanelBar* StatusBarMsg = nullptr;
    /// The position bar at the bottom: the picked point's JGD2011 latitude
    /// and longitude and its height, each after its label.
    korvale::plot::PanelBar* StatusBarGeo = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class PlotView;

    // Called by the drawing area with its context current.
    bool SetupGL();
    void ApplyViewAndLights();
    void FormPaint();
    void FormResize(int width, int height);
    void SyncViewport(int width, int height);
    void RenderFrame();
    void DrawLegend();
    void DrawOverlay();
    void DrawProfileLine();
    void DescribeLegend();
    void DrawImageAt(const QImage& image, int x, int y);

    void FormMouseDown(const QMouseEvent& event);
    void FormMouseMove(const QMouseEvent& event);
    void FormMouseUp(const QMouseEvent& event);
    void FormClick();
    /// The keys of the view; true when the key was taken.
    bool FormKeyDown(const QKeyEvent& event);

    std::uint32_t ShiftOf(const QMouseEvent& event) const;
    void Navigate(std::uint32_t shift, int x, int y);
    void PickAt();
    std::optional<std::uint32_t> PickHit();
    void UpdateStatusBars();
    void SavePicture();

    bool ContextUsable() const;
    Mat4 LookAtMatrix() const;

    korvale::plot::CameraState m_camera;
    PlotView* m_view = nullptr;
    std::unique_ptr<PlotView> m_detachedView;  // owns m_view when it is not in the window
    std::array<int, 4> m_viewport{};
    double m_aspect = 1.0;
    bool m_glReady = false;
    bool m_clickArmed = false;
    // The buttons this window has seen go down and not yet up: a button that
    // an event reports held without its press reaching the window (a release
    // that went missing) takes no part in a drag.
    Qt::MouseButtons m_buttonsDown;
    DrawStyle m_style = DrawStyle::Points;
    std::size_t m_exaggeration = 0;
    HeightColours m_colours = HeightColours::Bands;
    Drape m_relief = Drape::Heights;
    float m_pointSize = DefaultPointSize;
    bool m_profileArmed = false;
    std::optional<std::uint32_t> m_profileStart;
    std::vector<Vec3> m_profileLine;
    ScaleBar m_scaleBar;
    QString m_legendTitle;
    std::vector<LegendItem> m_legendItems;
    bool m_legendShown = true;
    QImage m_legendImage;  // the legend as drawn, rows bottom first; made again when it changes
    QElapsedTimer m_sinceFrame;
    QTimer m_soonTimer;
};

}  // namespace korvale::plot

using korvale::plot::TFPlot;
