/*
 * Describes a double-buffered OpenGL 2.1 surface with a 24-bit depth buffer and no stencil. The
 * compatibility profile keeps the fixed-function matrix, light and raster calls that
 * plot/GLPlot.cpp draws with.
 */
#include "plot/GLFormat.h"

namespace korvale::plot {

QSurfaceFormat ViewerSurfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(0);
    return format;
}

}  // namespace korvale::plot
