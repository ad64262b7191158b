/*
 * Turns paths into UTF-8 byte strings and back, and gives a file a normalised absolute path as its
 * key, falling back to a purely lexical form when the file system reports an error.
 */
#include "mesh/MeshPath.h"

#include <system_error>

namespace korvale::mesh {

std::string MeshPathOf(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path PathOfMeshPath(std::string_view meshPath)
{
    return std::filesystem::path(std::u8string(meshPath.begin(), meshPath.end()));
}

std::filesystem::path FileKey(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    // A final link keeps its own name, so it and its target get different keys; only its directory
    // is resolved.
    const bool link = fs::is_symlink(fs::symlink_status(path, ec)) && absolute.has_filename();
    const fs::path key = link ? fs::weakly_canonical(absolute.parent_path(), ec) / absolute.filename()
                              : fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : key;
}

}  // namespace korvale::mesh
