/*
 * Locates the source and program directories, moves whole files in and out of strings, and
 * provides guards whose constructors set something up and whose destructors undo it. Reading and
 * writing report failure by throwing, while the guards' destructors ignore errors. The file size
 * limit and its signal handler belong to the whole process, so other threads feel them too.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "base/Utf8Path.h"

namespace korvale::test {

namespace {
std::filesystem::path FromEnv(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? std::filesystem::path(value) : std::filesystem::path(fallback);
}
}  // namespace

bool g_haveDisplay = false;

std::filesystem::path SourceDir() { return FromEnv("KORVALE_SOURCE_DIR", KORVALE_DEFAULT_SOURCE_DIR); }
std::filesystem::path BinDir() { return FromEnv("KORVALE_BIN_DIR", KORVALE_DEFAULT_BIN_DIR); }

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    // For an empty file this sets out's failbit, yet str() still returns the empty string.
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::set<std::string> NamesIn(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(base::Utf8OfPath(entry.path().filename()));
    }
    return names;
}

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so another is tried; the
    // counter keeps names from one process apart even if rd() repeats. Other errors throw.
    for (;;) {
        auto candidate = base / ("korvale-test-" + std::to_string(rd()) + "-" +
                                 std::to_string(counter++));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

bool HaveDisplay() { return g_haveDisplay; }

#ifndef _WIN32
FifoRelease::FifoRelease(std::filesystem::path path) : m_path(std::move(path))
{
    m_thread = std::thread([this] {
        while (!m_done) {
            // Without a reader a non-blocking open for writing fails at once, so the loop keeps
            // seeing m_done. With one, the close ends its input. O_CLOEXEC keeps started programs
            // from inheriting the write end, which would hold that end back.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

FifoRelease::~FifoRelease()
{
    // Set before the join, or the thread would never finish; the wait is about one 20 ms sleep.
    m_done = true;
    m_thread.join();
}
#endif

#ifndef _WIN32
FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("getrlimit failed");
    m_previousSoft = limit.rlim_cur;
    // Ignored before the limit drops, since the signal's default action kills the process; the
    // destructor restores in the opposite order.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves, because an unprivileged process could not raise a lowered hard
    // limit again.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_previousSoft;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}
#endif

}  // namespace korvale::test
