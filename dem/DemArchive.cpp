// Files and zip archives of XML DEM tiles: the listing of every tile's
// metadata and the reading of a tile, both through the zip reader of
// ZipReader.h (entries by index, streamed, sizes and CRCs checked), a zip
// inside a zip through an unnamed temporary file it is inflated into.
#include "dem/XmlDem.h"

#include <array>
#include <cerrno>
#include <map>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#endif

#include "DemFailure.h"
#include "XmlDemHead.h"
#include "ZipReader.h"
#include "base/Ascii.h"
#include "base/InputFile.h"
#include "base/Utf8Path.h"
#include "dem/FileStart.h"

namespace korvale::dem {

namespace {

using base::MessageId;
using detail::Fail;
using detail::SharedFile;
using detail::ZipArchive;
using detail::ZipEntryStream;

// How much of an entry or file a listing inflates or reads at a time; a
// tile's metadata is about 2.5 KB.
constexpr std::size_t HeadPiece = 8192;
// Zips inside zips inside zips ... no deeper than this.
constexpr std::size_t MaxNesting = 8;

bool IsTileName(std::string_view name) { return base::EndsWithIgnoringAsciiCase(name, ".xml"); }
bool IsArchiveName(std::string_view name) { return base::EndsWithIgnoringAsciiCase(name, ".zip"); }

std::string EntryName(std::string name, const DemEntryPlace& place)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "#" + s.
    if (place.Repeat > 0) name.append(1, '#').append(std::to_string(place.Repeat));
    return name;
}

std::string NameOf(const std::filesystem::path& file, const std::vector<std::string>& entries,
                   const std::vector<DemEntryPlace>& places, std::size_t count)
{
    std::string name = base::Utf8OfPath(file);
    for (std::size_t i = 0; i < count; ++i)
        name.append(1, '/').append(i < places.size() ? EntryName(entries[i], places[i]) : entries[i]);
    return name;
}

// The file opened as every input is (base::InputFile: a FIFO or a device put
// where a tile was found is refused at once), to be read at offsets.
std::shared_ptr<const SharedFile> OpenShared(const std::filesystem::path& path)
{
    base::InputFile input(path);
    const int fd = input.ReleaseDescriptor();
#ifdef _WIN32
    struct _stat64 st {};
    const bool sized = _fstat64(fd, &st) == 0;
#else
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
#endif
    const int error = errno ? errno : EIO;
    auto file = std::make_shared<const SharedFile>(fd, sized ? static_cast<std::uint64_t>(st.st_size) : 0, input.Name());
    if (!sized) throw base::Error(input.Name(), MessageId::CannotRead, {}, error);
    return file;
}

std::string FirstBytes(const SharedFile& file, std::size_t count)
{
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(count, file.Size())), '\0');
    file.ReadAt(head.data(), head.size(), 0);
    return head;
}

// What an archive may inflate in all: each zip opened declares what its
// tiles and zips hold, and their sum may not pass the limit.
class Allowance {
public:
    Allowance(const SharedFile& top, std::string name)
        : m_limit(std::max(ArchiveInflateFloor, ArchiveInflateRatio * top.Size())), m_name(std::move(name))
    {
    }
    void Take(const ZipArchive& zip)
    {
        for (const detail::ZipEntry& e : zip.Entries()) {
            if (!IsTileName(e.Name) && !IsArchiveName(e.Name)) continue;
            m_used = e.Size > m_limit - std::min(m_used, m_limit) ? m_limit + 1 : m_used + e.Size;
            if (m_used > m_limit) throw detail::ArchiveRefused(detail::BrokenError(m_name, MessageId::ArchiveInflatesTooMuch,
                                                                                 {std::to_string(m_limit)}));
        }
    }

private:
    std::uint64_t m_limit;
    std::uint64_t m_used = 0;
    std::string m_name;
};

// An opened zip with, for each entry, which of the entries of its name it is.
struct Level {
    Level(std::shared_ptr<const SharedFile> file, std::string name) : Zip(std::move(file), std::move(name))
    {
        std::map<std::string_view, std::uint32_t> seen, total;
        for (const detail::ZipEntry& e : Zip.Entries()) ++total[e.Name];
        Repeats.reserve(Zip.Entries().size());
        for (const detail::ZipEntry& e : Zip.Entries())
            Repeats.push_back(total[e.Name] > 1 ? ++seen[e.Name] : 0);
    }
    ZipArchive Zip;
    std::vector<std::uint32_t> Repeats;
};

// A zip entry inflated into a spill and opened as a zip.
std::shared_ptr<const Level> OpenInner(const Level& parent, std::size_t index, const std::string& name)
{
    return std::make_shared<const Level>(detail::SpillEntry(parent.Zip, index, name), name);
}

// The inflated pieces of an entry; ReadStopped once *stop is true.
DemByteSource SourceOf(ZipEntryStream& entry, const std::string& name, const std::atomic<bool>* stop)
{
    return [&entry, &name, stop](char* buffer, std::size_t size) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw base::Error(name, MessageId::ReadStopped);
        return entry.Read(buffer, size);
    };
}

