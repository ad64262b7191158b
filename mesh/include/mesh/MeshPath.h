// Paths travel through the mesh module (the catalogue, FileNames, MeshLoad) as
// UTF-8 strings; these turn them into filesystem paths and back, so non-ASCII
// names work on Windows too, where path::string() would give the ANSI code
// page. FileKey tells whether two spellings name the same file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvale::mesh {

/// The UTF-8 string of a path (on POSIX systems its native bytes, unchanged).
std::string MeshPathOf(const std::filesystem::path& path);

/// The path a UTF-8 string names (the inverse of MeshPathOf).
std::filesystem::path PathOfMeshPath(std::string_view meshPath);

/// The same file met under another spelling ("a.mem", "./x/../a.mem", a path
/// through a linked directory) has the same key: the absolute path with its
/// directory's links resolved. A symbolic link keeps its own name, so a link
/// and the file it leads to have different keys. Paths that do not exist get
/// the key of their lexically normal absolute form.
std::filesystem::path FileKey(const std::filesystem::path& path);

}  // namespace korvale::mesh
