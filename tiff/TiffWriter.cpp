/*
 * Writes a tiled TIFF or BigTIFF of one or more levels from tiles already encoded, laid out as a
 * COG if asked. AddTile appends each tile to its level's Spool and records its size. Finish checks
 * that the levels are complete, works out the offsets from those sizes, writes the header and
 * directories, and copies the spools behind them from the last level to the first. Offsets and
 * copying agree only because both follow the same order and the spools' byte counts, so changes to
 * one must be made in the other.
 */
#include "tiff/TiffWriter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>

#ifdef __linux__
#include <unistd.h>
#endif

#include "base/Utf8Path.h"

namespace korvale::tiff {

namespace {

using base::MessageId;

// GDAL's structural metadata: its first line counts the bytes after it (the
// trailing space included, room GDAL keeps for an update).
std::string GhostArea()
{
    const std::string rest = "LAYOUT=IFDS_BEFORE_DATA\n"
                             "BLOCK_ORDER=ROW_MAJOR\n"
                             "BLOCK_LEADER=SIZE_AS_UINT4\n"
                             "BLOCK_TRAILER=LAST_4_BYTES_REPEATED\n"
                             "KNOWN_INCOMPATIBLE_EDITION=NO\n"
                             " ";
    std::string size = std::to_string(rest.size());
    // Zero-padded to a fixed six digits: rest is 140 bytes here, so this gives 000140.
    size.insert(0, 6 - size.size(), '0');
    return "GDAL_STRUCTURAL_METADATA_SIZE=" + size + " bytes\n" + rest;
}

// GDAL's metadata tag: its XML, items in the default domain.
std::string MetadataXml(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string xml = "<GDALMetadata>\n";
    for (const auto& [name, value] : items) xml += "  <Item name=\"" + name + "\">" + value + "</Item>\n";
    return xml + "</GDALMetadata>\n";
}

// Little-endian bytes of the file.
class Bytes {
public:
    // Takes 64 bits so that sizes and offsets pass uncast; bits above the written width are
    // dropped.
    void U16(std::uint64_t v)
    {
        m_data.push_back(static_cast<char>(v & 0xff));
        m_data.push_back(static_cast<char>((v >> 8) & 0xff));
    }
    void U32(std::uint64_t v)
    {
        U16(v & 0xffff);
        U16((v >> 16) & 0xffff);
    }
    void U64(std::uint64_t v)
    {
        U32(v & 0xffffffffu);
        U32(v >> 32);
    }
    void F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }
    void Text(std::string_view text) { m_data += text; }
    void Pad() { if (m_data.size() % 2) m_data.push_back('\0'); }
    std::size_t Size() const noexcept { return m_data.size(); }
    // Overwrites bytes already there, for offsets known only once what follows has been laid out;
    // the range must exist.
    void Put(std::size_t at, std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i) m_data[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
    const std::string& Data() const noexcept { return m_data; }

private:
    std::string m_data;
};

enum : std::uint16_t { Ascii = 2, Short = 3, Long = 4, Double = 12, Long8 = 16 };

// One IFD entry: its value inline when it fits the entry, otherwise after the IFD.
struct Entry {
    std::uint16_t Tag, Type;
    std::uint64_t Count;
    Bytes Value;
};

// The shortest type that holds the value: 65535 is written as Short, 65536 as Long.
Entry Number(std::uint16_t tag, std::uint32_t value)
{
    Entry e{tag, value > 0xffff ? Long : Short, 1, {}};
    if (e.Type == Short) e.Value.U16(value);
    else e.Value.U32(value);
    return e;
}

Entry Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values)
{
    Entry e{tag, Short, values.size(), {}};
    for (const std::uint16_t v : values) e.Value.U16(v);
    return e;
}

Entry Doubles(std::uint16_t tag, const std::vector<double>& values)
{
    Entry e{tag, Double, values.size(), {}};
    for (const double v : values) e.Value.F64(v);
    return e;
}

// The type follows the file's form, not the values, so that the header Finish measures with
// offsets from 0 is as long as the one it writes.
Entry Offsets(std::uint16_t tag, const std::vector<std::uint64_t>& values, bool big)
{
    Entry e{tag, big ? Long8 : Long, values.size(), {}};
    for (const std::uint64_t v : values) big ? e.Value.U64(v) : e.Value.U32(v);
    return e;
}

Entry Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values)
{
    Entry e{tag, Long, values.size(), {}};
    for (const std::uint32_t v : values) e.Value.U32(v);
    return e;
}

