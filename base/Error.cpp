#include "base/Error.h"

#include <utility>

namespace korvale::base {

Error::Error(std::string path, MessageId id, std::vector<std::string> args, int systemError)
    : std::runtime_error(path + ": " + ReasonText(id, Language::English, args, systemError)),
      m_path(std::move(path)),
      m_id(id),
      m_args(std::move(args)),
      m_systemError(systemError)
{
}

std::string Error::Reason(Language language) const
{
    return ReasonText(m_id, language, m_args, m_systemError);
}

std::string Error::Text(Language language) const { return m_path + ": " + Reason(language); }

}  // namespace korvale::base