void CheckTileSize(const detail::ZipEntry& e, const std::string& name)
{
    if (e.Size > MaxTileEntryBytes)
        Fail(name, MessageId::EntryTooLargeForTile, {std::to_string(e.Size), std::to_string(MaxTileEntryBytes)});
}

// Pieces from `read(buffer, size)` (bytes read, 0 at the end) into a head
// reader until it has what it needs.
template <typename Read>
DemTileInfo ReadHead(const std::string& name, Read read)
{
    // The head reader, not the input, normally ends the loop, so a large tile is read only as far
    // as its metadata. A read of 0 bytes is passed on as the end of the input. A failing read
    // throws through here and no tile results.
    detail::HeadReader head(name);
    std::array<char, HeadPiece> buffer;
    for (;;) {
        const std::size_t n = read(buffer.data(), buffer.size());
        if (head.Feed(std::string_view(buffer.data(), n), n == 0)) break;
    }
    return head.Info();
}

// The tiles of one open archive and of the archives inside it.
struct Lister {
    const std::filesystem::path& File;
    Allowance& Inflating;
    DemListing& Out;

    // Returns how many tiles the archive holds, nested ones too.
    std::size_t List(const Level& level, const std::vector<std::string>& names,
                     const std::vector<DemEntryPlace>& places)
    {
        const std::string archiveName = NameOf(File, names, places, names.size());
        std::size_t tiles = 0;
        const auto& entries = level.Zip.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const detail::ZipEntry& e = entries[i];
            const bool tile = IsTileName(e.Name);
            if (!tile && !IsArchiveName(e.Name)) continue;
            std::vector<std::string> n = names;
            std::vector<DemEntryPlace> p = places;
            n.push_back(e.Name);
            p.push_back({i, level.Repeats[i]});
            const std::string name = NameOf(File, n, p, n.size());
            try {
                if (tile) {
                    CheckTileSize(e, name);
                    ZipEntryStream entry(level.Zip, i, name);
                    DemTileInfo info = ReadHead(name, [&](char* buffer, std::size_t size) { return entry.Read(buffer, size); });
                    CheckGridFitsBytes(info, e.Size, name);
                    info.Path = {File, std::move(n), std::move(p)};
                    info.Bytes = e.Size;
                    Out.Tiles.push_back(std::move(info));
                    ++tiles;
                } else {
                    if (n.size() > MaxNesting) Fail(name, MessageId::ArchiveTooDeep, {std::to_string(MaxNesting)});
                    const std::shared_ptr<const Level> inner = OpenInner(level, i, name);
                    Inflating.Take(inner->Zip);
                    tiles += List(*inner, n, p);
                }
            } catch (const detail::ArchiveRefused&) {
                throw;
            } catch (const base::Error& error) {
                Out.Skipped.push_back(error);
            }
        }
        if (tiles == 0) Out.Skipped.push_back(detail::NotDemError(archiveName, MessageId::ArchiveHoldsNoTiles));
        return tiles;
    }
};

// The index of the entry named so, by its place while that holds the name.
std::size_t IndexOf(const Level& level, const std::string& entry, const DemEntryPlace* place, const std::string& name)
{
    const auto& entries = level.Zip.Entries();
    if (place != nullptr && place->Index < entries.size() && entries[place->Index].Name == entry)
        return static_cast<std::size_t>(place->Index);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Name == entry) return i;
    Fail(name, MessageId::EntryMissing);
}

}  // namespace

std::string DisplayName(const DemTilePath& path)
{
    return NameOf(path.File, path.Entries, path.Places, path.Entries.size());
}

namespace detail {

// The zips of one archive open for reading, by the indices of their entries
// from the file down ({} the file itself). Each is opened once for all the
// readers and goes when the last reader lets it go.
class ArchiveLevels {
public:
    struct Slot {
        std::mutex Opening;
        std::weak_ptr<const Level> Open;
    };
    std::shared_ptr<Slot> SlotOf(const std::vector<std::uint64_t>& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<Slot>& slot = m_slots[key];
        if (!slot) slot = std::make_shared<Slot>();
        return slot;
    }

private:
    std::mutex m_mutex;
    std::map<std::vector<std::uint64_t>, std::shared_ptr<Slot>> m_slots;
};

}  // namespace detail

DemArchive::DemArchive(std::filesystem::path file)
    : m_file(std::move(file)), m_levels(std::make_unique<detail::ArchiveLevels>())
{
}

// Defined here, where InnerArchives is complete, as its unique_ptr needs for deleting it.
DemArchive::~DemArchive() = default;