// Text with its terminating NUL (kept once where the text has it already, as
// GeoKeys' ASCII read from a file has).
Entry AsciiZ(std::uint16_t tag, const std::string& text)
{
    const bool ends = !text.empty() && text.back() == '\0';
    Entry e{tag, Ascii, text.size() + (ends ? 0 : 1), {}};
    e.Value.Text(text);
    // The length is given because a view of the literal alone would stop at the NUL and be empty.
    if (!ends) e.Value.Text(std::string_view("\0", 1));
    return e;
}

// A number as GDAL reads it back: the shortest text that gives it again.
std::string NumberText(double v)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

}  // namespace

// One level's tiles as they came (in a COG: leader, tile, trailer each), in
// memory or in a hidden file beside the target; and each tile's size (0:
// not written).
struct TiffWriter::Spool {
    // Without onDisk, Stream stays null, and that is what Append and Finish go by to use Memory.
    Spool(const std::string& target, bool onDisk)
    {
        if (!onDisk) return;
        File = std::make_unique<base::ScratchFile>(base::PathOfUtf8(target));
#ifdef _WIN32
        Stream = _wfopen(File->Path().c_str(), L"w+b");
#else
        Stream = std::fopen(File->Path().c_str(), "w+b");
#endif
        if (!Stream) throw base::Error(target, MessageId::CannotWrite, {}, errno);
    }
    ~Spool()
    {
        if (Stream) std::fclose(Stream);
    }
    bool Append(std::string_view bytes)
    {
        if (!Stream) {
            Memory += bytes;
            return true;
        }
        return std::fwrite(bytes.data(), 1, bytes.size(), Stream) == bytes.size();
    }
    std::unique_ptr<base::ScratchFile> File;
    std::FILE* Stream = nullptr;
    std::string Memory;
    // One per tile in order of arrival, without leader and trailer.
    std::vector<std::uint32_t> Sizes;
    // All that was appended, framing included; Finish places the levels by it, so it must match
    // the spool byte for byte.
    std::uint64_t Bytes = 0;
};

TiffWriter::TiffWriter(const std::string& target, TiffLayout layout, bool onDisk)
    : m_target(target), m_layout(std::move(layout))
{
    for (std::size_t i = 0; i < m_layout.Levels.size(); ++i) {
        m_spools.push_back(std::make_unique<Spool>(target, onDisk));
        const int level = static_cast<int>(i);
        m_spools[i]->Sizes.reserve(static_cast<std::size_t>(TilesAcross(level)) * static_cast<std::size_t>(TilesDown(level)));
    }
}

TiffWriter::~TiffWriter() = default;

// Rounded up: with tiles of 512, 1024 columns give 1535 / 512 = 2 and 1025 give 1536 / 512 = 3.
int TiffWriter::TilesAcross(int level) const noexcept
{
    return (m_layout.Levels[static_cast<std::size_t>(level)].Columns + m_layout.TileColumns - 1) / m_layout.TileColumns;
}

int TiffWriter::TilesDown(int level) const noexcept
{
    return (m_layout.Levels[static_cast<std::size_t>(level)].Rows + m_layout.TileRows - 1) / m_layout.TileRows;
}

// Tiles carry no index: their place in Sizes is their place in the level, so they must come row by
// row from the top left. An empty one is recorded as 0 before the return, which keeps the places
// of those after it.
void TiffWriter::AddTile(int level, std::string_view encoded)
{
    Spool& spool = *m_spools[static_cast<std::size_t>(level)];
    spool.Sizes.push_back(static_cast<std::uint32_t>(encoded.size()));
    if (encoded.empty()) return;
    bool ok = true;
    if (m_layout.Cog) {
        Bytes leader;
        leader.U32(encoded.size());
        // The trailer repeats the tile's last 4 bytes, or all of a shorter tile; a tile of 1000
        // bytes takes 1008 in the spool.
        ok = spool.Append(leader.Data()) && spool.Append(encoded) &&
             spool.Append(encoded.substr(encoded.size() - std::min<std::size_t>(4, encoded.size())));
        spool.Bytes += 4 + std::min<std::size_t>(4, encoded.size());
    } else {
        ok = spool.Append(encoded);
    }
    if (!ok) throw base::Error(m_target, MessageId::CannotWrite, {}, errno);
    spool.Bytes += encoded.size();
}

