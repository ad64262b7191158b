// Where the plot window is created beside the main window.
#include <gtest/gtest.h>

#include <vector>

#include "plot/Placement.h"

namespace korvale::plot {
namespace {

struct Case {
    const char* What;
    WindowFrame Main;
    int Desktop;
    std::vector<int> Monitors;
    WindowFrame Expected;
};

TEST(PlacementTest, BesideTheMainWindowToTheMonitorsRightEdge)
{
    const Case cases[] = {
        {"one monitor", {0, 50, 400, 700}, 1280, {1280}, {400, 50, 880, 700}},
        {"second of two monitors", {1400, 10, 300, 600}, 2560, {1280, 1280}, {1700, 10, 860, 600}},
        {"first of two monitors", {100, 0, 300, 600}, 2560, {1280, 1280}, {400, 0, 880, 600}},
        {"right edge exactly on the boundary", {0, 0, 1280, 600}, 2560, {1280, 1280},
         {1280, 0, 1280, 600}},
        // Off screen: no monitor qualifies; the last one is used and the
        // window keeps a usable width.
        {"off screen, one monitor", {1000, 50, 400, 700}, 1280, {1280}, {1400, 50, 400, 700}},
        {"off screen, two monitors", {2000, 0, 900, 500}, 2560, {1280, 1280}, {2900, 0, 400, 500}},
        // Monitors of unequal widths can make N larger than the list.
        {"narrower first monitor", {2500, 0, 100, 500}, 3000, {1000, 2000}, {2600, 0, 400, 500}},
        {"no monitors", {0, 0, 400, 300}, 0, {}, {400, 0, 400, 300}},
    };
    for (const Case& k : cases) {
        const int w0 = k.Monitors.empty() ? 0 : k.Monitors.front();
        const WindowFrame p = PlotPlacement(k.Main, k.Desktop, w0, k.Monitors);
        EXPECT_EQ(p.Left, k.Expected.Left) << k.What;
        EXPECT_EQ(p.Top, k.Expected.Top) << k.What;
        EXPECT_EQ(p.Width, k.Expected.Width) << k.What;
        EXPECT_EQ(p.Height, k.Expected.Height) << k.What;
    }
}

}  // namespace
}  // namespace korvale::plot
