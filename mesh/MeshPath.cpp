#include "mesh/MeshPath.h"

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

}  // namespace korvale::mesh
