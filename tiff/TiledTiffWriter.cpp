/*
 * Writes a tiled, DEFLATE-compressed classic GeoTIFF front to back, learning its sizes on the way.
 * The constructor puts down an 8-byte header, AddTile appends each compressed tile and notes its
 * offset and length, and Finish appends the one directory and points the header at it. EncodeTile
 * stands apart: it reads nothing of the writer but the layout, and its result is what AddTile
 * takes. Tiles must come row by row, left to right, since their order of arrival is their index in
 * the file; Finish comes after the last.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "Deflate.h"
#include "base/Utf8Path.h"
#include "tiff/GeoTiff.h"

namespace korvale::tiff {

namespace {

using base::MessageId;

// A directory being laid out: entries in tag order, their values inline
// when they fit in four bytes, else in a block after the entries.
class Directory {
public:
    // Add's second argument is TIFF's field type (3 SHORT, 4 LONG, 12 DOUBLE, 2 ASCII); its third
    // counts values, not bytes.
    void Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& v) { Add(tag, 3, v.size(), v.data(), 2); }
    void Longs(std::uint16_t tag, const std::vector<std::uint32_t>& v) { Add(tag, 4, v.size(), v.data(), 4); }
    void Doubles(std::uint16_t tag, const std::vector<double>& v) { Add(tag, 12, v.size(), v.data(), 8); }
    void Ascii(std::uint16_t tag, const std::string& text)
    {
        std::string z = text;
        // TIFF counts the closing NUL: "-9999" has count 6 and goes to the block, "0" has 2 and
        // stays inline.
        if (z.empty() || z.back() != '\0') z.push_back('\0');
        Add(tag, 2, z.size(), z.data(), 1);
    }

    // The directory's bytes placed at offset.
    std::string Bytes(std::uint64_t offset) const
    {
        // Entry count, entries, next-directory offset: 16 entries make 2 + 192 + 4 = 198, so at
        // offset 1000 the block starts at 1198.
        const std::size_t head = 2 + 12 * m_entries.size() + 4;
        std::string out, data;
        const auto count = static_cast<std::uint16_t>(m_entries.size());
        out.append(reinterpret_cast<const char*>(&count), 2);
        for (const E& e : m_entries) {
            char entry[12] = {};
            std::memcpy(entry, &e.Tag, 2);
            std::memcpy(entry + 2, &e.Type, 2);
            const auto n = static_cast<std::uint32_t>(e.Count);
            std::memcpy(entry + 4, &n, 4);
            if (e.Value.size() <= 4) {
                std::memcpy(entry + 8, e.Value.data(), e.Value.size());
            } else {
                if (data.size() % 2) data.push_back('\0');  // values start on a word boundary
                const auto at = static_cast<std::uint32_t>(offset + head + data.size());
                std::memcpy(entry + 8, &at, 4);
                data += e.Value;
            }
            out.append(entry, 12);
        }
        out.append(4, '\0');  // no next directory
        return out + data;
    }

private:
    struct E {
        std::uint16_t Tag, Type;
        std::size_t Count;
        std::string Value;
    };
    // Entries stay in the order of the calls, so the caller must add them by ascending tag, as
    // TIFF requires.
    void Add(std::uint16_t tag, std::uint16_t type, std::size_t count, const void* values, std::size_t size)
    {
        m_entries.push_back({tag, type, count, std::string(static_cast<const char*>(values), count * size)});
    }
    std::vector<E> m_entries;
};

std::string NumberText(double v)
{
    char text[32];
    // The shortest text that reads back as the same double; that is at most 24 characters, so the
    // buffer suffices.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

}  // namespace

GeoKeys GeographicKeys(int epsg)
{
    GeoKeys keys;
    // A header (version 1, revision 1.0, 4 keys), then four numbers a key: id, 0 for a value held
    // in place, count, value. The code must fit 16 bits.
    keys.Directory = {1, 1, 0, 4, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1, static_cast<std::uint16_t>(epsg), 2054, 0, 1, 9102};
    return keys;
}

TiledTiffWriter::TiledTiffWriter(const std::filesystem::path& target, TiffLayout layout)
    : m_target(target), m_layout(std::move(layout)), m_file(target)
{
    if (m_layout.Columns < 1 || m_layout.Rows < 1 || (m_layout.Bands != 1 && m_layout.Bands != 4))
        throw base::Error(base::Utf8OfPath(target), MessageId::Unexpected, {"a map of no cells or bands"});
    // Little-endian classic TIFF; the first directory's place is filled in at the end.
    m_file.Write(std::string_view("II\x2a\0\0\0\0\0", 8));
    m_written = 8;
}

// Rounds up: TileSide columns make one tile, TileSide + 1 make two.
int TiledTiffWriter::TilesAcross() const noexcept { return (m_layout.Columns + TileSide - 1) / TileSide; }
int TiledTiffWriter::TilesDown() const noexcept { return (m_layout.Rows + TileSide - 1) / TileSide; }

std::string TiledTiffWriter::EncodeTile(const std::uint8_t* cells, int columns, int rows, std::ptrdiff_t stride) const
{
    const std::size_t sample = m_layout.Float ? 4 : 1, spp = static_cast<std::size_t>(m_layout.Bands);
    const std::size_t line = TileSide * sample * spp;
    // Kept by the thread from tile to tile (a tile is up to a megabyte).
    thread_local std::string tile, planes;
    // Clears what the thread's previous tile left, so cells past the map's edge are zeros.
    tile.assign(line * TileSide, '\0');
    planes.assign(line, '\0');
    for (int r = 0; r < TileSide; ++r) {
        char* row = tile.data() + static_cast<std::size_t>(r) * line;
        // stride is in bytes; columns must not exceed TileSide, or the copy runs into the next
        // row.
        if (r < rows) std::memcpy(row, cells + r * stride, static_cast<std::size_t>(columns) * sample * spp);
        if (m_layout.Float) {
            // The floating-point predictor: byte planes, most significant
            // first, then each byte less the one before it.
            for (std::size_t c = 0; c < TileSide; ++c)
                for (std::size_t b = 0; b < sample; ++b) planes[(sample - 1 - b) * TileSide + c] = row[c * sample + b];
            // Back to front, so that each byte is reduced by its neighbour's original value: 5, 7,
            // 10 becomes 5, 2, 3, where going forward would give 5, 2, 8. The differences run on
            // across the plane boundaries.
            for (std::size_t i = line - 1; i > 0; --i) planes[i] = static_cast<char>(planes[i] - planes[i - 1]);
            std::memcpy(row, planes.data(), line);
        } else {
            // The horizontal predictor: each sample less the same band's before it.
            for (std::size_t i = line - 1; i >= spp; --i) row[i] = static_cast<char>(row[i] - row[i - spp]);
        }
    }
    return DeflateStream(tile.data(), tile.size(), m_layout.Level);
}

void TiledTiffWriter::AddTile(std::string_view encoded)
{
    // Checked before anything changes; it keeps each tile's offset and length within the 32 bits
    // Finish narrows them to.
    if (m_written + encoded.size() > 0xFFFFFF00ull)
        throw base::Error(base::Utf8OfPath(m_target), MessageId::Unexpected, {"a map beyond 4 GiB of classic TIFF"});
    m_offsets.push_back(m_written);
    m_counts.push_back(encoded.size());
    m_file.Write(encoded);
    m_written += encoded.size();
}

void TiledTiffWriter::Finish()
{
    const std::size_t tiles = static_cast<std::size_t>(TilesAcross()) * static_cast<std::size_t>(TilesDown());
    if (m_offsets.size() != tiles)
        throw base::Error(base::Utf8OfPath(m_target), MessageId::Unexpected, {"a map's tiles missing"});
    const TiffLayout& l = m_layout;
    const auto spp = static_cast<std::uint16_t>(l.Bands);
    Directory d;
    d.Longs(256, {static_cast<std::uint32_t>(l.Columns)});
    d.Longs(257, {static_cast<std::uint32_t>(l.Rows)});
    d.Shorts(258, std::vector<std::uint16_t>(spp, l.Float ? 32 : 8));
    d.Shorts(259, {8});                        // DEFLATE
    d.Shorts(262, {spp == 4 ? std::uint16_t{2} : std::uint16_t{1}});  // RGB, or grey with 0 black
    d.Shorts(277, {spp});
    d.Shorts(284, {1});                        // bands interleaved
    // Must name the predictor EncodeTile applied, or readers decode wrong values.
    d.Shorts(317, {l.Float ? std::uint16_t{3} : std::uint16_t{2}});
    d.Shorts(322, {TileSide});
    d.Shorts(323, {TileSide});
    std::vector<std::uint32_t> offsets(m_offsets.begin(), m_offsets.end()), counts(m_counts.begin(), m_counts.end());
    d.Longs(324, offsets);
    d.Longs(325, counts);
    if (spp == 4) d.Shorts(338, {2});          // the fourth band: unassociated alpha
    d.Shorts(339, std::vector<std::uint16_t>(spp, l.Float ? 3 : 1));
    d.Doubles(33550, {l.Geo.ColumnStep, l.Geo.RowStep, 0.0});
    d.Doubles(33922, {0.0, 0.0, 0.0, l.Geo.West, l.Geo.North, 0.0});
    d.Shorts(34735, l.Keys.Directory);
    if (!l.Keys.Doubles.empty()) d.Doubles(34736, l.Keys.Doubles);
    if (!l.Keys.Ascii.empty()) d.Ascii(34737, l.Keys.Ascii);
    if (l.NoData && spp == 1) d.Ascii(42113, NumberText(*l.NoData));
    std::uint64_t at = m_written;
    // TIFF wants a directory on an even offset, and Bytes aligns its values only relative to that
    // start.
    if (at % 2) {
        m_file.Write(std::string_view("\0", 1));
        ++at;
    }
    m_file.Write(d.Bytes(at));
    const auto first = static_cast<std::uint32_t>(at);
    // Bytes 4 to 7 of the header, zero until now, take the directory's offset.
    m_file.WriteAt(4, std::string_view(reinterpret_cast<const char*>(&first), 4));
    m_file.Commit();
}

}  // namespace korvale::tiff
