/*
 * Opens regular files for reading and identifies them by volume and file number instead of by
 * name. The constructor opens first and then examines the open descriptor, so the file checked is
 * the file read; the object owns that descriptor until ReleaseDescriptor or destruction. Read
 * continues from the current position and ReadAt starts at a given offset; both return fewer bytes
 * than asked only at the end of the file. ReadFileHead and ReadWholeFile are built on Read.
 */
#include "base/InputFile.h"

#include <algorithm>
#include <mutex>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/Error.h"
#include "base/Stop.h"
#include "base/Utf8Path.h"

namespace korvale::base {

namespace {

#ifdef _WIN32
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    // The high half is widened before the shift, since it has only 32 bits: high 1 and low 2 give
    // 0x100000002.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
#else
FileIdentity IdentityOfStat(const struct stat& st)
{
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
#endif

}  // namespace

// Empty when the path cannot be opened or examined. With followLinks false a link is identified
// itself, not its target.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path, bool followLinks)
{
#ifdef _WIN32
    // Without FILE_FLAG_BACKUP_SEMANTICS Windows opens no handle to a directory.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Access 0 asks for attributes only, and full sharing keeps this short look from getting in
    // the way of other users of the file.
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto identity = IdentityOfHandle(handle);
    CloseHandle(handle);
    return identity;
#else
    struct stat st {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    return IdentityOfStat(st);
#endif
}

InputFile::InputFile(const std::filesystem::path& path) : m_path(Utf8OfPath(path))
{
#ifdef _WIN32
    // Windows opens no FIFO by path; a device name ("NUL", "COM1") opens
    // without blocking and is refused below.
    m_fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    if (m_fd < 0) throw Error(m_path, MessageId::CannotOpen, {}, errno ? errno : EIO);
    struct _stat64 st {};
    const bool regular = _fstat64(m_fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
    if (regular) {
        const auto identity = IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(m_fd)));
        if (identity) m_identity = *identity;
    }
#else
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
    // waiting for one. A regular file reads the same either way.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // ReasonText adds a system reason only for a nonzero number, so an unset errno is replaced by
    // EIO.
    if (m_fd < 0) throw Error(m_path, MessageId::CannotOpen, {}, errno ? errno : EIO);
    struct stat st {};
    const bool regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular) {
        m_identity = IdentityOfStat(st);
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }
#endif
    if (!regular) {
        // No destructor runs when a constructor throws, so the descriptor has to be closed here.
        const int fd = m_fd;
        m_fd = -1;
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
        throw Error(m_path, MessageId::NotARegularFile);
    }
}

// The caller now has to close the descriptor, and the destructor does nothing. A second call
// returns -1.
int InputFile::ReleaseDescriptor() noexcept { return std::exchange(m_fd, -1); }

InputFile::~InputFile()
{
    if (m_fd < 0) return;
#ifdef _WIN32
    _close(m_fd);
#else
    ::close(m_fd);
#endif
}

std::size_t InputFile::Read(char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        // At most 2^30 bytes are asked for at a time, so the count fits the int that _read
        // returns; the loop fetches the rest.
        const std::size_t chunk = std::min<std::size_t>(size - got, std::size_t{1} << 30);
#ifdef _WIN32
        const int n = _read(m_fd, buffer + got, static_cast<unsigned>(chunk));
#else
        const ssize_t n = ::read(m_fd, buffer + got, chunk);
#endif
        if (n < 0) {
            // A signal came before any byte was read, which is no failure; the same read is tried
            // again.
            if (errno == EINTR) continue;
            throw Error(m_path, MessageId::CannotRead, {}, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const
{
    std::size_t got = 0;
#ifdef _WIN32
    // No positional read on a CRT descriptor: one reader at a time.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // The descriptor has a single position, which Read relies on, so it is noted here and put back
    // after the loop.
    const __int64 before = _lseeki64(m_fd, 0, SEEK_CUR);
    if (_lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) < 0) throw Error(m_path, MessageId::CannotRead, {}, errno);
#endif
    while (got < size) {
        const std::size_t chunk = std::min<std::size_t>(size - got, std::size_t{1} << 30);
#ifdef _WIN32
        const int n = _read(m_fd, buffer + got, static_cast<unsigned>(chunk));
#else
        // pread leaves the descriptor's position alone, so no lock is needed. After a short read
        // the offset moves on by what has arrived.
        const ssize_t n = ::pread(m_fd, buffer + got, chunk, static_cast<off_t>(offset + got));
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(m_path, MessageId::CannotRead, {}, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
#ifdef _WIN32
    _lseeki64(m_fd, before, SEEK_SET);
#endif
    return got;
}

// A file shorter than maxBytes gives just what it holds.
std::string ReadFileHead(const std::filesystem::path& path, std::size_t maxBytes)
{
    InputFile file(path);
    std::string head(maxBytes, '\0');
    head.resize(file.Read(head.data(), head.size()));
    return head;
}

std::string ReadWholeFile(const std::filesystem::path& path, const std::atomic<bool>* stopRequest)
{
    InputFile input(path);
    constexpr std::size_t Piece = std::size_t{1} << 20;
    return MemoryGuarded(input.Name(), [&] {
        std::string bytes;
        for (;;) {
            // Checked before each piece, so a stop waits for one piece of reading at most.
            if ((stopRequest && stopRequest->load()) || StopRequested()) throw Error(input.Name(), MessageId::ReadStopped);
            const std::size_t have = bytes.size();
            // Makes room for a whole piece, then cuts back to what arrived. A file of 1.5 MiB
            // takes three reads: 1 MiB, 0.5 MiB and 0, which ends the loop. No file size is asked
            // for beforehand.
            bytes.resize(have + Piece);
            const std::size_t n = input.Read(bytes.data() + have, Piece);
            bytes.resize(have + n);
            if (n == 0) return bytes;
        }
    });
}

}  // namespace korvale::base
