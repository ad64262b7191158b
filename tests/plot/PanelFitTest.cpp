// How a status bar shares its width among its panels: worked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "plot/PanelFit.h"

namespace korvale::plot {
namespace {

TEST(PanelFitTest, WidthsForTheBarsWidth)
{
    struct Case {
        const char* What;
        std::vector<PanelNeed> Panels;
        int Available;
        std::vector<int> Widths;
    };
    const Case cases[] = {
        {"room for every width asked, the spanning panel takes the rest",
         {{35, 30, 30}, {120, 100, 50}, {0, 400, 0}}, 600, {35, 120, 445}},
        {"a text wider than asked widens its panel", {{35, 40, 40}}, 200, {40}},
        // 75 too many; room above the texts 2, 100 and 2: 1, 72 and 1 go, and
        // the last pixel from the first with room left.
        {"panels with room to spare give it first", {{35, 33, 33}, {120, 20, 20}, {120, 118, 60}}, 200,
         {33, 48, 119}},
        // Every text at its width is 269; 69 more go from the two numbers'
        // 58 each above their least: 34 and 34, and one more from the first.
        {"then numbers shorten, labels never", {{35, 33, 33}, {120, 118, 60}, {120, 118, 60}}, 200,
         {33, 83, 84}},
        {"too narrow for even the shortest: all at their least", {{35, 33, 33}, {120, 118, 60}}, 50, {33, 60}},
        {"spanning panels share what is left evenly", {{35, 30, 30}, {0, 10, 0}, {0, 10, 0}}, 102, {35, 34, 33}},
        {"a spanning panel keeps its least before fixed panels", {{100, 50, 50}, {0, 80, 40}}, 120, {80, 40}},
    };
    for (const Case& k : cases) EXPECT_EQ(FitPanelWidths(k.Panels, k.Available), k.Widths) << k.What;
}

}  // namespace
}  // namespace korvale::plot
