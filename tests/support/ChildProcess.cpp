/*
 * Runs a test binary as a child process with its standard error on a pipe, and reports its output,
 * how it ended and its peak memory. The constructor forks and keeps the pid and the pipe's read
 * end. ReadLine and Wait drain that pipe through one shared buffer, so Wait returns only the text
 * ReadLine has not handed out. Wait also reaps the child; if it was never called, the destructor
 * kills and reaps it instead. Built only where fork exists, not on Windows.
 */
#include "support/ChildProcess.h"

#ifndef _WIN32

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace korvale::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& workDir, const std::vector<std::string>& environment,
                           const std::vector<std::string>& prefix)
{
    std::vector<std::string> argv;
    // With a prefix the child is the prefix's program, and the test binary becomes one of its
    // arguments. Its first word is resolved here because execve does not search PATH.
    if (!prefix.empty()) {
        argv = prefix;
        argv[0] = ProgramOnPath(prefix[0]).string();
    }
    argv.push_back((BinDir() / program).string());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> rawArgs;
    // These pointers borrow from argv, so they are taken only once argv has stopped growing.
    for (const std::string& arg : argv) rawArgs.push_back(const_cast<char*>(arg.c_str()));
    rawArgs.push_back(nullptr);
    // The environment made before the fork: the child only execs. The
    // entries given come first, so they win over inherited ones (getenv
    // takes the first of a name).
    std::vector<char*> rawEnvironment;
    for (const std::string& entry : environment) rawEnvironment.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry != nullptr; ++entry) rawEnvironment.push_back(*entry);
    rawEnvironment.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // The child: only what is safe after fork in a process with threads.
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // _exit, not exit: the parent's exit handlers and copied stdio buffers must not run here.
        // The parent sees a failed chdir or execve as status 127.
        if (chdir(workDir.c_str()) != 0) _exit(127);
        execve(rawArgs[0], rawArgs.data(), rawEnvironment.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never come to end of file.
    close(pipeFds[1]);
    m_err = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    if (!m_ended && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_err >= 0) close(m_err);
}

std::optional<std::string> ChildProcess::ReadLine()
{
    for (;;) {
        if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t n = read(m_err, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Text after the last newline is not returned as a line; it stays in the buffer for Wait.
        if (n <= 0) return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void ChildProcess::Signal(int signal) { kill(m_pid, signal); }

ChildEnd ChildProcess::Wait()
{
    ChildEnd end;
    char chunk[4096];
    // The pipe is emptied before waiting: a child blocked on a full pipe would never exit.
    for (;;) {
        const ssize_t n = read(m_err, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
    end.Err = std::move(m_buffer);
    m_buffer.clear();
    int status = 0;
    struct rusage usage {};
    // wait4 gives the resource usage of this one child along with its status.
    while (wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    m_ended = true;
    end.Exited = WIFEXITED(status);
    // A child ended by SIGKILL gives Exited false, Status -1 and Signal 9.
    end.Status = end.Exited ? WEXITSTATUS(status) : -1;
    end.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Linux counts ru_maxrss in KiB.
    end.PeakKiB = usage.ru_maxrss;
    return end;
}

ChildEnd RunChild(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, const std::vector<std::string>& environment,
                  const std::vector<std::string>& prefix)
{
    ChildProcess child(program, args, workDir, environment, prefix);
    return child.Wait();
}

}  // namespace korvale::test

#endif
