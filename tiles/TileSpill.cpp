/*
 * Spills tile bytes to a scratch file and keeps an index of them in memory. Add records where a
 * tile will lie and puts its bytes in m_buffer, which FlushBuffer empties into the file when the
 * next tile would not fit. SortedTiles flushes the rest and sorts the index; it has to run before
 * Read, which looks in the file and not in the buffer. Nothing here locks, so calls from several
 * threads need a lock outside.
 */
#include "TileSpill.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "TileRules.h"
#include "base/Error.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::tiles {

namespace fs = std::filesystem;
using base::Error;
using base::MessageId;

namespace {

constexpr std::size_t BufferBytes = std::size_t{4} << 20;

[[noreturn]] void Fail(const fs::path& target, MessageId id, int error)
{
    throw base::Error(base::Utf8OfPath(target), id, {}, error);
}

#ifdef _WIN32
// Neither variant creates the file, so it must already exist. _O_TEMPORARY has Windows delete it
// at the last close, and _O_BINARY keeps line-end bytes unchanged.
int OpenNamed(const fs::path& path) { return _wopen(path.c_str(), _O_RDWR | _O_BINARY | _O_TEMPORARY); }
#else
int OpenNamed(const fs::path& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }
#endif

// A scratch file beside target that no name leads to.
int OpenScratch(const fs::path& target)
{
#if defined(__linux__) && defined(O_TMPFILE)
    // A bare file name has an empty parent, which open would report as a missing directory.
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return unnamed;
    if (errno == ENOENT || errno == ENOTDIR) Fail(target, MessageId::DirectoryMissing, 0);
    // Without unnamed files (EOPNOTSUPP, EISDIR on old kernels) a named one.
#endif
    base::ScratchFile named(target);  // throws as the outputs do
    const int fd = OpenNamed(named.Path());
    if (fd < 0) Fail(target, MessageId::CannotCreate, errno);
    named.Abandon();  // the name goes; the open file stays until closed
    return fd;
}

}  // namespace

// If OpenScratch throws, the destructor does not run, so it never closes an invalid descriptor.
TileSpill::TileSpill(const fs::path& target) : m_target(target), m_fd(OpenScratch(target)) {}

TileSpill::~TileSpill()
{
#ifdef _WIN32
    _close(m_fd);
#else
    ::close(m_fd);
#endif
}

void TileSpill::Add(std::uint64_t id, std::string_view bytes)
{
    // Length has 32 bits, so a larger size would be cut silently in the cast below.
    if (bytes.size() > 0xFFFFFFFFu) throw std::length_error("a tile of 4 GiB or more");
    if (m_tiles.size() >= 0xFFFFFFFFu) throw std::length_error("more than 2^32 - 1 tiles in one set");
    // Keeps 32 bits of the hash at most: equal values hint at equal bytes but do not prove them.
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(bytes));
    // m_size counts the buffered bytes too, so it is the tile's final offset: tiles of 100 and 50
    // bytes get 0 and 100. It must grow after this line.
    m_tiles.push_back({id, m_size, static_cast<std::uint32_t>(bytes.size()), hash});
    if (m_buffer.size() + bytes.size() > BufferBytes) FlushBuffer();
    // The buffer is empty here, since even one held byte would have pushed the sum over the limit
    // and caused a flush. The direct write therefore lands at the recorded offset.
    if (bytes.size() >= BufferBytes) {
        WriteAll(bytes);
    } else {
        if (m_buffer.capacity() < BufferBytes) m_buffer.reserve(BufferBytes);
        m_buffer.append(bytes);
    }
    m_size += bytes.size();
}

void TileSpill::FlushBuffer()
{
    // Taken out first: after a failed write the set is given up anyway.
    std::string pending;
    pending.swap(m_buffer);
    WriteAll(pending);
    pending.clear();
    m_buffer.swap(pending);  // its room, for the next tiles
}

void TileSpill::WriteAll(std::string_view bytes)
{
    if (const int error = base::WriteAllBytes(m_fd, bytes)) Fail(m_target, MessageId::CannotWrite, error);
}

std::vector<SpilledTile>& TileSpill::SortedTiles()
{
    // Without this, the last tiles would have offsets beyond the end of the file.
    FlushBuffer();
    std::sort(m_tiles.begin(), m_tiles.end(), [](const SpilledTile& a, const SpilledTile& b) { return a.Id < b.Id; });
    CheckSortedIds(m_tiles.begin(), m_tiles.end(), [](const SpilledTile& t) { return t.Id; });
    // The member itself, not a copy: the caller's changes to the entries stay, and a later Add may
    // invalidate references to them.
    return m_tiles;
}

void TileSpill::Read(const SpilledTile& tile, std::string& out)
{
    out.resize(tile.Length);
    std::size_t done = 0;
    while (done < tile.Length) {
#ifdef _WIN32
        // Moves the descriptor's position, which pread leaves alone.
        if (_lseeki64(m_fd, static_cast<__int64>(tile.Offset + done), SEEK_SET) < 0)
            Fail(m_target, MessageId::CannotWrite, errno);
        const int got = _read(m_fd, out.data() + done, static_cast<unsigned>(tile.Length - done));
#else
        const ssize_t got = ::pread(m_fd, out.data() + done, tile.Length - done,
                                    static_cast<off_t>(tile.Offset + done));
#endif
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before the tile did; errno is not set then, so EIO is
        // reported.
        if (got <= 0) Fail(m_target, MessageId::CannotWrite, got < 0 ? errno : EIO);
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace korvale::tiles
