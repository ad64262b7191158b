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
#include <sys/stat.h>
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

// Gives the file GDAL wrote the mode of the regular file it replaces (a new
// one keeps 0666 less the umask) and puts its bytes on disk, so a power cut
// after the rename keeps the new file; 0 or the errno value.
int Prepare(const std::filesystem::path& path, const std::filesystem::path& target)
{
#ifdef _WIN32
    const int fd = _wopen(path.c_str(), _O_RDWR | _O_BINARY);
    if (fd < 0) return errno;
    const int error = _commit(fd) == 0 ? 0 : errno;
    _close(fd);
    (void)target;
    return error;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    int error = 0;
#ifdef F_FULLFSYNC
    // macOS: fsync leaves the data in the drive's cache.
    if (::fcntl(fd, F_FULLFSYNC) != 0 && ::fsync(fd) != 0) error = errno;
#else
    if (::fsync(fd) != 0) error = errno;
#endif
    ::close(fd);
    return error;
#endif
}

// The renamed entry on disk; 0 or the errno value. File systems that cannot
// flush a directory say so with EINVAL.
int FlushDirectory(const std::filesystem::path& target)
{
#ifdef _WIN32
    (void)target;
    return 0;
#else
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error == EINVAL || error == ENOTSUP ? 0 : error;
#endif
}

}  // namespace

ScratchFile::ScratchFile(const std::string& target)
{
    static std::atomic<std::uint32_t> counter{0};
    std::random_device entropy;
    const std::filesystem::path where = base::PathOfUtf8(target);
    for (int attempt = 0;; ++attempt) {
        // A name of its own length, whatever the target's: a target name of
        // the longest legal length still gets one.
        const std::filesystem::path candidate =
            where.parent_path() / base::PathOfUtf8(".korvale-" + Hex8(entropy() ^ counter++) + ".tmp");
        errno = 0;
        if (CreateNew(candidate)) {
            m_path = base::Utf8OfPath(candidate);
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
    const std::filesystem::path path = base::PathOfUtf8(m_path);
    const std::string stem = base::Utf8OfPath(path.filename());
    std::error_code ec;
    std::filesystem::remove(path, ec);
    // GDAL's own temporary files beside ours (the COG driver's overviews).
    for (std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        if (base::Utf8OfPath(it->path().filename()).rfind(stem, 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

void ScratchFile::RenameOver(const std::string& target)
{
    const std::filesystem::path path = base::PathOfUtf8(m_path);
    const std::filesystem::path where = base::PathOfUtf8(target);
    if (const int error = Prepare(path, where))
        throw Failure(target, "cannot write the file: " + std::error_code(error, std::generic_category()).message());
    // rename replaces an existing file in one step (on Windows too).
    std::error_code ec;
    std::filesystem::rename(path, where, ec);
    if (ec) throw Failure(target, "cannot replace the file: " + ec.message());
    m_renamed = true;
    if (const int error = FlushDirectory(where))
        throw Failure(target, "written, but its directory cannot be flushed: " +
                                  std::error_code(error, std::generic_category()).message());
}

void WriteAtomically(const std::string& target, const std::function<void(const std::string& path)>& write)
{
    ScratchFile file(target);
    write(file.Path());
    file.RenameOver(target);
}

}  // namespace korvale::gis
