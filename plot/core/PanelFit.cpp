/*
 * Divides a width among panels of two kinds: fixed ones, with a positive Preferred, and spanning
 * ones that share what is left. FitPanelWidths first reserves the spanning panels' summed Least,
 * then lets Shrink press the fixed panels down to Needed and, if that is not enough, to Least.
 */
#include "plot/PanelFit.h"

#include <algorithm>
#include <cstdint>

namespace korvale::plot {

namespace {

// Takes `excess` pixels from the widths, from each in proportion to how far
// it lies above its floor; whole pixels, the remainder one by one from the
// first. Returns what could not be taken.
int Shrink(std::vector<int>& widths, const std::vector<int>& floors, const std::vector<bool>& fixed, int excess)
{
    // Fixed widths must not lie below their floors on entry, or the slack would be understated.
    std::int64_t slack = 0;
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (fixed[i]) slack += widths[i] - floors[i];
    if (slack <= 0 || excess <= 0) return std::max(excess, 0);
    if (slack <= excess) {
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (fixed[i]) widths[i] = floors[i];
        return excess - static_cast<int>(slack);
    }
    int taken = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (!fixed[i]) continue;
        const int share = static_cast<int>(static_cast<std::int64_t>(excess) * (widths[i] - floors[i]) / slack);
        widths[i] -= share;
        taken += share;
    }
    // One pass is enough: rounding loses less than a pixel per panel. Widths 100 and 50 over
    // floors 60 and 30 with excess 31 lose 20 and 10, then the first gives one more: 79 and 40.
    for (std::size_t i = 0; i < widths.size() && taken < excess; ++i) {
        if (fixed[i] && widths[i] > floors[i]) {
            --widths[i];
            ++taken;
        }
    }
    return 0;
}

}  // namespace

std::vector<int> FitPanelWidths(const std::vector<PanelNeed>& panels, int available)
{
    const std::size_t n = panels.size();
    std::vector<int> widths(n), needed(n), least(n);
    std::vector<bool> fixed(n);
    int total = 0;
    int spanningLeast = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PanelNeed& p = panels[i];
        fixed[i] = p.Preferred > 0;
        needed[i] = std::max(p.Needed, 0);
        // Needed is raised to 0 first because std::clamp requires its lower bound not to exceed
        // the upper.
        least[i] = std::clamp(p.Least, 0, needed[i]);
        if (fixed[i]) {
            widths[i] = std::max(p.Preferred, needed[i]);
            total += widths[i];
        } else {
            spanningLeast += least[i];
        }
    }
    const int room = std::max(available - spanningLeast, 0);
    if (total > room) {
        const int left = Shrink(widths, needed, fixed, total - room);
        // Runs on what the first call could not take; with 0 left it returns at once.
        Shrink(widths, least, fixed, left);
    }
    int used = 0;
    std::size_t spanning = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (fixed[i])
            used += widths[i];
        else
            ++spanning;
    }
    // What is left goes to the spanning panels, evenly.
    const int rest = std::max(available - used, 0);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (fixed[i]) continue;
        // The division is reached only for a spanning panel, so the count is at least 1. A rest of
        // 100 over three panels gives 34, 33, 33.
        const int share = static_cast<int>(rest / static_cast<int>(spanning)) +
                          (static_cast<int>(k) < rest % static_cast<int>(spanning) ? 1 : 0);
        widths[i] = share;
        ++k;
    }
    return widths;
}

}  // namespace korvale::plot
