/*
 * Writes one band of a mosaic's tile rows to a part file, and joins a full set of such files into
 * the finished raster. A part is read strictly forwards, so writer and join must agree on which
 * tiles follow which. Both settle this with the same two functions: BandOfPart for the rows of
 * full resolution and OwnsOverviewStrip for the overview strips. The join takes each reader past
 * its header, checks that the set is complete, then gives WriteTiled callbacks that draw tiles
 * from the parts from the top band down. Those callbacks share an iterator to the current part and
 * one strip's worth of tile buffers, so they depend on being called strip by strip in order.
 */
#include "MosaicPart.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>

#include "WriteTiled.h"
#include "TileCodec.h"
#include "base/InputFile.h"
#include "base/MemoryBudget.h"
#include "base/RunHash.h"
#include "base/Stop.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"
#include "raster/CogLevels.h"

namespace korvale::gis {

using base::MessageId;

namespace {

// The newline belongs to the text that is compared, so the header's numbers start right after it.
constexpr std::string_view Magic = "korvale mosaic part 1\n";
constexpr std::string_view EndLine = "end of part\n";
// Must equal the length of the list FieldsOf returns: 17 values and three zeros. Header() refuses
// a line with another count.
constexpr std::size_t HeaderFields = 20;

// The header's second line: its numbers, the geotransform's as their bits
// (exact whatever the locale).
std::vector<std::uint64_t> FieldsOf(const PartHeader& h)
{
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // Going through 32 bits keeps a negative int from filling the upper half: -1 is written as
    // 4294967295, and Header() turns it back into -1.
    const auto u = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)); };
    // The order here is the file format. Header() reads these by index, and OfOneMosaic blanks
    // indexes 0, 14 and 15, so a value moved or inserted here must be followed in both.
    return {u(h.K),
            u(h.N),
            u(h.Columns),
            u(h.Rows),
            static_cast<std::uint64_t>(h.Format),
            static_cast<std::uint64_t>(h.Compression),
            static_cast<std::uint64_t>(h.Datum),
            static_cast<std::uint64_t>(h.Product),
            bits(h.Geo.West),
            bits(h.Geo.ColumnStep),
            bits(h.Geo.North),
            bits(h.Geo.RowStep),
            u(h.TileColumns),
            u(h.TileRows),
            u(h.FirstTileRow),
            u(h.EndTileRow),
            h.Run,
            // Room for what a later part may say; zero here.
            0, 0, 0};
}

std::string HeaderText(const PartHeader& header)
{
    std::string text(Magic);
    for (const std::uint64_t v : FieldsOf(header)) {
        // The largest 64-bit number has 20 digits, so to_chars has room for every value and its
        // result needs no check.
        char digits[24];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
        text += ' ';
    }
    // Each number is followed by a space; the last space becomes the end of the line.
    text.back() = '\n';
    return text;
}

