/*
 * Turns a zip file on disk into a list of entries and streams of their checked bytes. ZipArchive
 * finds the end record at the tail of the file, follows it to the central directory and copies
 * each record into a ZipEntry. ZipEntryStream takes one of these by index, finds its data through
 * the local header and hands out pieces, copied or inflated, while it keeps a running size and
 * CRC. SpillEntry drains such a stream into an unnamed file, which can then be opened as an
 * archive itself. Each offset and length from the file is compared with the bytes present before
 * it is used.
 */
#include "ZipReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "DemFailure.h"
#include "base/Cp932.h"
#include "base/OutputFile.h"

namespace korvale::dem::detail {

namespace {

using base::MessageId;

// Signatures as U32 reads them, low byte first: 0x04034b50 stands in the file as the bytes 50 4b
// 03 04.
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t End64Signature = 0x06064b50;
constexpr std::uint32_t End64LocatorSignature = 0x07064b50;
constexpr std::uint32_t CentralSignature = 0x02014b50;
constexpr std::uint32_t LocalSignature = 0x04034b50;
// Lengths of the fixed parts only; names, extra fields and comments follow them and are added
// where a record is stepped over.
constexpr std::size_t EndBytes = 22, End64Bytes = 56, End64LocatorBytes = 20, CentralBytes = 46, LocalBytes = 30;
constexpr std::size_t MaxCommentBytes = 0xFFFF;
constexpr std::uint16_t FlagEncrypted = 1, FlagUtf8 = 1 << 11;
constexpr std::uint16_t MethodStored = 0, MethodDeflated = 8;
// Compressed bytes read from the file at a time.
constexpr std::size_t InPiece = std::size_t{1} << 16;

// Built byte by byte, so neither the host's byte order nor an odd address matters. The unsigned
// char casts keep a byte of 0x80 or more from being sign-extended into the high bits.
std::uint16_t U16(const char* p) noexcept
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t U32(const char* p) noexcept { return U16(p) | static_cast<std::uint32_t>(U16(p + 2)) << 16; }
std::uint64_t U64(const char* p) noexcept { return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32; }

// Tests the pattern of lead and continuation bytes, not the code points they give. Plain ASCII and
// the empty string pass.
bool IsUtf8(std::string_view s) noexcept
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xE3 >> 4 is 0xE, so 3 bytes. A continuation
        // byte in lead position, such as 0x83, gives 0 and ends the test.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Windows' zip tools in Japan write names in CP932 without the UTF-8 flag.
std::string NameOfBytes(std::string_view raw, std::uint16_t flags)
{
    if ((flags & FlagUtf8) != 0 || IsUtf8(raw)) return std::string(raw);
    return base::Cp932ToUtf8(raw);
}

std::string Hex32(std::uint32_t v)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%08x", v);
    return text.data();
}

}  // namespace

SharedFile::SharedFile(int fd, std::uint64_t size, std::string name) : m_fd(fd), m_size(size), m_name(std::move(name))
{
}

SharedFile::~SharedFile()
{
#ifdef _WIN32
    _close(m_fd);
#else
    ::close(m_fd);
#endif
}

// Loops because one system call may deliver fewer bytes than asked for. Every call carries its own
// offset, so readers on several threads do not depend on a common file position.
void SharedFile::ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const
{
    while (size > 0) {
        // At most 1 GiB per call, which keeps the count within a DWORD.
        const std::size_t chunk = std::min<std::size_t>(size, std::size_t{1} << 30);
#ifdef _WIN32
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const BOOL ok = ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(m_fd)), buffer, static_cast<DWORD>(chunk), &got,
                                 &at);
        // Reading at the end of the file is an error to ReadFile; it becomes 0 here, as pread
        // reports it, so both platforms share the code below.
        const long long n = ok ? static_cast<long long>(got) : (GetLastError() == ERROR_HANDLE_EOF ? 0 : -1);
        if (n < 0) throw base::Error(m_name, MessageId::CannotRead, {}, EIO);
