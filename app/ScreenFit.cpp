/*
 * Keeps a window, its decoration included, within the available part of its screen by shrinking it
 * where needed and then moving it. ScreenKeeper filters the window's events and fits it when
 * shown, and again when the decoration's size changes while it is visible.
 */
#include "app/ScreenFit.h"

#include <algorithm>

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace korvale::app {

QRect FrameWithin(const QRect& frame, const QRect& available, const QSize& least)
{
    if (available.isEmpty()) return frame;
    QRect fitted = frame;
    // The least size wins over the screen: a frame of 1000 on a screen of 800 with a least width
    // of 900 becomes 900.
    fitted.setWidth(std::max(std::min(frame.width(), available.width()), least.width()));
    fitted.setHeight(std::max(std::min(frame.height(), available.height()), least.height()));
    // Past the right or bottom edge: moved back in; the top left stays in
    // sight whatever happens, where the caption and the menus are.
    fitted.moveLeft(std::max(std::min(fitted.left(), available.right() + 1 - fitted.width()), available.left()));
    // QRect's bottom is the last row inside, hence the 1. On rows 0 to 999, a frame of height 800
    // at 300 moves to 200.
    fitted.moveTop(std::max(std::min(fitted.top(), available.bottom() + 1 - fitted.height()), available.top()));
    return fitted;
}

void FitOnScreen(QWidget* window, const QRect& available)
{
    const QRect frame = window->frameGeometry();
    const QSize decoration = frame.size() - window->geometry().size();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize()) + decoration;
    const QRect fitted = FrameWithin(frame, available, least);
    if (fitted == frame) return;
    window->move(fitted.topLeft());
    // Widget sizes exclude the decoration, while move takes the frame's corner.
    window->resize(fitted.size() - decoration);
}

ScreenKeeper::ScreenKeeper(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool ScreenKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        const QSize decoration = m_window->frameGeometry().size() - m_window->geometry().size();
        if (event->type() == QEvent::Show ||
            ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_window->isVisible() &&
             decoration != m_decoration))
            Fit();
    }
    return QObject::eventFilter(watched, event);
}

void ScreenKeeper::Fit()
{
    // Recorded before fitting, so that the move and resize events this causes do not call Fit
    // again while the decoration stays the same.
    m_decoration = m_window->frameGeometry().size() - m_window->geometry().size();
    if (const QScreen* screen = m_window->screen()) FitOnScreen(m_window, screen->availableGeometry());
}

}  // namespace korvale::app
