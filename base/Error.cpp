/*
 * Builds the text of a failure: what() is fixed in English at construction, while Reason and Text
 * are made from the kept message in the language asked for.
 */
#include "base/Error.h"

namespace korvale::base {

namespace {

std::string Prefixed(const std::string& path, std::string reason)
{
    return path.empty() ? reason : path + ": " + reason;
}

}  // namespace

Error::Error(std::string path, MessageId id, std::vector<Argument> args, int systemError)
    : Error(std::move(path), base::Message{id, std::move(args)}, systemError)
{
}

// The base class is initialised first, so it reads path and message before they are moved into the
// members.
Error::Error(std::string path, base::Message message, int systemError)
    : std::runtime_error(Prefixed(path, ReasonText(message, Language::English, systemError))),
      m_path(std::move(path)),
      m_message(std::move(message)),
      m_systemError(systemError)
{
}

std::string Error::Reason(Language language) const { return ReasonText(m_message, language, m_systemError); }

std::string Error::Text(Language language) const { return Prefixed(m_path, Reason(language)); }

}  // namespace korvale::base
