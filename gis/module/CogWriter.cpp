/*
 * Builds a classic little-endian TIFF, laid out as a Cloud-Optimized GeoTIFF, from a height grid
 * and its reduced levels. WriteCog compresses the tiles in parallel into memory, builds the header
 * once with zero offsets to learn its length, works out where the tiles land, then builds it again
 * with the real offsets and writes it ahead of them. This works because both headers have the same
 * length. IFDs run from levels[0], the full resolution, to the smallest level, while tile data
 * runs the other way. Without libdeflate WriteCog throws, which HasCogWriter lets a caller learn
 * beforehand.
 */
#include "CogWriter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#ifdef KORVALE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "ErrorTrap.h"
#include "base/OutputFile.h"
#include "base/Stop.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"

namespace korvale::gis {

namespace {

constexpr int Block = 512;  // tile side, cells
constexpr std::size_t TileBytes = static_cast<std::size_t>(Block) * Block * sizeof(float);

// GDAL's structural metadata: its first line counts the bytes after it (the
// trailing space included, room GDAL keeps for an update).
std::string GhostArea()
{
    // These lines promise readers the leader and trailer that WriteCog puts round a tile and the
    // row order of TilesInFileOrder; a change there must change this text too.
    const std::string rest = "LAYOUT=IFDS_BEFORE_DATA\n"
                             "BLOCK_ORDER=ROW_MAJOR\n"
                             "BLOCK_LEADER=SIZE_AS_UINT4\n"
                             "BLOCK_TRAILER=LAST_4_BYTES_REPEATED\n"
                             "KNOWN_INCOMPATIBLE_EDITION=NO\n"
                             " ";
    std::string size = std::to_string(rest.size());
    // Zero-filled to six digits: the 140 bytes of rest give 000140.
    size.insert(0, 6 - size.size(), '0');
    return "GDAL_STRUCTURAL_METADATA_SIZE=" + size + " bytes\n" + rest;
}

// Rounds up, so a partly filled edge tile counts: 512 cells give 1 tile, 513 give 2.
int TilesAcross(int cells) { return (cells + Block - 1) / Block; }

struct Tile {
    std::size_t Level;
    int Column, Row;
};

// The tiles of every level in the order of the file: the smallest level
// first, each row by row.
std::vector<Tile> TilesInFileOrder(const std::vector<const dem::DemGrid*>& levels)
{
    std::vector<Tile> tiles;
    // The test reads level before decrementing it, so the unsigned index runs from size - 1 to 0
    // and no wrapped value is used.
    for (std::size_t level = levels.size(); level-- > 0;)
        for (int row = 0; row < TilesAcross(levels[level]->Rows); ++row)
            for (int column = 0; column < TilesAcross(levels[level]->Columns); ++column)
                tiles.push_back({level, column, row});
    return tiles;
}

// Little-endian bytes of the file.
class Bytes {
public:
    void U16(std::uint32_t v)
    {
        m_data.push_back(static_cast<char>(v & 0xff));
        m_data.push_back(static_cast<char>((v >> 8) & 0xff));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xffff);
        U16(v >> 16);
    }
    void F64(double v)
    {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        U32(static_cast<std::uint32_t>(bits));
        U32(static_cast<std::uint32_t>(bits >> 32));
    }
    void Text(const std::string& text) { m_data += text; }
    // TIFF wants IFDs and separately stored values at even offsets. This looks at the buffer's own
    // size, so the buffer must start at file offset 0.
    void Pad() { if (m_data.size() % 2) m_data.push_back('\0'); }
    std::size_t Size() const noexcept { return m_data.size(); }
    void Put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_data[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
    const std::string& Data() const noexcept { return m_data; }

private:
    std::string m_data;
};

enum : std::uint16_t { Ascii = 2, Short = 3, Long = 4, Double = 12 };

// One IFD entry: its value inline when it fits 4 bytes, otherwise in `extra`.
struct Entry {
    std::uint16_t Tag, Type;
    // Counts values of Type, not bytes: three doubles have Count 3 and 24 bytes of Value.
    std::uint32_t Count;
    Bytes Value;
};

Entry Number(std::uint16_t tag, std::uint32_t value)
{
    // 65535 still fits a Short; 65536 becomes a Long.
    Entry e{tag, value > 0xffff ? Long : Short, 1, {}};
    if (e.Type == Short) e.Value.U16(value);
    else e.Value.U32(value);
    return e;
}

Entry Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values)
{
    Entry e{tag, Short, static_cast<std::uint32_t>(values.size()), {}};
    for (const std::uint16_t v : values) e.Value.U16(v);
    return e;
}

Entry Doubles(std::uint16_t tag, const std::vector<double>& values)
{
    Entry e{tag, Double, static_cast<std::uint32_t>(values.size()), {}};
    for (const double v : values) e.Value.F64(v);
    return e;
}

Entry Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values)
{
    // Long even for small values, so zero offsets take as much room as the final ones; the two
    // header passes of WriteCog depend on it.
    Entry e{tag, Long, static_cast<std::uint32_t>(values.size()), {}};
    for (const std::uint32_t v : values) e.Value.U32(v);
    return e;
}

