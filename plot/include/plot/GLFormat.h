// The OpenGL surface format the viewer asks for. It must be the default
// format before the application object exists (main and the GUI test main set
// it), so that every GL window gets it.
#pragma once

#include <QSurfaceFormat>

namespace korvale::plot {

/// OpenGL 2.1 in the compatibility profile (the scene uses fixed-function
/// vertex arrays), double buffered, 8 bits per colour component, no alpha or
/// stencil request, a 24-bit depth buffer: the deepest that every GLX and WGL
/// driver here grants (32 makes GLX refuse the visual).
QSurfaceFormat ViewerSurfaceFormat();

}  // namespace korvale::plot
