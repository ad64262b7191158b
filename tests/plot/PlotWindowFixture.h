// What the tests of the real plot window share: showing it with a drawing
// area of a given size, and mouse events sent straight to the drawing area as
// the window system delivers them (warping the shared X pointer would race
// with other suites' windows on the same display).
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTest>

#include <gtest/gtest.h>

#include "plot/GLPlot.h"
#include "tests/support/TestSupport.h"

namespace korvale::test {

/// Shows the window with a drawing area of width x height pixels (the shown
/// bars added) and waits until it is on screen with a usable context.
inline void ShowPlot(korvale::plot::TFPlot& plot, int width, int height)
{
    int bars = 0;
    for (const korvale::plot::PanelBar* bar : {plot.StatusBar, plot.StatusBarC, plot.StatusBarPick, plot.StatusBarMsg})
        if (!bar->isHidden()) bars += korvale::plot::PanelBar::BarHeight;
    plot.resize(width, height + bars);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot, korvale::test::GuiWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plot.View()->size() == QSize(width, height); }, korvale::test::GuiWaitMs))
        << plot.View()->width() << "x" << plot.View()->height();
    ASSERT_NE(plot.View()->context(), nullptr);
    ASSERT_TRUE(plot.View()->context()->isValid());
}

/// A mouse event at a point of the drawing area.
inline void SendMouse(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

}  // namespace korvale::test
