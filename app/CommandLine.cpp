/*
 * Handles the informational options by printing to stdout, and tells the caller through an
 * optional whether the run was answered (0) or should carry on (empty).
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

namespace korvale::app {

namespace {

constexpr const char* Usage =
    "Usage: korvale [QT-OPTION]...\n"
    "\n"
    "Shows Japanese elevation files: GSI 50 m mesh sheets (.mem) and GSI XML DEM\n"
    "tiles (5 m, 10 m, 1 m; XML files and zip archives of them). The main window\n"
    "lists every such file below the chosen directory (the one chosen last, else\n"
    "the working directory); a double click loads one into a tab that lists its\n"
    "grid points in the plane rectangular coordinates of their zone, and a 3D\n"
    "window shows every loaded block as a height-coloured point cloud or surface.\n"
    "A tab's right-click menu saves its listing as text (Shift-JIS, CR LF), as CSV\n"
    "or as a GeoTIFF, as korvale-convert writes them. The windows speak Japanese.\n"
    "\n"
    "In the 3D window a left drag turns the view, a middle drag moves it and a\n"
    "right drag zooms; the point under the pointer is named in the message bar.\n"
    "Keys: the arrows turn the view, Shift with the arrows moves it, Page Up and\n"
    "Page Down zoom, Home frames every loaded block, S switches between surface\n"
    "and points, E steps the vertical exaggeration (x1, x2, x5, x10), L shows or\n"
    "hides the legend, Ctrl+S saves the view as a PNG.\n"
    "\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "\n"
    "Any other argument goes to Qt (-platform NAME, -display DISPLAY, -style NAME).\n"
    "\n"
    "The directory chosen last is kept in the user's configuration directory\n"
    "(~/.config/Velbrant/Korvale.conf on Linux). GeoTIFF output needs the GIS\n"
    "module, which comes with korvale-convert.\n";

}  // namespace

// Looks at the first argument alone: `korvale --version -style X` prints the version, while
// `korvale -style X --version` yields an empty result.
std::optional<int> AnswerInformationOption(int argc, char** argv)
{
    // With no arguments argv[1] is a null pointer, from which a string_view must not be built.
    if (argc < 2) return std::nullopt;
    // As a string_view, == compares the characters; on plain char pointers it would compare
    // addresses.
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
        // fputs adds no line end, so Usage has to finish with its own; puts below adds one.
        std::fputs(Usage, stdout);
        return 0;
    }
    if (arg == "--version") {
        // Joined at compile time, so KORVALE_VERSION has to expand to a string literal.
        std::puts("korvale " KORVALE_VERSION);
        return 0;
    }
    return std::nullopt;
}

}  // namespace korvale::app
