#include "base/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ProcessState.h"
#include "base/Error.h"
#include "base/FileKey.h"
#include "base/Utf8Path.h"

namespace korvale::base {

namespace fs = std::filesystem;

namespace {

fs::path DirectoryOf(const fs::path& target)
{
    const fs::path dir = target.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

[[noreturn]] void Fail(const fs::path& target, MessageId id, int error = 0)
{
    throw Error(Utf8OfPath(target), id, {}, error);
}

[[noreturn]] void FailToCreate(const fs::path& target, int error)
{
    if (error == ENOENT || error == ENOTDIR) Fail(target, MessageId::DirectoryMissing);
    Fail(target, MessageId::CannotCreate, error);
}

// ".korvale-" + 8 hex digits + ".tmp": 21 bytes whatever the target's name,
// so every name that fits the file system has room for its temporary file.
fs::path TempName(const fs::path& dir, std::random_device& entropy)
{
    char name[32];
    std::snprintf(name, sizeof name, ".korvale-%08x.tmp", static_cast<unsigned>(entropy()));
    return dir / name;
}

constexpr int NameAttempts = 100;

int CloseFd(int fd)
{
#ifdef _WIN32
    return _close(fd) == 0 ? 0 : errno;
#else
    return ::close(fd) == 0 ? 0 : errno;
#endif
}

ScratchRegistry& Registry() noexcept { return ThisProcess().Scratch; }

// A new empty file of a fresh hidden name beside target: its descriptor, its
// path in `made`, its slot among the files a signal removes in `slot`. The
// name is registered before the file exists, so no signal finds a file of
// ours it does not know (a name that turns out taken is someone else's: it is
// taken out again at once).
int CreateNamed(const fs::path& target, fs::path& made, int& slot)
{
    const fs::path dir = DirectoryOf(target);
    std::random_device entropy;
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        made = TempName(dir, entropy);
        slot = Registry().Add(made);
#ifdef _WIN32
        const int fd = _wopen(made.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        if (fd >= 0) return fd;
        const int error = errno;
        Registry().Remove(std::exchange(slot, -1));
        errno = error;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    made.clear();
    FailToCreate(target, error);
}

void RemoveQuietly(const fs::path& path) noexcept
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The replaced file's permissions stay; a new file keeps those it was
// created with (0666 less the umask). A link in target's place is replaced
// itself, so its target's mode is not taken.
void KeepMode(int fd, const fs::path& target)
{
#ifndef _WIN32
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
#else
    (void)fd;
    (void)target;
#endif
}

// The file's bytes on disk; 0 or the errno value.
int Flush(int fd)
{
#ifdef _WIN32
    return _commit(fd) == 0 ? 0 : errno;
#else
#ifdef F_FULLFSYNC
    // macOS: fsync leaves the data in the drive's cache.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

// Replaces `to` by `from` in one step; 0 or the errno value.
int RenameOver(const fs::path& from, const fs::path& to)
{
#ifdef _WIN32
    // MoveFileEx with replacement.
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? ec.default_error_condition().value() : 0;
#else
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

// The renamed entry on disk, so a power cut after the commit keeps the new
// file. File systems that cannot flush a directory say so with EINVAL.
void FlushDirectory(const fs::path& target)
{
#ifndef _WIN32
    const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = dir < 0 ? errno : 0;
    if (dir >= 0) {
        if (::fsync(dir) != 0) error = errno;
        ::close(dir);
    }
    if (error != 0 && error != EINVAL && error != ENOTSUP) Fail(target, MessageId::CannotFlushDirectory, error);
#else
    (void)target;
#endif
}

// Gives the new file the mode of the file it replaces and puts its bytes on
// disk; 0 or the errno value.
int Prepare(int fd, const fs::path& target)
{
    KeepMode(fd, target);
    return Flush(fd);
}

// The steps of a commit once the new file has a name: prepared (unless it
// is already), closed, renamed over target, the directory flushed. Takes fd;
// clears named once it has become target.
void CommitNamed(int fd, fs::path& named, const fs::path& target, bool prepared, DirectoryFlush flush)
{
    if (const int error = prepared ? 0 : Prepare(fd, target)) {
        CloseFd(fd);
        Fail(target, MessageId::CannotWrite, error);
    }
    if (const int error = CloseFd(fd)) Fail(target, MessageId::CannotWrite, error);
    if (const int error = RenameOver(named, target)) Fail(target, MessageId::CannotReplace, error);
    named.clear();
    if (flush == DirectoryFlush::EachFile) FlushDirectory(target);
}

#if defined(__linux__) && defined(O_TMPFILE)
// An unnamed file is named through /proc (linkat with AT_EMPTY_PATH would need
// a capability), so it is used only where /proc is there.
bool CanNameUnnamedFiles() { return ::access("/proc/self/fd", X_OK) == 0; }

// A hidden name for the complete unnamed file, in target's directory,
// registered as CreateNamed registers its names.
fs::path NameUnnamed(int fd, const fs::path& target, int& slot)
{
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    const fs::path dir = DirectoryOf(target);
    std::random_device entropy;
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        fs::path name = TempName(dir, entropy);
        slot = Registry().Add(name);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
        const int error = errno;
        Registry().Remove(std::exchange(slot, -1));
        errno = error;
        if (errno != EEXIST) break;
    }
    Fail(target, MessageId::CannotReplace, errno);
}
#endif

}  // namespace

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target))
{
#if defined(__linux__) && defined(O_TMPFILE)
    if (CanNameUnnamedFiles()) {
        m_fd = ::open(DirectoryOf(m_target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0) return;
        // File systems without unnamed files answer EOPNOTSUPP (or EISDIR
        // on old kernels); they get a named one.
        if (errno == ENOENT || errno == ENOTDIR) FailToCreate(m_target, errno);
    }
#endif
    m_fd = CreateNamed(m_target, m_named, m_scratchSlot);
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) CloseFd(m_fd);
    if (!m_named.empty()) RemoveQuietly(m_named);
    Registry().Remove(m_scratchSlot);
}

int WriteAllBytes(int fd, std::string_view bytes) noexcept
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const std::size_t chunk = std::min<std::size_t>(left, std::size_t{1} << 30);
#ifdef _WIN32
        const int written = _write(fd, p, static_cast<unsigned>(chunk));
#else
        const ssize_t written = ::write(fd, p, chunk);
#endif
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

void AtomicFile::Write(std::string_view bytes)
{
    if (const int error = WriteAllBytes(m_fd, bytes)) Fail(m_target, MessageId::CannotWrite, error);
}

void AtomicFile::WriteAt(std::uint64_t offset, std::string_view bytes)
{
#ifdef _WIN32
    const auto end = _lseeki64(m_fd, 0, SEEK_END);
    const bool moved = end >= 0 && _lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) >= 0;
#else
    const auto end = ::lseek(m_fd, 0, SEEK_END);
    const bool moved = end >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
#endif
    const int error = moved ? WriteAllBytes(m_fd, bytes) : errno;
#ifdef _WIN32
    const bool back = _lseeki64(m_fd, 0, SEEK_END) >= 0;
#else
    const bool back = ::lseek(m_fd, 0, SEEK_END) >= 0;
#endif
    if (error || !back) Fail(m_target, MessageId::CannotWrite, error ? error : errno);
}

void FlushDirectoryOf(const fs::path& target) { FlushDirectory(target); }

void AtomicFile::Commit(DirectoryFlush flush)
{
    bool prepared = false;
#if defined(__linux__) && defined(O_TMPFILE)
    if (m_named.empty()) {
        // On disk before it has a name, so no name ever shows a partial file.
        if (const int error = Prepare(m_fd, m_target)) Fail(m_target, MessageId::CannotWrite, error);
        // A new target takes the file's name at once, one change of the
        // directory instead of two, and no scratch name for a signal to find;
        // one that exists is replaced by a rename.
        const std::string source = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            const int error = CloseFd(std::exchange(m_fd, -1));
            if (error) Fail(m_target, MessageId::CannotWrite, error);
            if (flush == DirectoryFlush::EachFile) FlushDirectory(m_target);
            return;
        }
        m_named = NameUnnamed(m_fd, m_target, m_scratchSlot);
        prepared = true;
    }
#endif
    CommitNamed(std::exchange(m_fd, -1), m_named, m_target, prepared, flush);
    Registry().Remove(std::exchange(m_scratchSlot, -1));
}

