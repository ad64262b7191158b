// What the viewer answers on its command line without a window: --help and
// --version, printed before Qt is started, so they need no display (the man
// page is made from them at build time). Every other argument is Qt's.
#pragma once

#include <optional>

namespace korvale::app {

/// When the first argument asks for the help (--help, -h) or the version
/// (--version), prints it on stdout and gives the exit status; otherwise
/// nothing, and the viewer starts as usual.
std::optional<int> AnswerInformationOption(int argc, char** argv);

}  // namespace korvale::app
