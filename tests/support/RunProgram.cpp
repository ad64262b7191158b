/*
 * Builds a single shell command line, runs it with std::system and waits, then reads back the two
 * files into which the shell redirected the program's output. RunPeer looks its program up on PATH
 * and goes through the same RunProgram, so built programs and peers are started and captured
 * alike. SplitLines cuts text into lines.
 */
#include "support/RunProgram.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "support/TestSupport.h"

namespace korvale::test {
namespace {

std::string Quoted(const std::string& arg)
{
#ifdef _WIN32
    return "\"" + arg + "\"";
#else
    // Between single quotes a POSIX shell takes everything literally except the quote itself, so
    // each quote closes the string, adds an escaped one and reopens it: a'b becomes 'a'\''b'.
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
#endif
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const std::vector<std::string>& environment,
                     const std::string& before)
{
    // Removed on return, after both captures have been copied into the result.
    const TempDir capture;
    const auto outPath = capture / "stdout";
    const auto errPath = capture / "stderr";
    std::string command = "cd " + Quoted(workDir.string()) + " && ";
#ifndef _WIN32
    // Left unquoted because it is shell text; running in the same shell, a ulimit is inherited by
    // the program. If it fails, the program is not started.
    if (!before.empty()) command += before + " && ";
    if (!environment.empty()) {
        command += "env";
        for (const std::string& entry : environment) command.append(" ").append(Quoted(entry));
        command += " ";
    }
#endif
    command += Quoted((BinDir() / program).string());
    for (const std::string& arg : args) command.append(" ").append(Quoted(arg));
    command += " >" + Quoted(outPath.string()) + " 2>" + Quoted(errPath.string());
#ifndef _WIN32
    // A program that reads its input meets the end at once instead of waiting on the terminal.
    command += " </dev/null";
#endif

    RunResult result;
    const int raw = std::system(command.c_str());
#ifdef _WIN32
    result.Status = raw;
#else
    // std::system gives a wait status here, not an exit code.
    result.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.Out = ReadFileBytes(outPath);
    result.Err = ReadFileBytes(errPath);
    return result;
}

std::filesystem::path ProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        // Without a further separator the entry ends at the list's end, and the next start, size +
        // 1, stops the loop. An unset PATH is one empty entry, which is skipped.
        const std::size_t end = std::min(list.find(PathSeparator, start), list.size());
        const std::filesystem::path dir = list.substr(start, end - start);
        for (const char* suffix : {"", ".exe"}) {
            const std::filesystem::path candidate = dir / (name + suffix);
            std::error_code ec;
            if (!dir.empty() && std::filesystem::is_regular_file(candidate, ec)) return candidate;
        }
        start = end + 1;
    }
    throw std::runtime_error(name + " is not on PATH (scripts/deps.sh installs it)");
}

RunResult RunPeer(const std::string& name, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, const std::vector<std::string>& environment)
{
    // An absolute program path replaces BinDir() in RunProgram's BinDir() / program.
    return RunProgram(ProgramOnPath(name).string(), args, workDir, environment);
}

// A final line end adds no empty line, but blank lines inside are kept: "a\r\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace korvale::test