// Lowest byte first, whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
// PartReader::Tile puts them together again.
void PutU32(std::string& out, std::size_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A part read from its start, in order.
class PartReader {
public:
    explicit PartReader(const std::string& path) : m_file(base::PathOfUtf8(path)), m_path(path) {}

    const std::string& Path() const noexcept { return m_path; }

    // The header; nullopt when the file is no part.
    std::optional<PartHeader> Header()
    {
        std::string magic(Magic.size(), '\0');
        if (!Take(magic.data(), magic.size()) || magic != Magic) return std::nullopt;
        std::string line;
        // The limit keeps a file with no line end from being gathered whole. A true line fits: 20
        // numbers of at most 20 digits, each with its separator, are 420 bytes.
        for (char c = 0; line.size() < 512;) {
            if (!Take(&c, 1)) return std::nullopt;
            if (c == '\n') break;
            line += c;
        }
        std::vector<std::uint64_t> f;
        for (const char *at = line.data(), *end = line.data() + line.size(); at < end;) {
            std::uint64_t v = 0;
            const auto [next, ec] = std::from_chars(at, end, v);
            if (ec != std::errc()) return std::nullopt;
            f.push_back(v);
            // Steps over one space. If there is none and the line goes on, as in "12x", next
            // equals at and the file is refused; a second space makes the next from_chars fail.
            at = next < end && *next == ' ' ? next + 1 : next;
            if (next == at && at < end) return std::nullopt;
        }
        if (f.size() != HeaderFields) return std::nullopt;
        const auto i = [&](std::size_t k) { return static_cast<int>(static_cast<std::int32_t>(f[k])); };
        const auto d = [&](std::size_t k) { return std::bit_cast<double>(f[k]); };
        // Checked on the raw 64-bit values, before the casts below narrow them to enums.
        if (f[4] > 1 || f[5] > 2 || f[6] > 3 || f[7] > 6) return std::nullopt;
        PartHeader h;
        h.K = i(0), h.N = i(1), h.Columns = i(2), h.Rows = i(3);
        h.Format = static_cast<FileFormat>(f[4]);
        h.Compression = static_cast<Codec>(f[5]);
        h.Datum = static_cast<dem::DemDatum>(f[6]);
        h.Product = static_cast<dem::DemProduct>(f[7]);
        h.Geo = {d(8), d(9), d(10), d(11)};
        h.TileColumns = i(12), h.TileRows = i(13), h.FirstTileRow = i(14), h.EndTileRow = i(15);
        h.Run = f[16];
        // These limits must hold before TilesDown() is called: it divides by TileRows and adds
        // TileRows - 1 to Rows in int, which the INT32_MAX margins keep from overflowing. N is
        // also the divisor in BandOfPart.
        if (h.N < 1 || h.K < 1 || h.K > h.N || h.Columns < 1 || h.Rows < 1 || h.TileColumns < 16 || h.TileRows < 16 ||
            h.TileColumns > 4096 || h.TileRows > 4096 || h.Columns > INT32_MAX - h.TileColumns ||
            h.Rows > INT32_MAX - h.TileRows)
            return std::nullopt;
        // The band must be exactly the one K and N give. The join can then rely on parts 1 to N
        // covering the rows of tiles without gap or overlap, and need not compare bands with each
        // other.
        if (BandOfPart(h.TilesDown(), h.K, h.N) != std::pair{h.FirstTileRow, h.EndTileRow}) return std::nullopt;
        return h;
    }

    // The next tile: as the file holds it, and its exact copy (or empty).
    void Tile(std::string& encoded, std::string& exact)
    {
        char sizes[8];
        if (!Take(sizes, sizeof sizes)) throw CutShort();
        const auto size = [&](int at) {
            std::uint32_t v = 0;
            // The cast to unsigned char matters: a plain char of 0x80 or more may be negative and
            // would set all the higher bits.
            for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(sizes[at + k]);
            return v;
        };
        // No tile is larger than its cells and a codec's framing.
        constexpr std::uint32_t Largest = 4096u * 4096u * 4u + (1u << 20);
        // Checked before the strings are resized, so a damaged size cannot ask for up to 4 GiB.
        // The limit is 68157440 bytes, for each of the two.
        if (size(0) > Largest || size(4) > Largest) throw CutShort();
        encoded.resize(size(0));
        exact.resize(size(4));
        if (!Take(encoded.data(), encoded.size()) || !Take(exact.data(), exact.size())) throw CutShort();
    }

    // The end line, and nothing after it.
    void End()
    {
        std::string end(EndLine.size(), '\0');
        char extra = 0;
        // The last Take has to fail: one more byte after the end line means the file is not what
        // the writer made.
        if (!Take(end.data(), end.size()) || end != EndLine || Take(&extra, 1)) throw CutShort();
    }

private:
    base::Error CutShort() const { return base::Error(m_path, MessageId::GisPartCutShort); }

    // Fills out through a buffer of 1 MiB, across as many refills as it takes. False means the
    // file ended first, and out may then be partly filled. A size of 0 succeeds without reading,
    // as an empty tile needs.
    bool Take(char* out, std::size_t size)
    {
        while (size > 0) {
            if (m_at == m_buffer.size()) {
                m_buffer.resize(1 << 20);
                // Cut down to what was read, so that an empty buffer marks the end of the file.
                m_buffer.resize(m_file.Read(m_buffer.data(), m_buffer.size()));
                m_at = 0;
                if (m_buffer.empty()) return false;
            }
            const std::size_t n = std::min(size, m_buffer.size() - m_at);
            std::memcpy(out, m_buffer.data() + m_at, n);
            m_at += n, out += n, size -= n;
        }
        return true;
    }

    base::InputFile m_file;
    std::string m_path;
    std::string m_buffer;
    std::size_t m_at = 0;
};

// Whether two parts are of one mosaic: all but the part and its band alike.
bool OfOneMosaic(const PartHeader& a, const PartHeader& b)
{
    // Comparing the header's fields compares the geotransform bit by bit: steps that differ only
    // in the last bit are of different mosaics. Run is among the fields compared.
    std::vector<std::uint64_t> x = FieldsOf(a), y = FieldsOf(b);
    x[0] = y[0] = 0;
    x[14] = y[14] = x[15] = y[15] = 0;
    return x == y;
}

}  // namespace

