// The 3D plot window: a top-level window with an OpenGL drawing area that
// shows whatever its draw hook draws through the orbit camera, steered with
// mouse drags, with four status bars and a pick on every pointer move. It
// knows nothing of meshes; the main window installs the hooks.
#pragma once

#include <QOpenGLWidget>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "plot/Camera.h"
#include "plot/PanelBar.h"
#include "plot/Picking.h"

class QCloseEvent;
class QMouseEvent;

namespace korvale::plot {

class PlotView;

/// The shift state of a mouse event: Shift, Alt, Ctrl, the buttons held (Qt
/// already counts a pressed button in and a released one out), and the
/// double-click mark when the event is one.
std::uint32_t ShiftStateOf(const QMouseEvent& event);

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
    /// buffers are cleared to black and depth 1, the viewport and projection
    /// are the view's, the model-view matrix is the camera's look-at, depth
    /// test and blending are on, lighting is off. Must not present the frame
    /// or release the context. Empty: black frames.
    std::function<void()> DrawHook;
    /// Tests every pickable point against the pass (no GL involved), with
    /// name = (tab << 24) | (point index + 1). Empty: no pick finds anything.
    std::function<void(korvale::plot::PickPass&)> PickHook;
    /// The text for a picked point, hit = name - 1 = (tab << 24) | point index.
    /// Empty: a hit shows the empty text.
    std::function<QString(std::uint32_t hit)> ReportHook;

    /// Looks at the scene centre (scene units) from 1000 units to its south.
    /// Does not draw: call Redraw.
    void CenterView(double sceneCenterX, double sceneCenterZ);
    /// Asks for a frame. Requests made faster than frames are shown coalesce
    /// into one; nothing is drawn while the window is hidden.
    void Redraw();
    /// Places the window to the right of the main window's frame (desktop
    /// pixels, frame included), reaching the right edge of its monitor.
    void PlaceBeside(const QRect& mainFrame);

    /// The drawing area. Where no GL context can be made it is not part of
    /// the window and is never shown (a black area stands in for it).
    QOpenGLWidget* View() const;
    const korvale::plot::CameraState& Camera() const { return m_camera; }
    /// The GL viewport (x, y, width, height) in device pixels: the whole
    /// drawing area, as of the latest resize.
    const std::array<int, 4>& Viewport() const { return m_viewport; }
    /// Viewport width / height (1.0 while the height is 0).
    double Aspect() const { return m_aspect; }

    /// The camera bar (eye, reserved values), hidden at start; toggled by Shift+click.
    korvale::plot::PanelBar* StatusBar = nullptr;
    /// The centre and angle bar, hidden at start; toggled by Alt+click.
    korvale::plot::PanelBar* StatusBarC = nullptr;
    /// The pointer bar, hidden at start; toggled by Ctrl+click.
    korvale::plot::PanelBar* StatusBarPick = nullptr;
    /// The message bar at the bottom: the help text, then the pick report.
    korvale::plot::PanelBar* StatusBarMsg = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class PlotView;

    // Called by the drawing area with its context current.
    bool SetupGL();
    void ApplyViewAndLights();
    void FormPaint();
    void FormResize(int width, int height);
    void SyncViewport(int width, int height);
    void RenderFrame();

    void FormMouseDown(const QMouseEvent& event);
    void FormMouseMove(const QMouseEvent& event);
    void FormMouseUp(const QMouseEvent& event);
    void FormClick();

    void Navigate(std::uint32_t shift, int x, int y);
    void PickAt();
    void UpdateStatusBars();

    bool ContextUsable() const;
    Mat4 Projection() const;
    Mat4 ViewMatrix() const;

    korvale::plot::CameraState m_camera;
    PlotView* m_view = nullptr;
    std::unique_ptr<PlotView> m_detachedView;  // owns m_view when it is not in the window
    std::array<int, 4> m_viewport{};
    double m_aspect = 1.0;
    bool m_glReady = false;
    bool m_clickArmed = false;
};

}  // namespace korvale::plot

using korvale::plot::TFPlot;
