// Files and zip archives of XML DEM tiles, read with libzip straight from the
// file (an archive on disk is never read whole) or, for a zip inside a zip,
// from its inflated bytes in memory. Each call opens its own libzip handles:
// libzip's archive objects are not to be shared between threads.
#include "dem/XmlDem.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <zip.h>

#include "DemFailure.h"
#include "XmlDemHead.h"
#include "base/Ascii.h"
#include "base/InputFile.h"
#include "base/Utf8Path.h"

#ifdef KORVALE_ZIP_SONAME
#include "LateLibrary.h"
#define zip_discard KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_discard)
#define zip_error_fini KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_error_fini)
#define zip_error_init KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_error_init)
#define zip_error_strerror KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_error_strerror)
#define zip_fclose KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_fclose)
#define zip_file_strerror KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_file_strerror)
#define zip_fopen_index KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_fopen_index)
#define zip_fread KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_fread)
#define zip_get_name KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_get_name)
#define zip_get_num_entries KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_get_num_entries)
#define zip_name_locate KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_name_locate)
#define zip_open_from_source KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_open_from_source)
#define zip_source_buffer_create KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_source_buffer_create)
#define zip_source_filep_create KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_source_filep_create)
#define zip_source_free KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_source_free)
#define zip_stat_index KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_stat_index)
#define zip_stat_init KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_stat_init)
#define zip_strerror KORVALE_LATE_FUNCTION(KORVALE_ZIP_SONAME, zip_strerror)
#endif

namespace korvale::dem {

namespace {

using base::MessageId;
using detail::Fail;

// How much of an entry or file a listing inflates or reads at a time; a
// tile's metadata is about 2.5 KB.
constexpr std::size_t HeadPiece = 8192;
// Zips inside zips inside zips ... no deeper than this.
constexpr std::size_t MaxNesting = 8;

std::string NameOf(const std::filesystem::path& file, const std::vector<std::string>& entries, std::size_t count)
{
    std::string name = base::Utf8OfPath(file);
    for (std::size_t i = 0; i < count; ++i) name += "/" + entries[i];
    return name;
}

// A local file header, or the end record of an empty archive.
bool IsZip(std::string_view head) noexcept
{
    return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == '\x03' && head[3] == '\x04') || (head[2] == '\x05' && head[3] == '\x06'));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The file opened as every input is (base::InputFile: a FIFO or a device
// put where a tile was found is refused at once), as a stream for libzip.
FilePtr OpenFile(const std::filesystem::path& file)
{
    base::InputFile input(file);
    const int fd = input.ReleaseDescriptor();
#ifdef _WIN32
    FilePtr f(_fdopen(fd, "rb"));
    if (!f) _close(fd);
#else
    FilePtr f(::fdopen(fd, "rb"));
    if (!f) ::close(fd);
#endif
    if (!f) throw base::Error(input.Name(), base::MessageId::CannotOpen, {}, errno ? errno : EIO);
    return f;
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

std::string ZipMessage(zip_error_t* error)
{
    std::string message = zip_error_strerror(error);
    zip_error_fini(error);
    return message;
}

ZipPtr OpenZipOn(zip_source_t* source, zip_error_t& error, const std::string& name)
{
    if (source == nullptr) Fail(name, MessageId::ZipCannotOpen, {ZipMessage(&error)});
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        zip_source_free(source);
        Fail(name, MessageId::ZipUnreadable, {ZipMessage(&error)});
    }
    zip_error_fini(&error);
    return ZipPtr(zip);
}

ZipPtr OpenZipFile(const std::filesystem::path& file, const std::string& name)
{
    FilePtr f = OpenFile(file);
    zip_error_t error;
    zip_error_init(&error);
    // The source takes the FILE over and closes it.
    zip_source_t* source = zip_source_filep_create(f.get(), 0, -1, &error);
    if (source != nullptr) (void)f.release();
    return OpenZipOn(source, error, name);
}

ZipPtr OpenZipBytes(const std::string& bytes, const std::string& name)
{
    zip_error_t error;
    zip_error_init(&error);
    return OpenZipOn(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), error, name);
}

EntryPtr OpenEntry(zip_t* zip, zip_uint64_t index, const std::string& name)
{
    zip_file_t* entry = zip_fopen_index(zip, index, 0);
    if (entry == nullptr) Fail(name, MessageId::EntryCannotInflate, {zip_strerror(zip)});
    return EntryPtr(entry);
}

// The whole of an entry, inflated.
std::string ReadEntry(zip_t* zip, zip_uint64_t index, const std::string& name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        Fail(name, MessageId::EntryNoSize);
    const EntryPtr entry = OpenEntry(zip, index, name);
    std::string bytes;
    base::MemoryGuarded(name, [&] { bytes.resize(static_cast<std::size_t>(st.size)); });
    std::size_t done = 0;
    while (done < bytes.size()) {
        const zip_int64_t n = zip_fread(entry.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) Fail(name, MessageId::EntryCannotInflate, {zip_file_strerror(entry.get())});
        if (n == 0) Fail(name, MessageId::EntryEndsEarly);
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Pieces from `read(buffer, size)` (bytes read, 0 at the end) into a head
// reader until it has what it needs.
template <typename Read>
DemTileInfo ReadHead(const std::string& name, Read read)
{
    detail::HeadReader head(name);
    std::array<char, HeadPiece> buffer;
    for (;;) {
        const std::size_t n = read(buffer.data(), buffer.size());
        if (head.Feed(std::string_view(buffer.data(), n), n == 0)) break;
    }
    return head.Info();
}

}  // namespace

std::string DisplayName(const DemTilePath& path)
{
    return NameOf(path.File, path.Entries, path.Entries.size());
}

namespace detail {

// The bytes of each zip inside a file, inflated once, by its entry path.
class InnerArchives {
public:
    explicit InnerArchives(const std::filesystem::path& file) : m_file(file) {}

    std::shared_ptr<const std::string> Bytes(const std::vector<std::string>& entries)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto found = m_bytes.find(entries); found != m_bytes.end()) return found->second;
        // Walk down from the file, keeping each level's bytes while the next is read.
        std::shared_ptr<const std::string> bytes;
        ZipPtr zip = OpenZipFile(m_file, base::Utf8OfPath(m_file));
        for (std::size_t level = 0; level < entries.size(); ++level) {
            const std::vector<std::string> prefix(entries.begin(),
                                                  entries.begin() + static_cast<std::ptrdiff_t>(level + 1));
            const std::string name = NameOf(m_file, entries, level + 1);
            if (const auto found = m_bytes.find(prefix); found != m_bytes.end()) {
                bytes = found->second;
            } else {
                const zip_int64_t index = zip_name_locate(zip.get(), entries[level].c_str(), 0);
                if (index < 0) Fail(name, MessageId::EntryMissing);
                bytes = std::make_shared<const std::string>(ReadEntry(zip.get(), static_cast<zip_uint64_t>(index), name));
                m_bytes.emplace(prefix, bytes);
            }
            if (level + 1 < entries.size()) zip = OpenZipBytes(*bytes, name);
        }
        return bytes;
    }

private:
    const std::filesystem::path m_file;
    std::mutex m_mutex;
    std::map<std::vector<std::string>, std::shared_ptr<const std::string>> m_bytes;
};

}  // namespace detail