// Each edge is tilesDown * part / n rounded down, so one band ends where the next begins. With 10
// rows and 3 parts the edges are 0, 3, 6 and 10; with 2 rows and 3 parts they are 0, 0, 1 and 2,
// and the first band is empty. n must not be 0.
std::pair<int, int> BandOfPart(int tilesDown, int k, int n) noexcept
{
    const auto edge = [&](int part) {
        // The product is taken in 64 bits, since tilesDown times part can pass the range of int.
        return static_cast<int>(static_cast<std::int64_t>(tilesDown) * part / n);
    };
    return {edge(k - 1), edge(k)};
}

// The order of the sheets counts, so each part has to be made with the sheets listed alike.
// layout.Offsets needs an entry for every sheet.
std::uint64_t RunOfMosaic(const std::vector<MosaicSheet>& sheets, const dem::MosaicLayout& layout,
                          std::uint64_t partRun)
{
    // File names, not paths: the parts may be made on machines that mount
    // the inputs elsewhere.
    base::RunHash h;
    h.Add(partRun);
    h.Add(static_cast<std::uint64_t>(sheets.size()));
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string& path = sheets[i].Path;
        // Both separators are looked for on every platform, so a path written on Windows and one
        // written elsewhere give the same name.
        const auto slash = path.find_last_of("/\\");
        h.AddText(slash == std::string::npos ? path : path.substr(slash + 1));
        h.Add(layout.Offsets[i].Columns);
        h.Add(layout.Offsets[i].Rows);
        h.Add(sheets[i].Grid.Columns);
        h.Add(sheets[i].Grid.Rows);
    }
    return h.Value();
}

// Follows the strip's rows down the pyramid, level by level, to the rows of full resolution they
// are averaged from, and compares those with the band. PartWriter counts its tiles by this answer
// and the join reads by it, so a change here alters what existing parts are taken to hold.
bool OwnsOverviewStrip(const PartHeader& part, int level, int tileRow)
{
    if (part.Format != FileFormat::Cog || level < 1) return false;
    const std::vector<raster::LevelSize> levels = raster::CogLevels(part.Columns, part.Rows, part.TileColumns);
    if (static_cast<std::size_t>(level) >= levels.size()) return false;
    // The strip's rows, then the rows of each level above that they average.
    int first = tileRow * part.TileRows;
    // The lowest strip of a level may be shorter than a tile. A strip wholly below the level
    // leaves no rows and is turned down before the axis is indexed.
    int end = std::min(first + part.TileRows, levels[static_cast<std::size_t>(level)].Rows);
    if (first >= end) return false;
    for (int k = level; k > 0; --k) {
        const raster::AverageAxis y(levels[static_cast<std::size_t>(k) - 1].Rows, levels[static_cast<std::size_t>(k)].Rows);
        first = y[first].First;
        // end is exclusive: the last row is end - 1, and where its source rows end is the new
        // exclusive end.
        end = y[end - 1].End;
    }
    // The last band's tiles may reach below the raster: with 1000 rows and tiles of 512,
    // EndTileRow 2 gives 1024, which is cut to 1000.
    return first >= part.FirstTileRow * part.TileRows && end <= std::min(part.EndTileRow * part.TileRows, part.Rows);
}

