// The program's one setting: the directory last double-clicked in the
// directory list, group "CONFIG", value "DIR" of organisation "Velbrant",
// application "Korvale" (the registry key Software\Velbrant\Korvale on
// Windows, an INI file under the XDG config directory on Linux).
#pragma once

#include <QString>

namespace korvale::app {

/// The stored directory, or the empty text when there is none.
QString ReadDirSetting();

/// Stores dir; throws std::runtime_error when the store cannot be written.
void WriteDirSetting(const QString& dir);

}  // namespace korvale::app