Entry AsciiZ(std::uint16_t tag, const std::string& text)
{
    Entry e{tag, Ascii, static_cast<std::uint32_t>(text.size() + 1), {}};
    e.Value.Text(text);
    e.Value.Text(std::string(1, '\0'));
    return e;
}

// The IFD of one level, its tile offsets and sizes as given (zero while the
// layout is measured), appended to file; next is the offset of the next IFD.
void AppendIfd(Bytes& file, const dem::DemGrid& level, bool full, int epsg, const dem::GeoTransform& geo,
               const std::vector<std::uint32_t>& offsets, const std::vector<std::uint32_t>& sizes, bool last)
{
    // TIFF requires ascending tags, so a new entry must go in at its sorted place.
    std::vector<Entry> entries;
    // Built by hand because TIFF defines this field as a LONG, and Number would store 1 as a
    // Short.
    if (!full) entries.push_back({254, Long, 1, {}}), entries.back().Value.U32(1);  // a reduced image
    entries.push_back(Number(256, static_cast<std::uint32_t>(level.Columns)));
    entries.push_back(Number(257, static_cast<std::uint32_t>(level.Rows)));
    entries.push_back(Number(258, 32));
    entries.push_back(Number(259, 8));    // Adobe deflate
    entries.push_back(Number(262, 1));    // min is black
    entries.push_back(Number(277, 1));
    entries.push_back(Number(284, 1));    // contiguous
    entries.push_back(Number(317, 3));    // floating-point predictor
    entries.push_back(Number(322, Block));
    entries.push_back(Number(323, Block));
    entries.push_back(Longs(324, offsets));
    entries.push_back(Longs(325, sizes));
    entries.push_back(Number(339, 3));    // IEEE floating point
    if (full) {
        entries.push_back(Doubles(33550, {geo.ColumnStep, geo.RowStep, 0.0}));
        // Ties the outer corner of cell (0, 0) to West and North.
        entries.push_back(Doubles(33922, {0.0, 0.0, 0.0, geo.West, geo.North, 0.0}));
        // GeoTIFF keys: model geographic, pixel is area, the CRS by its code,
        // angles in degrees.
        entries.push_back(Shorts(34735, {1, 1, 0, 4, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1,
                                         static_cast<std::uint16_t>(epsg), 2054, 0, 1, 9102}));
    }
    entries.push_back(AsciiZ(42113, "-9999"));

    const std::size_t start = file.Size();
    // Values over 4 bytes go after the entry table. The full level has 17 entries, so with its IFD
    // at 192 the first such value lies at 192 + 2 + 12 * 17 + 4 = 402.
    std::size_t extra = start + 2 + 12 * entries.size() + 4;
    file.U16(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        file.U16(e.Tag);
        file.U16(e.Type);
        file.U32(e.Count);
        if (e.Value.Size() <= 4) {
            file.Text(e.Value.Data());
            file.Text(std::string(4 - e.Value.Size(), '\0'));
        } else {
            file.U32(static_cast<std::uint32_t>(extra));
            // Includes the byte Pad adds after an odd length. The loop that writes these values
            // must take the same entries in the same order, or the offsets point at the wrong
            // ones.
            extra += e.Value.Size() + e.Value.Size() % 2;
        }
    }
    const std::size_t next = file.Size();
    file.U32(0);
    for (const Entry& e : entries) {
        if (e.Value.Size() <= 4) continue;
        file.Text(e.Value.Data());
        file.Pad();
    }
    // The next IFD starts right after this one's values, so its offset is known only now. In the
    // last IFD the zero stays and ends the chain.
    if (!last) file.Put32(next, static_cast<std::uint32_t>(file.Size()));
}

