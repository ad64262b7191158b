#include "mesh/MeshError.h"

#include <utility>

namespace korvale::mesh {

MeshError::MeshError(std::string path, MessageId id, std::vector<std::string> args, int systemError)
    : std::runtime_error(path + ": " + ReasonText(id, Language::English, args, systemError)),
      m_path(std::move(path)),
      m_id(id),
      m_args(std::move(args)),
      m_systemError(systemError)
{
}

std::string MeshError::Reason(Language language) const
{
    return ReasonText(m_id, language, m_args, m_systemError);
}

std::string MeshError::Text(Language language) const { return m_path + ": " + Reason(language); }

}  // namespace korvale::mesh
