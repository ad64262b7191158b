#include "Output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Failure.h"

namespace korvale::gis {

namespace {

// Creates the file only when nothing of that name exists.
bool CreateNew(const std::filesystem::path& path)
{
#ifdef _WIN32
    const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    _close(fd);
#else
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
#endif
    return true;
}

std::string Hex8(std::uint32_t v)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) text[static_cast<std::size_t>(i)] = Digits[v & 15u];
    return text;
}

}  // namespace

ScratchFile::ScratchFile(const std::string& target)
{
    static std::atomic<std::uint32_t> counter{0};
    std::random_device entropy;
    const std::filesystem::path where = PathOfUtf8(target);
    for (int attempt = 0;; ++attempt) {
        std::string suffix(1, '.');
        suffix += Hex8(entropy() ^ counter++);
        suffix += ".tmp";
        std::filesystem::path name(".");
        name += where.filename();
        name += PathOfUtf8(suffix);
        const std::filesystem::path candidate = where.parent_path() / name;
        errno = 0;
        if (CreateNew(candidate)) {
            m_path = Utf8OfPath(candidate);
            return;
        }
        if (errno != EEXIST || attempt == 100)
            throw Failure(target, "cannot create a file in its directory: " +
                                      std::error_code(errno ? errno : EIO, std::generic_category()).message());
    }
}

ScratchFile::~ScratchFile()
{
    if (m_renamed) return;
    const std::filesystem::path path = PathOfUtf8(m_path);
    const std::string stem = Utf8OfPath(path.filename());
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // GDAL's own temporary files beside ours (the COG driver's overviews).
    for (std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        if (Utf8OfPath(it->path().filename()).rfind(stem, 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

void ScratchFile::RenameOver(const std::string& target)
{
    // rename replaces an existing file in one step (on Windows too).
    std::error_code ec;
    std::filesystem::rename(PathOfUtf8(m_path), PathOfUtf8(target), ec);
    if (ec) throw Failure(target, "cannot replace the file: " + ec.message());
    m_renamed = true;
}

void WriteAtomically(const std::string& target, const std::function<void(const std::string& path)>& write)
{
    ScratchFile file(target);
    write(file.Path());
    file.RenameOver(target);
}

}  // namespace korvale::gis