#ifdef KORVALE_HAVE_LIBDEFLATE
// Frees the compressor when CompressedTile throws, too. Each call has its own, since two threads
// must not use one libdeflate compressor at once.
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};

// One tile as the file holds it: cells past the level's edge nodata, each
// row's floats split into byte planes, most significant first, and every
// byte of the row less the one before it (libtiff's floating-point
// predictor), the whole zlib-compressed.
std::string CompressedTile(const dem::DemGrid& level, int tileColumn, int tileRow)
{
    std::vector<std::uint8_t> raw(TileBytes);
    std::vector<float> cells(Block);
    constexpr std::size_t RowBytes = Block * sizeof(float);
    const int left = tileColumn * Block, top = tileRow * Block;
    // In a level of 600 columns, tile column 1 has 600 - 512 = 88 cells to copy. The tile must
    // start inside the level, or the width is not positive.
    const int width = std::min(Block, level.Columns - left);
    for (int y = 0; y < Block; ++y) {
        std::fill(cells.begin(), cells.end(), dem::NoData);
        if (top + y < level.Rows)
            std::memcpy(cells.data(), level.Heights.data() + level.IndexOf(top + y, left),
                        static_cast<std::size_t>(width) * sizeof(float));
        std::uint8_t* row = raw.data() + static_cast<std::size_t>(y) * RowBytes;
        for (int x = 0; x < Block; ++x) {
            // The height 1.0 has the bits 3F800000: 3F goes to row[x], 80 to row[512 + x], zeros
            // to the other two planes.
            const auto bits = std::bit_cast<std::uint32_t>(cells[static_cast<std::size_t>(x)]);
            row[x] = static_cast<std::uint8_t>(bits >> 24);
            row[Block + x] = static_cast<std::uint8_t>(bits >> 16);
            row[2 * Block + x] = static_cast<std::uint8_t>(bits >> 8);
            row[3 * Block + x] = static_cast<std::uint8_t>(bits);
        }
        // Runs backwards so that row[i - 1] is still the original byte: 10, 13, 15 becomes 10, 3,
        // 2. Differences wrap modulo 256.
        for (std::size_t i = RowBytes - 1; i > 0; --i) row[i] = static_cast<std::uint8_t>(row[i] - row[i - 1]);
    }
    // Level 6, the level of GDAL's DEFLATE.
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(6));
    if (!compressor) throw std::bad_alloc();
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()), '\0');
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size());
    if (size == 0) throw std::runtime_error("a tile does not compress");
    out.resize(size);
    return out;
}
#endif

}  // namespace

bool HasCogWriter() noexcept
{
#ifdef KORVALE_HAVE_LIBDEFLATE
    return true;
#else
    return false;
#endif
}

bool FitsClassicTiff(const std::vector<const dem::DemGrid*>& levels)
{
    // A tile compresses to at most its bytes and a little; the IFDs hold 8
    // bytes and the data 8 more per tile.
    double bytes = 1 << 20;
    for (const dem::DemGrid* level : levels)
        bytes += static_cast<double>(TilesAcross(level->Columns)) * TilesAcross(level->Rows) *
                 (static_cast<double>(TileBytes) * 1.01 + 1024.0);
    // A tile counts as about 1.06 million bytes, so 4050 tiles pass and 4051 do not. WriteCog
    // checks the real sizes, so levels refused here may still fit.
    return bytes < static_cast<double>(std::numeric_limits<std::uint32_t>::max());
}

