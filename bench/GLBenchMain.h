// The main of the benchmarks that need OpenGL: Qt's application object with
// the viewer's GL format must exist before any context, then the usual
// benchmark run.
#pragma once

#include <QGuiApplication>
#include <QSurfaceFormat>
#include <benchmark/benchmark.h>

#include "plot/GLFormat.h"

namespace korvale::bench {

inline int RunGLBenchmarks(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(korvale::plot::ViewerSurfaceFormat());
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace korvale::bench
