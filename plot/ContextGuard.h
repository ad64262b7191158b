// Makes the plot window's GL context current for the lifetime of a scope and
// releases it at the end, for GL work outside the drawing area's own
// initializeGL / paintGL / resizeGL (where Qt has already made it current).
#pragma once

#include <QOpenGLContext>
#include <QOpenGLWidget>

namespace korvale::plot {

class ContextGuard {
public:
    explicit ContextGuard(QOpenGLWidget& view) : m_view(view) { m_view.makeCurrent(); }
    ~ContextGuard() { m_view.doneCurrent(); }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

    /// True when the view has a usable context and it is current: GL calls
    /// may be issued. False before the view was first shown or when the
    /// context could not be created.
    bool Valid() const
    {
        QOpenGLContext* context = m_view.context();
        return context != nullptr && context->isValid() &&
               QOpenGLContext::currentContext() == context;
    }

private:
    QOpenGLWidget& m_view;
};

}  // namespace korvale::plot
