// Paths travel through the mesh module (the catalogue, FileNames, MeshLoad) as
// UTF-8 strings; these two turn them into filesystem paths and back, so
// non-ASCII names work on Windows too, where path::string() would give the
// ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvale::mesh {

/// The UTF-8 string of a path (on POSIX systems its native bytes, unchanged).
std::string MeshPathOf(const std::filesystem::path& path);

/// The path a UTF-8 string names (the inverse of MeshPathOf).
std::filesystem::path PathOfMeshPath(std::string_view meshPath);

}  // namespace korvale::mesh