#else
        const ssize_t n = ::pread(m_fd, buffer, chunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw base::Error(m_name, MessageId::CannotRead, {}, errno);
#endif
        if (n == 0) throw base::Error(m_name, MessageId::CannotRead, {}, EIO);  // shorter than it was
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

ZipArchive::ZipArchive(std::shared_ptr<const SharedFile> file, std::string name)
    : m_file(std::move(file)), m_name(std::move(name))
{
    const std::uint64_t size = m_file->Size();
    // The end record: the last signature in the last 22 + 65,535 bytes.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, EndBytes + MaxCommentBytes));
    std::string tail(tailSize, '\0');
    m_file->ReadAt(tail.data(), tail.size(), size - tailSize);
    std::size_t at = std::string::npos;
    // Starts at the last place where a whole end record fits and goes backwards: with a tail of
    // 100 bytes the first i tested is 78. A tail under 22 bytes gives no pass at all and ends in
    // ZipNoDirectory.
    for (std::size_t i = tailSize >= EndBytes ? tailSize - EndBytes + 1 : 0; i-- > 0;) {
        if (U32(tail.data() + i) == EndSignature) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) Fail(m_name, MessageId::ZipNoDirectory);
    const char* end = tail.data() + at;
    // Back from a place in the tail to one in the file: for a file of 100,000 bytes the tail is
    // 65,557, so at = 65,535 means offset 99,978.
    const std::uint64_t endOffset = size - tailSize + at;
    std::uint64_t count = U16(end + 10), directorySize = U32(end + 12), directoryOffset = U32(end + 16);
    bool multiDisk = U16(end + 4) != 0 || U16(end + 6) != 0 || U16(end + 8) != U16(end + 10);
    // The zip64 locator, when there is one, stands directly before the end record; the test on
    // `at` keeps the look back inside the tail.
    if (at >= End64LocatorBytes && U32(end - End64LocatorBytes) == End64LocatorSignature) {
        const char* locator = end - End64LocatorBytes;
        const std::uint64_t end64Offset = U64(locator + 8);
        // The first comparison must come first, since the unsigned subtraction would wrap
        // otherwise. Between the two offsets there must be room for the 56-byte record and the
        // 20-byte locator.
        if (end64Offset > endOffset || endOffset - end64Offset < End64Bytes + End64LocatorBytes)
            Fail(m_name, MessageId::ZipDirectoryBroken);
        std::array<char, End64Bytes> end64{};
        m_file->ReadAt(end64.data(), end64.size(), end64Offset);
        if (U32(end64.data()) != End64Signature) Fail(m_name, MessageId::ZipDirectoryBroken);
        multiDisk = multiDisk || U32(locator + 4) != 0 || U32(end64.data() + 16) != 0 || U32(end64.data() + 20) != 0;
        count = U64(end64.data() + 32);
        directorySize = U64(end64.data() + 40);
        directoryOffset = U64(end64.data() + 48);
    }
    if (multiDisk) Fail(m_name, MessageId::ZipMultiDisk);
    // Written as a subtraction because offset plus size, both 64-bit values from the file, could
    // overflow and seem to fit.
    if (directoryOffset > endOffset || directorySize > endOffset - directoryOffset)
        Fail(m_name, MessageId::ZipDirectoryBroken);
    if (directorySize > MaxCentralDirectoryBytes)
        Fail(m_name, MessageId::ZipDirectoryTooLarge, {std::to_string(directorySize), std::to_string(MaxCentralDirectoryBytes)});
    // Bounds the count before memory is reserved for it: each entry takes at least 46 bytes, so a
    // directory of 100 bytes can hold no more than 2.
    if (count > directorySize / CentralBytes) Fail(m_name, MessageId::ZipDirectoryBroken);

    std::string directory(static_cast<std::size_t>(directorySize), '\0');
    m_file->ReadAt(directory.data(), directory.size(), directoryOffset);
    m_entries.reserve(static_cast<std::size_t>(count));
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // p never passes the directory's end, because the variable parts are checked before it
        // advances; the subtraction therefore cannot wrap.
        if (directory.size() - p < CentralBytes || U32(directory.data() + p) != CentralSignature)
            Fail(m_name, MessageId::ZipDirectoryBroken);
        const char* h = directory.data() + p;
        const std::size_t nameBytes = U16(h + 28), extraBytes = U16(h + 30), commentBytes = U16(h + 32);
        if (directory.size() - p - CentralBytes < nameBytes + extraBytes + commentBytes)
            Fail(m_name, MessageId::ZipDirectoryBroken);
        ZipEntry e;
        e.Flags = U16(h + 8);
        e.Method = U16(h + 10);
        e.Crc = U32(h + 16);
        e.CompressedSize = U32(h + 20);
        e.Size = U32(h + 24);
        e.LocalOffset = U32(h + 42);
        e.Name = NameOfBytes(std::string_view(h + CentralBytes, nameBytes), e.Flags);
        // The zip64 fields, in this order, each only where its 32-bit field is full.
        const char* extra = h + CentralBytes + nameBytes;
        // Extra fields are blocks of a 2-byte id, a 2-byte length and the data. A block that
        // claims more than is left ends the walk without failing the archive.
        for (std::size_t x = 0; x + 4 <= extraBytes;) {
            const std::uint16_t id = U16(extra + x), length = U16(extra + x + 2);
            if (x + 4 + length > extraBytes) break;
            if (id == 0x0001) {
                const char* f = extra + x + 4;
                std::size_t left = length;
                // With Size and LocalOffset full but CompressedSize 1000, the first 8 bytes go to
                // Size and the next 8 to LocalOffset.
                for (std::uint64_t* field : {&e.Size, &e.CompressedSize, &e.LocalOffset}) {
                    if (*field != 0xFFFFFFFFu) continue;
                    if (left < 8) Fail(m_name, MessageId::ZipDirectoryBroken);
                    *field = U64(f);
                    f += 8;
                    left -= 8;
                }
            }
            x += 4 + length;
        }
        // Entries stay in directory order, with repeated names kept, so an index into them names
        // exactly one record.
        m_entries.push_back(std::move(e));
        p += CentralBytes + nameBytes + extraBytes + commentBytes;
    }
}

