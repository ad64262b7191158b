// The error of the mesh module: a file that cannot be read or converted, or an
// export that cannot be written.
#pragma once

#include <stdexcept>
#include <string>

namespace korvale::mesh {

/// what() is "PATH: reason".
class MeshError : public std::runtime_error {
public:
    MeshError(const std::string& path, const std::string& reason);
    const std::string& Path() const noexcept { return m_path; }
    const std::string& Reason() const noexcept { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};

}  // namespace korvale::mesh
