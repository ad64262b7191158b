// Windows within the area of the screen that panels leave free: the main
// window at start, the 3D window beside it, so that neither runs past the
// bottom of a low screen (1366 x 768) and hides what it shows there.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace korvale::app {

/// The frame (outer, desktop pixels) moved and, where it must be, made
/// smaller to lie within available: moved up and left first, then cut to
/// the available width and height, but never below least (the outer size
/// the window's least size gives). A frame within it is left as it is.
QRect FrameWithin(const QRect& frame, const QRect& available, const QSize& least);

/// Moves and resizes the top-level window so that its frame is
/// FrameWithin(its frame, available, its least size).
void FitOnScreen(QWidget* window, const QRect& available);

/// Keeps its window (its parent) within its screen's available area each
/// time the window is shown and again once the window manager's frame
/// around it is known or changes: placed while hidden, the window had no
/// frame yet, and the frame makes it taller.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fit();

    QWidget* m_window;
    QSize m_decoration;  // frame less client, as last fitted
};

}  // namespace korvale::app
