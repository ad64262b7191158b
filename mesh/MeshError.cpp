/*
 * Joins path and reason into what() and keeps each part separately.
 */
#include "mesh/MeshError.h"

namespace korvale::mesh {

MeshError::MeshError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), m_path(path), m_reason(reason)
{
}

}  // namespace korvale::mesh
