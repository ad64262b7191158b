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

/// The separator of the directories in PATH and its kin (PROJ_DATA).
#ifdef _WIN32
inline constexpr char PathSeparator = ';';
#else
inline constexpr char PathSeparator = ':';
#endif

/// The absolute path of a program on PATH; throws std::runtime_error when
/// there is none.
std::filesystem::path ProgramOnPath(const std::string& name);

/// Runs a program found on PATH (gdalinfo, cs2cs, unzip, node, ...) as
/// RunProgram does.
RunResult RunPeer(const std::string& name, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, const std::vector<std::string>& environment = {});

/// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace korvale::test