ScratchFile::ScratchFile(fs::path target) : m_target(std::move(target))
{
    CloseFd(CreateNamed(m_target, m_path, m_scratchSlot));
}

ScratchFile::~ScratchFile()
{
    Abandon();
    Registry().Remove(m_scratchSlot);  // committed, but the directory not flushed
}

void ScratchFile::Commit(DirectoryFlush flush)
{
#ifdef _WIN32
    const int fd = _wopen(m_path.c_str(), _O_RDWR | _O_BINARY);
#else
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
#endif
    if (fd < 0) Fail(m_target, MessageId::CannotWrite, errno);
    fs::path named = m_path;
    // Once renamed the file is the target's: nothing is left to remove, even
    // when the directory's flush fails.
    struct DoneOnceRenamed {
        const fs::path& Named;
        bool& Done;
        ~DoneOnceRenamed() { Done = Done || Named.empty(); }
    } guard{named, m_done};
    CommitNamed(fd, named, m_target, false, flush);
    Registry().Remove(std::exchange(m_scratchSlot, -1));
}

void ScratchFile::Abandon() noexcept
{
    if (m_done) return;
    m_done = true;
    RemoveQuietly(m_path);
    // What the writer added beside it under names that start with its own.
    const std::string stem = Utf8OfPath(m_path.filename());
    std::error_code ec;
    for (fs::directory_iterator it(DirectoryOf(m_path), ec), end; !ec && it != end; it.increment(ec))
        if (Utf8OfPath(it->path().filename()).rfind(stem, 0) == 0) RemoveQuietly(it->path());
    Registry().Remove(std::exchange(m_scratchSlot, -1));
}

void WriteByPathAtomically(const fs::path& target, const std::function<void(const fs::path& path)>& write,
                           DirectoryFlush flush)
{
    ScratchFile file(target);
    write(file.Path());
    file.Commit(flush);
}

void WriteFileAtomically(const fs::path& target, std::string_view bytes, DirectoryFlush flush)
{
    AtomicFile file(target);
    file.Write(bytes);
    file.Commit(flush);
}

void ReportFileSizeLimitAsError()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void InputSet::Add(const fs::path& input)
{
    if (const auto identity = IdentityOf(input, true)) m_identities.insert(*identity);
    m_keys.insert(FileKey(input));
}

bool InputSet::Holds(const fs::path& target) const
{
    const auto identity = IdentityOf(target, false);
    return (identity && m_identities.count(*identity) != 0) || m_keys.count(FileKey(target)) != 0;
}

void InputSet::Check(const fs::path& target) const
{
    if (Holds(target)) Fail(target, MessageId::OutputIsInput);
}

}  // namespace korvale::base
