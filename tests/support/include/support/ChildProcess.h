// A built program run as a child process that the test can talk to while it
// runs: its standard error read line by line (to know it reached a place a
// test holds it at, base::HoldForTest), signals sent to it, and how it ended
// with the peak of its memory. POSIX only.
#pragma once

#ifndef _WIN32

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korvale::test {

struct ChildEnd {
    bool Exited = false;
    int Status = -1;  // the exit status when Exited
    int Signal = 0;   // the signal that ended it otherwise
    long PeakKiB = 0; // its largest resident set
    std::string Err;  // what it wrote to stderr after the lines read
};

class ChildProcess {
public:
    /// Starts BinDir()/program with args in workDir, environment entries
    /// added; with prefix (such as {"prlimit", "--as=3221225472", "--"}) the
    /// program found on PATH as prefix[0] runs it, in the same process.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workDir, const std::vector<std::string>& environment = {},
                 const std::vector<std::string>& prefix = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The next line of its stderr without its end; nothing at its end.
    std::optional<std::string> ReadLine();
    void Signal(int signal);
    /// Waits for it to end, the rest of its stderr read.
    ChildEnd Wait();

private:
    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_buffer;
    bool m_ended = false;
};

/// Runs it to its end (as ChildProcess, nothing read before).
ChildEnd RunChild(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& workDir, const std::vector<std::string>& environment = {},
                  const std::vector<std::string>& prefix = {});

}  // namespace korvale::test

#endif
