// The main of the benchmarks that need OpenGL: Qt's application object (with
// widgets, for the ones that drive the real plot window) with the viewer's GL
// format, which must be the default before any context, then the usual
// benchmark run.
#pragma once

#include <QApplication>
#include <QSurfaceFormat>
#include <benchmark/benchmark.h>

#include "plot/GLFormat.h"

namespace korvale::bench {

inline int RunGLBenchmarks(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(korvale::plot::ViewerSurfaceFormat());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace korvale::bench
