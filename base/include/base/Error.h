// The one error of every module: a file that cannot be read or converted, or
// an output that cannot be written. It carries the message's id, its
// arguments and the path it is about rather than a finished text, so each
// program says it in its own language (the viewer Japanese, the converter
// English).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "base/Messages.h"

namespace korvale::base {

/// what() is Text(Language::English): "PATH: reason".
class Error : public std::runtime_error {
public:
    /// path is the file the error is about (UTF-8); systemError an errno value
    /// that says why, or 0.
    Error(std::string path, MessageId id, std::vector<std::string> args = {}, int systemError = 0);

    const std::string& Path() const noexcept { return m_path; }
    MessageId Id() const noexcept { return m_id; }
    int SystemError() const noexcept { return m_systemError; }
    /// The message in the language, then ": " and what the system error means
    /// when there is one.
    std::string Reason(Language language = Language::English) const;
    /// "PATH: " and the reason in the language.
    std::string Text(Language language) const;

private:
    std::string m_path;
    MessageId m_id;
    std::vector<std::string> m_args;
    int m_systemError;
};

}  // namespace korvale::base
