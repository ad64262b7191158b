// Whether two spellings name the same file. (Paths travel through the
// program as UTF-8 strings: base/Utf8Path.h turns them into paths and back.)
#pragma once

#include <filesystem>

namespace korvale::base {

/// The same file met under another spelling ("a.mem", "./x/../a.mem", a path
/// through a linked directory) has the same key: the absolute path with its
/// directory's links resolved. A symbolic link keeps its own name, so a link
/// and the file it leads to have different keys. Paths that do not exist get
/// the key of their lexically normal absolute form.
std::filesystem::path FileKey(const std::filesystem::path& path);

}  // namespace korvale::base
