// Start-up and shut-down of the program's two windows, shared by main and the
// GUI tests: the main window first, then the plot window, hidden, placed
// beside it.
#pragma once

namespace korvale::app {

/// Creates and shows FFileInfo, then creates FPlot hidden; FPlot is placed
/// beside the main window once that window's frame is known.
void CreateWindows();

/// Destroys both windows and clears the two pointers.
void DestroyWindows();

}  // namespace korvale::app