// Copies the entry and shares the file, so the stream does not need the archive after
// construction. An index out of range throws std::out_of_range from at(), not base::Error.
ZipEntryStream::ZipEntryStream(const ZipArchive& archive, std::size_t index, std::string name)
    : m_file(archive.File()), m_entry(archive.Entries().at(index)), m_name(std::move(name))
{
    if ((m_entry.Flags & FlagEncrypted) != 0) Fail(m_name, MessageId::EntryEncrypted);
    if (m_entry.Method != MethodStored && m_entry.Method != MethodDeflated)
        Fail(m_name, MessageId::EntryMethod, {std::to_string(m_entry.Method)});
    if (m_entry.Method == MethodStored && m_entry.CompressedSize != m_entry.Size) Fail(m_name, MessageId::EntrySizesDiffer);
    const std::uint64_t fileSize = m_file->Size();
    if (m_entry.LocalOffset > fileSize || fileSize - m_entry.LocalOffset < LocalBytes)
        Fail(m_name, MessageId::EntryNoLocalHeader);
    std::array<char, LocalBytes> local{};
    m_file->ReadAt(local.data(), local.size(), m_entry.LocalOffset);
    if (U32(local.data()) != LocalSignature) Fail(m_name, MessageId::EntryNoLocalHeader);
    // The name and extra lengths come from the local header, as they may differ from the central
    // directory's. Offset 1000 with a 12-byte name and 28 extra bytes puts the data at 1070. Sizes
    // and CRC still come from the directory.
    m_dataOffset = m_entry.LocalOffset + LocalBytes + U16(local.data() + 26) + U16(local.data() + 28);
    if (m_dataOffset > fileSize || fileSize - m_dataOffset < m_entry.CompressedSize)
        Fail(m_name, MessageId::EntryPastArchive);
    if (m_entry.Method == MethodDeflated) {
        // Negative window bits select raw deflate, which has no zlib header or checksum; that is
        // why the CRC is computed in ReadPiece.
        if (inflateInit2(&m_z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
        m_zReady = true;
        m_in.resize(InPiece);
    }
}

ZipEntryStream::~ZipEntryStream()
{
    if (m_zReady) inflateEnd(&m_z);
}

// Called only when zlib has used up its input and compressed bytes remain, so it brings at least
// one. An entry of 150,000 compressed bytes arrives as 65,536, 65,536 and 18,928.
void ZipEntryStream::Refill()
{
    const std::uint64_t left = m_entry.CompressedSize - m_consumed;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, m_in.size()));
    m_file->ReadAt(m_in.data(), n, m_dataOffset + m_consumed);
    m_consumed += n;
    m_z.next_in = reinterpret_cast<Bytef*>(m_in.data());
    m_z.avail_in = static_cast<uInt>(n);
}

// m_checked is set only after both comparisons pass; from then on ReadPiece answers 0.
void ZipEntryStream::Finish()
{
    if (m_produced != m_entry.Size) Fail(m_name, MessageId::EntryEndsEarly, {std::to_string(m_entry.Size)});
    if (m_crc != m_entry.Crc) Fail(m_name, MessageId::EntryBadCrc, {Hex32(m_entry.Crc), Hex32(m_crc)});
    m_checked = true;
}

