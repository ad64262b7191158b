// Runs one of the built programs as a separate process, the way a user does,
// and collects its exit status, standard output and standard error.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvale::test {

struct RunResult {
    int Status = -1;  // exit status; -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

/// Runs BinDir()/program with the arguments in workDir; environment entries
/// ("LC_ALL=C") are added to the inherited environment. On POSIX systems
/// `before` is a shell command run first in the program's shell, for limits
/// such as "ulimit -f 64".
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const std::vector<std::string>& environment = {},
                     const std::string& before = {});

/// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace korvale::test