Codec ExactCodec(Codec codec) noexcept { return codec == Codec::Lerc ? Codec::Zstd : codec; }

// The header waits in m_pending and goes out with the first tiles. The tiles to expect are worked
// out here, from the band and then the overview strips it owns, for Finish to check against.
PartWriter::PartWriter(const std::string& target, const PartHeader& header)
    : m_target(target), m_file(std::make_unique<base::AtomicFile>(base::PathOfUtf8(target))),
      m_pending(HeaderText(header)),
      m_expected(static_cast<std::size_t>(header.EndTileRow - header.FirstTileRow) *
                 static_cast<std::size_t>(header.TilesAcross()))
{
    if (header.Format != FileFormat::Cog) return;
    const std::vector<raster::LevelSize> levels = raster::CogLevels(header.Columns, header.Rows, header.TileColumns);
    for (std::size_t level = 1; level < levels.size(); ++level) {
        // Rounded up, so that a partly filled tile counts: 1500 columns in tiles of 512 are 3
        // tiles.
        const int across = (levels[level].Columns + header.TileColumns - 1) / header.TileColumns;
        const int down = (levels[level].Rows + header.TileRows - 1) / header.TileRows;
        for (int row = 0; row < down; ++row)
            if (OwnsOverviewStrip(header, static_cast<int>(level), row)) m_expected += static_cast<std::size_t>(across);
    }
}

PartWriter::~PartWriter() = default;

void PartWriter::AddTile(const std::string& encoded, const std::string& exact)
{
    // Both sizes come before either tile's bytes, as PartReader::Tile reads them. The caller must
    // add tiles in the order the join will ask for them, since nothing in the file says which tile
    // is which.
    PutU32(m_pending, encoded.size());
    PutU32(m_pending, exact.size());
    m_pending += encoded;
    m_pending += exact;
    ++m_tiles;
    if (m_pending.size() >= (4u << 20)) {
        m_file->Write(m_pending);
        m_pending.clear();
    }
}

void PartWriter::Finish(base::DirectoryFlush flush)
{
    // Checked before the end line is added, so a part with too few or too many tiles is neither
    // ended nor committed.
    if (m_tiles != m_expected) throw base::Error(m_target, MessageId::Unexpected, {"a part lacks tiles"});
    m_pending += EndLine;
    m_file->Write(m_pending);
    m_pending.clear();
    m_file->Commit(flush);
}

// GisPartCutShort is not among these: a part damaged inside is a failure of the file, not of the
// choice of parts.
bool RefusesParts(base::MessageId id) noexcept
{
    return id == MessageId::GisNotAPart || id == MessageId::GisPartOfOther || id == MessageId::GisPartTwice ||
           id == MessageId::GisPartMissing;
}

