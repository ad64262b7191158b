/*
 * Puts the plot window against the main frame's right edge, with equal top and height, and
 * stretches it to the right edge of the monitor where it starts. Monitors are taken to stand side
 * by side, each column as wide as monitor 0.
 */
#include "plot/Placement.h"

#include <algorithm>

namespace korvale::plot {

WindowFrame PlotPlacement(const WindowFrame& mainFrame, int desktopWidth, int monitor0Width,
                          const std::vector<int>& monitorWidths)
{
    WindowFrame plot;
    plot.Top = mainFrame.Top;
    plot.Left = mainFrame.Left + mainFrame.Width;
    plot.Height = mainFrame.Height;

    const int monitorCount = static_cast<int>(monitorWidths.size());
    if (monitorCount == 0 || monitor0Width <= 0) {
        plot.Width = OffScreenPlotWidth;
        return plot;
    }

    // With a desktop of 3840 and columns of 1920, n is 2; Left 2000 falls in column 1, and the
    // width is 1920 + 1920 - 2000 = 1840.
    const int n = desktopWidth / monitor0Width;
    int m = -1;
    for (int i = 0; i < n; ++i) {
        if (plot.Left < (i + 1) * monitor0Width) {
            m = i;
            break;
        }
    }

    if (m >= 0 && m < monitorCount) {
        plot.Width = monitorWidths[static_cast<std::size_t>(m)] + monitor0Width * m - plot.Left;
    } else {
        m = monitorCount - 1;
        const int width = monitorWidths[static_cast<std::size_t>(m)] + monitor0Width * m - plot.Left;
        plot.Width = std::max(width, OffScreenPlotWidth);
    }
    return plot;
}

}  // namespace korvale::plot
