// Text crossing into the widgets: CP932 bytes from mesh files, and file system
// paths, which stay native (bytes on Linux) until they are shown.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

namespace korvale::app {

/// CP932 bytes as text; undecodable bytes show as U+FFFD.
QString Cp932ToQString(std::string_view bytes);

/// A path as text for display, in native separators.
QString PathToQString(const std::filesystem::path& path);

/// The path a widget's text names.
std::filesystem::path QStringToPath(const QString& text);

}  // namespace korvale::app