std::size_t ZipEntryStream::Read(char* buffer, std::size_t size)
{
    // A stream that failed stays failed, with its first reason.
    if (m_error) throw *m_error;
    try {
        return ReadPiece(buffer, size);
    } catch (const base::Error& e) {
        m_error = e;
        throw;
    }
}

std::size_t ZipEntryStream::ReadPiece(char* buffer, std::size_t size)
{
    if (m_checked || size == 0) return 0;
    // One byte more than the declared size is asked for, so an entry that
    // would inflate past it is caught at its first byte too many.
    const std::uint64_t room = m_entry.Size - m_produced + 1;
    // The uInt limit is there for avail_out and the length given to crc32, which are narrower than
    // size_t on 64-bit platforms.
    size = static_cast<std::size_t>(std::min<std::uint64_t>({size, room, std::numeric_limits<uInt>::max()}));
    std::size_t got = 0;
    if (m_entry.Method == MethodStored) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_entry.CompressedSize - m_consumed));
        m_file->ReadAt(buffer, n, m_dataOffset + m_consumed);
        m_consumed += n;
        got = n;
        // Stored data has no end mark, so the count decides; an empty entry ends, and is checked,
        // on its first read.
        m_ended = m_consumed == m_entry.CompressedSize;
    } else {
        m_z.next_out = reinterpret_cast<Bytef*>(buffer);
        m_z.avail_out = static_cast<uInt>(size);
        // Output can fill up just before zlib reports the end. The next call then has room for one
        // byte, reaches Z_STREAM_END with nothing produced, runs the checks and returns 0.
        while (m_z.avail_out > 0 && !m_ended) {
            if (m_z.avail_in == 0) {
                // All compressed bytes are used and the deflate stream has still not ended: the
                // data is cut short.
                if (m_consumed == m_entry.CompressedSize) Fail(m_name, MessageId::EntryDataEnds);
                Refill();
            }
            const int status = inflate(&m_z, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                m_ended = true;
            } else if (status == Z_BUF_ERROR && m_z.avail_in == 0) {
                continue;  // more input
            } else if (status != Z_OK) {
                Fail(m_name, MessageId::EntryCannotInflate, {m_z.msg != nullptr ? m_z.msg : "zlib error"});
            }
        }
        got = size - m_z.avail_out;
    }
    // With 10 bytes declared and 8 given out, up to 3 are asked for; getting all 3 exceeds the 2
    // left and fails before the count or CRC takes them in.
    if (got > m_entry.Size - m_produced) Fail(m_name, MessageId::EntryPastSize, {std::to_string(m_entry.Size)});
    m_crc = static_cast<std::uint32_t>(crc32(m_crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got)));
    m_produced += got;
    // The checks come with the last bytes, before the caller takes them for whole.
    if (m_ended) Finish();
    return got;
}

std::shared_ptr<const SharedFile> SpillEntry(const ZipArchive& archive, std::size_t index, const std::string& name)
{
    std::FILE* spill = std::tmpfile();
    if (spill == nullptr) throw base::Error(name, MessageId::EntryCannotSpill, {}, errno ? errno : EIO);
#ifdef _WIN32
    // fclose closes the stream's own descriptor, so a duplicate is made first for SharedFile to
    // own.
    const int fd = _dup(_fileno(spill));
#else
    const int fd = ::dup(fileno(spill));
#endif
    std::fclose(spill);  // the duplicate keeps the unnamed file open
    if (fd < 0) throw base::Error(name, MessageId::EntryCannotSpill, {}, errno ? errno : EIO);
    // Owned at once, so a failure below closes (and so removes) it.
    auto owner = std::make_unique<SharedFile>(fd, 0, name);
    ZipEntryStream entry(archive, index, name);
    std::vector<char> buffer(std::size_t{1} << 20);
    std::uint64_t size = 0;
    // Read gives 0 only after the size and CRC have passed, so leaving this loop normally means
    // the whole entry was verified and written.
    for (std::size_t n; (n = entry.Read(buffer.data(), buffer.size())) > 0; size += n)
        if (const int error = base::WriteAllBytes(fd, std::string_view(buffer.data(), n)))
            throw base::Error(name, MessageId::EntryCannotSpill, {}, error);
    // Must come before the file is handed out: ZipArchive looks for the end record from Size(),
    // which is 0 until here, and callers get only a const pointer.
    owner->SetSize(size);
    return owner;
}

}  // namespace korvale::dem::detail