void WriteCog(const std::vector<const dem::DemGrid*>& levels, int epsg, const dem::GeoTransform& geo,
              const std::string& target, int threads)
{
#ifdef KORVALE_HAVE_LIBDEFLATE
    const std::vector<Tile> order = TilesInFileOrder(levels);
    // The tiles with the most cells first, so that the last to finish is a
    // small one.
    std::vector<std::size_t> byCells(order.size());
    std::vector<std::int64_t> cells(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const dem::DemGrid& level = *levels[order[i].Level];
        byCells[i] = i;
        // A level of 600 by 600 cells gives tiles of 262144, 45056, 45056 and 7744 cells.
        cells[i] = static_cast<std::int64_t>(std::min(Block, level.Columns - order[i].Column * Block)) *
                   std::min(Block, level.Rows - order[i].Row * Block);
    }
    std::stable_sort(byCells.begin(), byCells.end(), [&](std::size_t a, std::size_t b) { return cells[a] > cells[b]; });
    std::vector<std::string> compressed(order.size());
    base::ForEachParallel(order.size(), threads, [&](std::size_t k) {
        base::ThrowIfStopped(target);
        const Tile& tile = order[byCells[k]];
        // Each k fills a different element, so the threads need no lock, and the results lie in
        // file order whichever tile finishes first.
        compressed[byCells[k]] = CompressedTile(*levels[tile.Level], tile.Column, tile.Row);
    });

    // Each level's tiles, row by row, and where they go.
    std::vector<std::vector<std::uint32_t>> offsets(levels.size()), sizes(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        offsets[order[i].Level].push_back(0);
        sizes[order[i].Level].push_back(static_cast<std::uint32_t>(compressed[i].size()));
    }
    // Captures offsets by reference: the first call measures with zeros, the second writes the
    // values filled in between.
    auto header = [&]() {
        Bytes file;
        file.Text("II");
        file.U16(42);
        file.U32(0);
        file.Text(GhostArea());
        file.Pad();
        // The 8 header bytes and 183 of structural metadata make 191, padded to 192, where the
        // first IFD starts.
        file.Put32(4, static_cast<std::uint32_t>(file.Size()));
        for (std::size_t level = 0; level < levels.size(); ++level)
            AppendIfd(file, *levels[level], level == 0, epsg, geo, offsets[level], sizes[level],
                      level + 1 == levels.size());
        return file;
    };
    std::size_t at = header().Size();
    std::vector<std::size_t> next(levels.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        at += 4;  // the leader
        // Points past the leader, at the tile itself. After a header of H bytes, a first tile of
        // 100 bytes lies at H + 4 and ends with its trailer at H + 108, so the next tile lies at H
        // + 112.
        offsets[order[i].Level][next[order[i].Level]++] = static_cast<std::uint32_t>(at);
        at += compressed[i].size() + 4;
    }
    // Offsets beyond 32 bits were cut short in the loop above, so this check must come before the
    // header is written.
    if (at > std::numeric_limits<std::uint32_t>::max()) throw base::Error(target, base::MessageId::GisCogTooLarge);

    base::AtomicFile out(base::PathOfUtf8(target));
    out.Write(header().Data());
    for (const std::string& tile : compressed) {
        Bytes leader;
        // The size leaves out the leader and the trailer, as the IFD's tile sizes do.
        leader.U32(static_cast<std::uint32_t>(tile.size()));
        out.Write(leader.Data());
        out.Write(tile);
        // A zlib stream has a 2-byte header and a 4-byte checksum, so there are always 4 bytes to
        // repeat.
        out.Write(std::string_view(tile).substr(tile.size() - 4));
    }
    out.Commit();
#else
    (void)levels, (void)epsg, (void)geo, (void)threads;
    throw base::Error(target, base::MessageId::GisNoCogWriter);
#endif
}

}  // namespace korvale::gis
