// The one error of every module: a file that cannot be read or converted, or
// an output that cannot be written. It carries the message's id, its
// arguments and the path it is about rather than a finished text, so each
// program says it in its own language (the viewer Japanese, the converter
// English).
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Messages.h"

namespace korvale::base {

/// what() is Text(Language::English): "PATH: reason", the reason alone when
/// the error is about no path.
class Error : public std::runtime_error {
public:
    /// path is the file the error is about (UTF-8), empty for none;
    /// systemError an errno value that says why, or 0.
    Error(std::string path, MessageId id, std::vector<Argument> args = {}, int systemError = 0);
    Error(std::string path, Message message, int systemError = 0);

    const std::string& Path() const noexcept { return m_path; }
    MessageId Id() const noexcept { return m_message.Id; }
    const base::Message& Message() const noexcept { return m_message; }
    int SystemError() const noexcept { return m_systemError; }
    /// The message in the language, then ": " and what the system error means
    /// when there is one.
    std::string Reason(Language language = Language::English) const;
    /// "PATH: " and the reason in the language.
    std::string Text(Language language) const;

private:
    std::string m_path;
    base::Message m_message;
    int m_systemError;
};

/// Runs fn and gives what it gives, an allocation that fails inside it
/// (std::bad_alloc, or a size beyond what a container can hold) turned into
/// Error(path, OutOfMemory): the one place that catches the lack of memory.
/// Every other exception passes as it is.
template <class Fn>
decltype(auto) MemoryGuarded(const std::string& path, Fn&& fn)
{
    try {
        return std::forward<Fn>(fn)();
    } catch (const std::bad_alloc&) {
        throw Error(path, MessageId::OutOfMemory);
    } catch (const std::length_error&) {
        throw Error(path, MessageId::OutOfMemory);
    }
}

}  // namespace korvale::base