DemArchive::DemArchive(std::filesystem::path file)
    : m_file(std::move(file)), m_inner(std::make_unique<detail::InnerArchives>(m_file))
{
}

DemArchive::~DemArchive() = default;

namespace {

// The tiles of one open archive and of the archives inside it.
struct Lister {
    const std::filesystem::path& File;
    detail::InnerArchives& Inner;
    DemListing& Out;

    // Returns how many tiles the archive holds, nested ones too.
    std::size_t List(zip_t* zip, const std::vector<std::string>& prefix)
    {
        const std::string archiveName = NameOf(File, prefix, prefix.size());
        const zip_int64_t count = zip_get_num_entries(zip, 0);
        std::size_t tiles = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* entryName = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
            if (entryName == nullptr) continue;
            std::vector<std::string> entries = prefix;
            entries.emplace_back(entryName);
            const std::string name = NameOf(File, entries, entries.size());
            try {
                if (base::EndsWithIgnoringAsciiCase(entryName, ".xml")) {
                    const EntryPtr entry = OpenEntry(zip, static_cast<zip_uint64_t>(i), name);
                    DemTileInfo info = ReadHead(name, [&](char* buffer, std::size_t size) -> std::size_t {
                        const zip_int64_t n = zip_fread(entry.get(), buffer, size);
                        if (n < 0) Fail(name, MessageId::EntryCannotInflate, {zip_file_strerror(entry.get())});
                        return static_cast<std::size_t>(n);
                    });
                    info.Path = {File, std::move(entries)};
                    Out.Tiles.push_back(std::move(info));
                    ++tiles;
                } else if (base::EndsWithIgnoringAsciiCase(entryName, ".zip")) {
                    if (entries.size() > MaxNesting)
                        Fail(name, MessageId::ArchiveTooDeep, {std::to_string(MaxNesting)});
                    const std::shared_ptr<const std::string> bytes = Inner.Bytes(entries);
                    const ZipPtr inner = OpenZipBytes(*bytes, name);
                    tiles += List(inner.get(), entries);
                }
            } catch (const base::Error& e) {
                Out.Skipped.push_back(e);
            }
        }
        if (tiles == 0) Out.Skipped.push_back(detail::NotDemError(archiveName, MessageId::ArchiveHoldsNoTiles));
        return tiles;
    }
};

}  // namespace

