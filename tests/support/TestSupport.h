// Helpers shared by the test suites: where the sources and the built programs
// are, reading and writing whole files, and whether GUI tests can run here.
#pragma once

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace korvale::test {

/// The source tree's root (KORVALE_SOURCE_DIR overrides the configured one).
std::filesystem::path SourceDir();
/// Where the built programs are (KORVALE_BIN_DIR overrides the configured one).
std::filesystem::path BinDir();

/// The whole file as bytes; throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
/// Writes the bytes, replacing the file; throws std::runtime_error on failure.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

/// The names of the entries of a directory (UTF-8), hidden ones included.
std::set<std::string> NamesIn(const std::filesystem::path& dir);

/// A fresh empty directory below the system's temporary directory, removed
/// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

#ifndef _WIN32
/// While it lives, no file that the process writes may grow past `bytes`,
/// a stand-in for a full disk that binds root too, and a write past it
/// fails with EFBIG instead of raising SIGXFSZ. The destructor restores the
/// limit and the signal's handler.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_previousSoft = 0;
    void (*m_previousHandler)(int) = nullptr;
};
#endif

/// How long a test waits for what the event loop or a worker brings about (a
/// paint, an X round trip, a load's end): long enough for a loaded machine of
/// two cores, and waited out only when the test fails.
inline constexpr int GuiWaitMs = 20000;

/// True when the GUI test main found a display and created the application.
bool HaveDisplay();

#ifndef _WIN32
/// While it lives, a writer opens and closes the FIFO at path every 20 ms, so
/// that a reader that opens it after all gets to its end instead of waiting
/// for ever: a test of a FIFO then fails instead of hanging.
class FifoRelease {
public:
    explicit FifoRelease(std::filesystem::path path);
    ~FifoRelease();
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

private:
    std::filesystem::path m_path;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
#endif

}  // namespace korvale::test

// GUI tests start with this: they skip without a display, except under CI,
// where the main has already failed the run.
#define KORVALE_REQUIRE_DISPLAY()                                   \
    do {                                                            \
        if (!::korvale::test::HaveDisplay()) GTEST_SKIP() << "no display"; \
    } while (0)
