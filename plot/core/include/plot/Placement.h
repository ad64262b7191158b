// Where the plot window goes when it is created: to the right of the main
// window, as tall as it, reaching the right edge of the monitor its left edge
// lies on. Pure: the caller passes the main window's frame and the monitors.
#pragma once

#include <vector>

namespace korvale::plot {

/// A window frame in desktop pixels (frame and caption included).
struct WindowFrame {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

/// The width the plot window takes when its left edge lies on no monitor.
inline constexpr int OffScreenPlotWidth = 400;

/// The plot window's frame beside mainFrame. Monitors are taken to stand side
/// by side from x = 0, each as wide as monitor 0:
/// N := desktopWidth / monitor0Width (integer division), m := the first m in
/// 0 .. N - 1 with left < (m + 1) * monitor0Width, and the width reaches the
/// right edge of monitor m: monitorWidths[m] + monitor0Width * m - left.
/// When no m qualifies (the left edge at or beyond N * monitor0Width, or N
/// larger than the monitor list), m is the last monitor of the list; if the
/// width then comes out below OffScreenPlotWidth (or there are no monitors),
/// it is OffScreenPlotWidth. Top and height are the main window's.
WindowFrame PlotPlacement(const WindowFrame& mainFrame, int desktopWidth, int monitor0Width,
                          const std::vector<int>& monitorWidths);

}  // namespace korvale::plot