void JoinMosaicParts(const std::vector<std::string>& paths, const std::string& target, const WriteOptions& options)
{
    // Every part read up to its tiles, by K.
    std::map<int, std::pair<std::unique_ptr<PartReader>, PartHeader>> parts;
    // Keyed by K, so walking the map goes through the bands from the top down, whatever order the
    // paths came in.
    for (const std::string& path : paths) {
        auto reader = std::make_unique<PartReader>(path);
        const std::optional<PartHeader> header = reader->Header();
        if (!header) throw base::Error(path, MessageId::GisNotAPart);
        if (!parts.empty() && !OfOneMosaic(parts.begin()->second.second, *header))
            throw base::Error(path, MessageId::GisPartOfOther, {parts.begin()->second.first->Path()});
        // When K is already there, at is the earlier part, whose path the error names beside this
        // one.
        const auto [at, fresh] = parts.try_emplace(header->K, std::move(reader), *header);
        if (!fresh)
            throw base::Error(path, MessageId::GisPartTwice,
                              {std::to_string(header->K), std::to_string(header->N), at->second.first->Path()});
    }
    if (parts.empty()) throw base::Error(target, MessageId::GisPartMissing, {"1", "1"});
    const PartHeader whole = parts.begin()->second.second;
    // Header() holds K between 1 and N, and N is the same in all parts, so finding every k here
    // proves the set exact.
    for (int k = 1; k <= whole.N; ++k)
        if (!parts.count(k))
            throw base::Error(target, MessageId::GisPartMissing, {std::to_string(k), std::to_string(whole.N)});

    WriteOptions write = options;
    // Format and codec come from the parts, whatever the options say, because the tiles are copied
    // already encoded. The CRS is cleared since the cells stay on the parts' own grid, and part 1
    // of 1 is the whole.
    write.Format = whole.Format;
    write.Compression = whole.Compression;
    write.Crs.clear();
    write.PartK = write.PartN = 1;
    const bool cog = whole.Format == FileFormat::Cog;
    const int across = whole.TilesAcross();

    // Only the shape and place of the mosaic; it gets no heights, as the cells come through Fill.
    dem::DemGrid lattice;
    lattice.Columns = whole.Columns;
    lattice.Rows = whole.Rows;
    lattice.Datum = whole.Datum;
    lattice.Product = whole.Product;
    lattice.Geo = whole.Geo;
    TiledSource source = TiledSourceOf(lattice);
    std::vector<std::string> encoded(static_cast<std::size_t>(across)), exact(static_cast<std::size_t>(across));
    auto part = parts.begin();
    // The part of the strip of full resolution last filled: the overview
    // strips that strip completes are its own or the join's.
    decltype(part) strip = parts.end();
    source.Fill = [&](int first, int rows, const StripBlocks& blocks) {
        base::ThrowIfStopped(target);
        const int tileRow = first / whole.TileRows;
        // Parts passed, each as it should end.
        for (; tileRow >= part->second.second.EndTileRow; ++part) part->second.first->End();
        strip = part;
        PartReader& reader = *part->second.first;
        for (int t = 0; t < across; ++t)
            reader.Tile(encoded[static_cast<std::size_t>(t)], exact[static_cast<std::size_t>(t)]);
        // The encoded tiles read above are all that a plain GeoTIFF needs, so nothing is decoded.
        if (!cog) return;  // no overviews: the tiles as they are
        // The exact cells for the overviews, where a tile has any.
        std::vector<float*> cells(static_cast<std::size_t>(across), nullptr);
        for (int t = 0; t < across; ++t)
            if (!encoded[static_cast<std::size_t>(t)].empty()) cells[static_cast<std::size_t>(t)] = blocks.At(t);
        base::ForEachParallel(cells.size(), write.Threads, [&](std::size_t t) {
            if (!cells[t]) return;
            // No exact copy means the codec loses nothing and the tile itself is decoded.
            // ExactCodec gives the right codec for both cases.
            const std::string& bytes = exact[t].empty() ? encoded[t] : exact[t];
            std::vector<float> tile;
            try {
                tile = DecodeTile(ExactCodec(whole.Compression), bytes, whole.TileColumns, whole.TileRows);
            } catch (const std::runtime_error&) {
                throw base::Error(reader.Path(), MessageId::GisPartCutShort);
            }
            // A strip with fewer rows than a tile takes only its own rows from the decoded tile.
            std::copy_n(tile.data(), static_cast<std::size_t>(rows) * static_cast<std::size_t>(whole.TileColumns),
                        cells[t]);
        });
    };
    source.Given = [&](int level, int tileRow, std::vector<std::string>& tiles) {
        // False leaves the strip to be averaged by the join, and no tile may be read then: the
        // reader has to stay at the next tile it does hold.
        if (!OwnsOverviewStrip(strip->second.second, level, tileRow)) return false;
        std::string none;
        for (std::string& tile : tiles) strip->second.first->Tile(tile, none);
        return true;
    };
    // The last parts end where they should before the file is put in place.
    source.Complete = [&] {
        // Fill ends a part only on moving beyond it, so the part still current after the last
        // strip is ended here.
        for (; part != parts.end(); ++part) part->second.first->End();
    };
    source.Encoded = [&](int t) { return encoded[static_cast<std::size_t>(t)]; };
    // What the whole mosaic's writer holds, reserved as it reserves it.
    const base::MemoryBudget::Reservation memory = base::ProcessMemoryBudget().Reserve(
        TiledStripBytes(whole.Columns, whole.Rows, whole.Format), target);
    WriteTiled(source, write, target, true);
}

}  // namespace korvale::gis