void TiffWriter::Finish(base::DirectoryFlush flush)
{
    const std::size_t levels = m_layout.Levels.size();
    const std::uint64_t framing = m_layout.Cog ? 4 : 0;  // the leader, and as much trailer
    for (std::size_t i = 0; i < levels; ++i) {
        const int level = static_cast<int>(i);
        const auto tiles = static_cast<std::size_t>(TilesAcross(level)) * static_cast<std::size_t>(TilesDown(level));
        if (m_spools[i]->Sizes.size() != tiles) throw base::Error(m_target, MessageId::Unexpected, {"a level lacks tiles"});
        // The copy below may read through the descriptor, past the stream's buffer, so the buffer
        // must be in the file by then.
        if (m_spools[i]->Stream && std::fflush(m_spools[i]->Stream) != 0)
            throw base::Error(m_target, MessageId::CannotWrite, {}, errno);
    }

    // Tiles left out are read as nodata, as GDAL's SPARSE_OK has it: said
    // where there are any.
    for (const auto& spool : m_spools)
        if (std::find(spool->Sizes.begin(), spool->Sizes.end(), 0u) != spool->Sizes.end()) {
            m_layout.Metadata.emplace_back("SPARSE_OK", "TRUE");
            break;
        }

    // The header and IFDs with the tiles' offsets, given where the data
    // starts; in BigTIFF when the data ends past what 32 bits reach.
    auto header = [&](bool big, std::uint64_t dataStart) {
        Bytes file;
        file.Text("II");
        if (big) {
            file.U16(43);
            file.U16(8);
            file.U16(0);
            file.U64(0);
        } else {
            file.U16(42);
            file.U32(0);
        }
        if (m_layout.Cog) file.Text(GhostArea());
        file.Pad();
        // Fills the zero left above for the first directory's offset: byte 8 in BigTIFF, byte 4 in
        // classic TIFF.
        file.Put(big ? 8 : 4, file.Size(), big ? 8 : 4);
        // The tiles from the smallest level up.
        std::vector<std::uint64_t> levelStart(levels);
        std::uint64_t at = dataStart;
        // Must match the order the spools are copied in below. Levels of 1000, 300 and 100 bytes
        // with dataStart 500 begin at 900, 600 and 500.
        for (std::size_t i = levels; i-- > 0;) {
            levelStart[i] = at;
            at += m_spools[i]->Bytes;
        }
        for (std::size_t i = 0; i < levels; ++i) {
            const raster::LevelSize& size = m_layout.Levels[i];
            const bool full = i == 0;
            std::vector<std::uint64_t> offsets, counts;
            std::uint64_t next = levelStart[i];
            for (const std::uint32_t tile : m_spools[i]->Sizes) {
                // Offsets point past the leader and counts leave out the framing, so a plain TIFF
                // reader sees just the tile; a tile left out has 0 for both. In a COG, 1000 bytes
                // at next = 500 get offset 504 and move next to 1508.
                offsets.push_back(tile ? next + framing : 0);
                counts.push_back(tile);
                if (tile) next += framing + tile + std::min<std::uint64_t>(framing, tile);
            }
            // TIFF wants a directory's tags in ascending order, so a new one goes in at its
            // number's place.
            std::vector<Entry> entries;
            if (!full) entries.push_back(Longs(254, {1}));  // a reduced image
            entries.push_back(Number(256, static_cast<std::uint32_t>(size.Columns)));
            entries.push_back(Number(257, static_cast<std::uint32_t>(size.Rows)));
            const auto bands = static_cast<std::size_t>(m_layout.Bands);
            entries.push_back(Shorts(258, std::vector<std::uint16_t>(bands, m_layout.Float ? 32 : 8)));
            entries.push_back(Number(259, m_layout.Compression));
            entries.push_back(Number(262, bands == 4 ? 2 : 1));  // RGB, or grey with 0 black
            entries.push_back(Number(277, static_cast<std::uint32_t>(bands)));
            entries.push_back(Number(284, 1));  // contiguous
            if (m_layout.Predictor != 1) entries.push_back(Number(317, m_layout.Predictor));
            entries.push_back(Number(322, static_cast<std::uint32_t>(m_layout.TileColumns)));
            entries.push_back(Number(323, static_cast<std::uint32_t>(m_layout.TileRows)));
            entries.push_back(Offsets(324, offsets, big));
            entries.push_back(Offsets(325, counts, big));
            if (bands == 4) entries.push_back(Shorts(338, {2}));  // the fourth band: unassociated alpha
            entries.push_back(Shorts(339, std::vector<std::uint16_t>(bands, m_layout.Float ? 3 : 1)));
            // Position, CRS and metadata go with the full image only; nodata and the Lerc
            // parameters, where set, go with every level.
            if (full) {
                const dem::GeoTransform& geo = m_layout.Geo;
                entries.push_back(Doubles(33550, {geo.ColumnStep, geo.RowStep, 0.0}));
                // Ties the corner of cell (0, 0) to West and North, which GeoTiffReader::Open
                // reads back unchanged.
                entries.push_back(Doubles(33922, {0.0, 0.0, 0.0, geo.West, geo.North, 0.0}));
                const GeoKeys& keys = m_layout.Keys;
                entries.push_back(Shorts(34735, keys.Directory));
                if (!keys.Doubles.empty()) entries.push_back(Doubles(34736, keys.Doubles));
                if (!keys.Ascii.empty()) entries.push_back(AsciiZ(34737, keys.Ascii));
                if (!m_layout.Metadata.empty()) entries.push_back(AsciiZ(42112, MetadataXml(m_layout.Metadata)));
            }
            if (m_layout.NoData) entries.push_back(AsciiZ(42113, NumberText(*m_layout.NoData)));
            if (!m_layout.LercParameters.empty()) entries.push_back(Longs(50674, m_layout.LercParameters));

            const std::size_t inlineBytes = big ? 8 : 4;
            const std::size_t start = file.Size();
            // Where the values too long for their entries begin: after the count, the entries and
            // the next directory's offset. In classic TIFF, 20 entries from byte 8 give 8 + 2 +
            // 240 + 4 = 254.
            std::size_t extra = start + (big ? 8 : 2) + (big ? 20 : 12) * entries.size() + inlineBytes;
            big ? file.U64(entries.size()) : file.U16(entries.size());
            for (const Entry& e : entries) {
                file.U16(e.Tag);
                file.U16(e.Type);
                big ? file.U64(e.Count) : file.U32(e.Count);
                if (e.Value.Size() <= inlineBytes) {
                    file.Text(e.Value.Data());
                    file.Text(std::string(inlineBytes - e.Value.Size(), '\0'));
                } else {
                    big ? file.U64(extra) : file.U32(extra);
                    // Rounded up to even as Pad does when the value is written: 9 bytes take 10.
                    extra += e.Value.Size() + e.Value.Size() % 2;
                }
            }
            const std::size_t nextIfd = file.Size();
            // 0 ends the chain of directories; it is overwritten below when another level follows.
            big ? file.U64(0) : file.U32(0);
            // Same order and same test as above, or the offsets just written would miss their
            // values.
            for (const Entry& e : entries) {
                if (e.Value.Size() <= inlineBytes) continue;
                file.Text(e.Value.Data());
                file.Pad();
            }
            if (i + 1 < levels) file.Put(nextIfd, file.Size(), static_cast<int>(inlineBytes));
        }
        return file;
    };
    std::uint64_t data = 0;
    for (const auto& spool : m_spools) data += spool->Bytes;
    // The header's size does not depend on the offsets' values, only on the form.
    bool big = false;
    // Built once just to be measured: the tiles start where the header ends, and that is not known
    // before.
    std::uint64_t headerSize = header(false, 0).Size();
    // The whole file's size decides, so that every offset fits 32 bits in the classic form.
    if (headerSize + data > std::numeric_limits<std::uint32_t>::max()) {
        big = true;
        headerSize = header(true, 0).Size();
    }
    base::AtomicFile out(base::PathOfUtf8(m_target));
    out.Write(header(big, headerSize).Data());
    std::vector<char> buffer;
    for (std::size_t i = levels; i-- > 0;) {
        std::FILE* stream = m_spools[i]->Stream;
        if (!stream) {
            out.Write(m_spools[i]->Memory);
            continue;
        }
        std::uint64_t left = m_spools[i]->Bytes;
#ifdef __linux__
        // Copied by the kernel, not through this process.
        loff_t from = 0;
        // The call reads at from and advances it, leaving the stream's own position alone; it may
        // copy less than asked, hence the loop.
        while (left > 0) {
            const ssize_t copied = copy_file_range(fileno(stream), &from, out.Descriptor(), nullptr,
                                                   static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)), 0);
            if (copied <= 0) break;  // not across these file systems: by hand from here
            left -= static_cast<std::uint64_t>(copied);
        }
        // The stream still stands where writing ended; reading resumes where the kernel's copy
        // stopped, at 0 if it copied nothing.
        if (std::fseek(stream, static_cast<long>(from), SEEK_SET) != 0)
            throw base::Error(m_target, MessageId::CannotWrite, {}, errno);
#else
        std::rewind(stream);
#endif
        // 4 MiB, taken only if a spool needs copying by hand and then kept for the next ones.
        if (left > 0 && buffer.empty()) buffer.resize(std::size_t{4} << 20);
        while (left > 0) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (std::fread(buffer.data(), 1, chunk, stream) != chunk)
                throw base::Error(m_target, MessageId::CannotWrite, {}, errno);
            out.Write(std::string_view(buffer.data(), chunk));
            left -= chunk;
        }
    }
    out.Commit(flush);
}

}  // namespace korvale::tiff
