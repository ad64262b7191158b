// A zip archive read straight from its file with zlib: the central directory
// parsed once, every entry then read by its index as a stream of inflated
// pieces whose size and CRC are checked at its end. Nothing is shared but
// the file, read at offsets (pread), so any number of threads read entries of
// one opened archive at once, and nothing takes a lock: no date is converted
// (a C library's mktime takes a process-wide one), no entry is held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "base/Error.h"

namespace korvale::dem::detail {

/// An open file read at offsets, shared by the archives and streams over it;
/// closed when the last of them goes.
class SharedFile {
public:
    /// Takes the descriptor over. name: what errors say (UTF-8).
    SharedFile(int fd, std::uint64_t size, std::string name);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    std::uint64_t Size() const noexcept { return m_size; }
    /// For a file written before it is shared (a spilled entry).
    void SetSize(std::uint64_t size) noexcept { m_size = size; }
    const std::string& Name() const noexcept { return m_name; }
    /// Exactly size bytes from offset. Throws base::Error (CannotRead), also
    /// when the file ends before them.
    void ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const;

private:
    int m_fd;
    std::uint64_t m_size;
    std::string m_name;
};

/// One entry of the central directory.
struct ZipEntry {
    std::string Name;  // UTF-8: as flagged, or valid UTF-8 as it is, else CP932 decoded
    std::uint16_t Method = 0;
    std::uint16_t Flags = 0;
    std::uint32_t Crc = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t Size = 0;  // declared inflated size
    std::uint64_t LocalOffset = 0;
};

/// The most central directory read: about three million entries.
inline constexpr std::uint64_t MaxCentralDirectoryBytes = std::uint64_t{256} << 20;

class ZipArchive {
public:
    /// Parses the central directory of the zip that is the whole file. Throws
    /// base::Error (BadDemTile, naming name) when it is no readable zip.
    ZipArchive(std::shared_ptr<const SharedFile> file, std::string name);

    const std::string& Name() const noexcept { return m_name; }
    const std::vector<ZipEntry>& Entries() const noexcept { return m_entries; }
    const std::shared_ptr<const SharedFile>& File() const noexcept { return m_file; }

private:
    std::shared_ptr<const SharedFile> m_file;
    std::string m_name;
    std::vector<ZipEntry> m_entries;
};

/// The inflated bytes of one entry, piece by piece. The entry may not
/// inflate past its declared size; at its end the size and the CRC must be
/// the declared ones. Every failure is a base::Error (BadDemTile) naming the
/// entry.
class ZipEntryStream {
public:
    /// name: the entry's display name, for errors.
    ZipEntryStream(const ZipArchive& archive, std::size_t index, std::string name);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    /// Up to size inflated bytes into buffer; 0 only at the end, once the
    /// size and the CRC have been checked.
    std::size_t Read(char* buffer, std::size_t size);

private:
    std::size_t ReadPiece(char* buffer, std::size_t size);
    void Refill();
    void Finish();

    std::shared_ptr<const SharedFile> m_file;
    ZipEntry m_entry;
    std::string m_name;
    std::uint64_t m_dataOffset = 0;
    std::uint64_t m_consumed = 0;  // compressed bytes taken from the file
    std::uint64_t m_produced = 0;  // inflated bytes given out
    std::uint32_t m_crc = 0;
    bool m_ended = false;
    bool m_checked = false;
    z_stream m_z{};
    bool m_zReady = false;
    std::vector<char> m_in;
    std::optional<base::Error> m_error;
};

/// An entry inflated into a file that no name leads to (removed when the last
/// user goes), for a zip inside a zip. Throws base::Error naming the entry.
std::shared_ptr<const SharedFile> SpillEntry(const ZipArchive& archive, std::size_t index, const std::string& name);

}  // namespace korvale::dem::detail