DemListing DemArchive::List() const
{
    const std::string name = base::Utf8OfPath(m_file);
    DemListing listing;
    const std::shared_ptr<const SharedFile> file = OpenShared(m_file);
    if (StartsAsZip(FirstBytes(*file, 4))) {
        const Level top(file, name);
        Allowance inflating(*file, name);
        inflating.Take(top.Zip);
        Lister{m_file, inflating, listing}.List(top, {}, {});
        return listing;
    }
    try {
        std::uint64_t at = 0;
        DemTileInfo info = ReadHead(name, [&](char* buffer, std::size_t size) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, file->Size() - at));
            file->ReadAt(buffer, n, at);
            at += n;
            return n;
        });
        CheckGridFitsBytes(info, file->Size(), name);
        info.Path = {m_file, {}, {}};
        info.Bytes = file->Size();
        listing.Tiles.push_back(std::move(info));
    } catch (const base::Error& e) {
        listing.Skipped.push_back(e);
    }
    return listing;
}

DemGrid DemArchive::Read(const DemTilePath& path, const std::atomic<bool>* stopRequest) const
{
    DemTileReader reader(*this);
    return reader.Read(path, stopRequest);
}

// The zips this reader has open, by their key in ArchiveLevels.
struct DemTileReader::OpenZips {
    std::map<std::vector<std::uint64_t>, std::shared_ptr<const Level>> Zips;
    std::unique_ptr<Allowance> Inflating;  // for the zips this reader opens itself
};

DemTileReader::DemTileReader(const DemArchive& archive) : m_archive(archive), m_open(std::make_unique<OpenZips>()) {}

DemTileReader::~DemTileReader() = default;

DemGrid DemTileReader::Read(const DemTilePath& path, const std::atomic<bool>* stopRequest)
{
    const std::filesystem::path& file = m_archive.m_file;
    const DemTilePath here{file, path.Entries, path.Places};
    const std::string name = DisplayName(here);
    auto stopped = [&] { return stopRequest != nullptr && stopRequest->load(std::memory_order_relaxed); };

    if (path.Entries.empty()) {
        // Either way a FIFO or a device put where the file was is refused at once.
        const std::shared_ptr<const SharedFile> input = OpenShared(file);
        std::uint64_t at = 0;
        return ReadDemXmlFrom(
            [&](char* buffer, std::size_t size) {
                if (stopped()) throw base::Error(name, MessageId::ReadStopped);
                // As far as its size when opened.
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, input->Size() - at));
                input->ReadAt(buffer, n, at);
                if (at == 0 && StartsAsZip(std::string_view(buffer, n))) Fail(name, MessageId::ZipNamedAsTile);
                at += n;
                return n;
            },
            input->Size(), name);
    }

    // Down the zips to the tile's, each opened once for every reader.
    std::vector<std::uint64_t> key;
    std::shared_ptr<const Level> level;
    for (std::size_t depth = 0; depth < path.Entries.size(); ++depth) {
        auto& mine = m_open->Zips[key];
        bool opened = false;
        if (!mine) {
            const std::shared_ptr<detail::ArchiveLevels::Slot> slot = m_archive.m_levels->SlotOf(key);
            std::lock_guard<std::mutex> lock(slot->Opening);
            mine = slot->Open.lock();
            if (!mine) {
                mine = depth == 0 ? std::make_shared<const Level>(OpenShared(file), base::Utf8OfPath(file))
                                  : OpenInner(*level, static_cast<std::size_t>(key.back()),
                                              NameOf(file, path.Entries, path.Places, depth));
                opened = true;
                slot->Open = mine;
            }
        }
        if (depth == 0 && !m_open->Inflating)
            m_open->Inflating = std::make_unique<Allowance>(*mine->Zip.File(), base::Utf8OfPath(file));
        if (opened) m_open->Inflating->Take(mine->Zip);
        level = mine;
        const DemEntryPlace* place = depth < path.Places.size() ? &path.Places[depth] : nullptr;
        const std::string entryName = NameOf(file, path.Entries, path.Places, depth + 1);
        const std::size_t index = IndexOf(*level, path.Entries[depth], place, entryName);
        key.push_back(index);
        if (depth + 1 < path.Entries.size()) continue;

        CheckTileSize(level->Zip.Entries()[index], name);
        ZipEntryStream entry(level->Zip, index, name);
        try {
            return ReadDemXmlFrom(SourceOf(entry, name, stopRequest), level->Zip.Entries()[index].Size, name);
        } catch (const base::Error& error) {
            if (error.Id() == MessageId::ReadStopped) throw;
            // A damaged entry is told as such: its size and CRC, checked at
            // its end, come before whatever its bytes broke.
            std::array<char, 1 << 16> rest;
            while (!stopped() && entry.Read(rest.data(), rest.size()) > 0) {
            }
            throw;
        }
    }
    Fail(name, MessageId::EntryMissing);
}

DemListing ListDemTiles(const std::filesystem::path& file)
{
    // The archive is a temporary, so inner zips inflated for the listing are freed on return.
    return DemArchive(file).List();
}

DemGrid ReadDemTile(const DemTilePath& path, const std::atomic<bool>* stopRequest)
{
    return DemArchive(path.File).Read(path, stopRequest);
}

}  // namespace korvale::dem