DemListing DemArchive::List() const
{
    const std::string name = base::Utf8OfPath(m_file);
    DemListing listing;
    FilePtr f = OpenFile(m_file);
    std::array<char, 4> magic{};
    const std::size_t got = std::fread(magic.data(), 1, magic.size(), f.get());
    if (IsZip(std::string_view(magic.data(), got))) {
        f.reset();
        const ZipPtr zip = OpenZipFile(m_file, name);
        Lister{m_file, *m_inner, listing}.List(zip.get(), {});
        return listing;
    }
    std::rewind(f.get());
    try {
        DemTileInfo info = ReadHead(name, [&](char* buffer, std::size_t size) -> std::size_t {
            const std::size_t n = std::fread(buffer, 1, size, f.get());
            if (n == 0 && std::ferror(f.get())) throw base::Error(name, MessageId::CannotRead, {}, errno ? errno : EIO);
            return n;
        });
        info.Path = {m_file, {}};
        listing.Tiles.push_back(std::move(info));
    } catch (const base::Error& e) {
        listing.Skipped.push_back(e);
    }
    return listing;
}

DemGrid DemArchive::Read(const DemTilePath& path) const
{
    const DemTilePath here{m_file, path.Entries};
    const std::string name = DisplayName(here);
    if (path.Entries.empty()) return ReadDemFile(base::ReadWholeFile(m_file), name);
    const std::vector<std::string> archives(path.Entries.begin(), path.Entries.end() - 1);
    std::shared_ptr<const std::string> holder;
    ZipPtr zip;
    if (archives.empty()) {
        zip = OpenZipFile(m_file, base::Utf8OfPath(m_file));
    } else {
        holder = m_inner->Bytes(archives);
        zip = OpenZipBytes(*holder, NameOf(m_file, path.Entries, archives.size()));
    }
    const zip_int64_t index = zip_name_locate(zip.get(), path.Entries.back().c_str(), 0);
    if (index < 0) Fail(name, MessageId::EntryMissing);
    const std::string bytes = ReadEntry(zip.get(), static_cast<zip_uint64_t>(index), name);
    return ReadDemXml(bytes, name);
}

// The zips opened so far, by their entry path in the file ({} the file itself),
// each with the bytes it reads from when it lies inside another.
struct DemTileReader::OpenZips {
    struct Zip {
        std::shared_ptr<const std::string> Bytes;
        ZipPtr Handle;
    };
    std::map<std::vector<std::string>, Zip> Zips;
};

DemTileReader::DemTileReader(const DemArchive& archive) : m_archive(archive), m_open(std::make_unique<OpenZips>()) {}

DemTileReader::~DemTileReader() = default;

DemGrid DemTileReader::Read(const DemTilePath& path)
{
    if (path.Entries.empty()) return m_archive.Read(path);
    const std::filesystem::path& file = m_archive.m_file;
    const std::string name = DisplayName({file, path.Entries});
    std::vector<std::string> archives(path.Entries.begin(), path.Entries.end() - 1);
    auto found = m_open->Zips.find(archives);
    if (found == m_open->Zips.end()) {
        OpenZips::Zip zip;
        if (archives.empty()) {
            zip.Handle = OpenZipFile(file, base::Utf8OfPath(file));
        } else {
            zip.Bytes = m_archive.m_inner->Bytes(archives);
            zip.Handle = OpenZipBytes(*zip.Bytes, NameOf(file, path.Entries, archives.size()));
        }
        found = m_open->Zips.emplace(std::move(archives), std::move(zip)).first;
    }
    zip_t* zip = found->second.Handle.get();
    const zip_int64_t index = zip_name_locate(zip, path.Entries.back().c_str(), 0);
    if (index < 0) Fail(name, MessageId::EntryMissing);
    const std::string bytes = ReadEntry(zip, static_cast<zip_uint64_t>(index), name);
    return ReadDemXml(bytes, name);
}

DemListing ListDemTiles(const std::filesystem::path& file)
{
    return DemArchive(file).List();
}

DemGrid ReadDemFile(std::string_view bytes, std::string_view name)
{
    if (IsZip(bytes)) Fail(name, MessageId::ZipNamedAsTile);
    return ReadDemXml(bytes, name);
}

DemGrid ReadDemTile(const DemTilePath& path)
{
    return DemArchive(path.File).Read(path);
}

}  // namespace korvale::dem
