// How the panels of a status bar share its width: each panel asks for its
// own width, but never gets less than its text needs while the bar has room,
// and where the bar is too narrow for every text the panels with room to
// spare give it up first, then the values shorten (never the labels). Pure:
// widths in pixels in, widths out.
#pragma once

#include <vector>

namespace korvale::plot {

struct PanelNeed {
    /// The width the panel asks for; 0: it spans what is left of the bar.
    int Preferred = 0;
    /// The width its whole text takes (frame and margins included).
    int Needed = 0;
    /// The narrowest it may become with its text shortened legibly; equal to
    /// Needed for a text that must never shorten (a label).
    int Least = 0;
};

/// The width of each panel in a bar `available` pixels wide (spacing already
/// taken off). A panel gets max(Preferred, Needed); where that does not fit,
/// the widths above Needed shrink first, in proportion to what each has
/// above it, then the widths above Least; a spanning panel gets what is left
/// (at least 0, after the fixed panels down to Least). Where even every
/// panel at Least does not fit, all are at Least and the bar's end is cut.
std::vector<int> FitPanelWidths(const std::vector<PanelNeed>& panels, int available);

}  // namespace korvale::plot
