/*
 * Writes and reads a part: a signature, a version, a length-prefixed header, then records of
 * encoded tiles and of zlib-packed heights, closed by an end record with their count. The writer
 * sends heights to its output buffer as they come but holds tiles in a spill until Finish, which
 * appends them by id. The reader checks the header when it is constructed and then gives one
 * record per Next until the end record. Both sides must agree on the order and width of each
 * field, as the bytes carry no tags for them.
 */
#include "tiles/TilePart.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "TileRules.h"
#include "TileSpill.h"
#include "base/Error.h"
#include "base/InputFile.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::tiles {

// Put and Take copy numbers byte for byte, so a machine of the other byte order would read them
// reversed.
static_assert(std::endian::native == std::endian::little, "parts are written as the machine holds numbers");

namespace {

constexpr std::string_view Signature = "KORVALE-TILEPART";
// The reader refuses any other value, so a change to the layout of header or records needs a new
// one.
constexpr std::uint32_t Version = 1;
// The most a header's texts may take; a larger count is no part.
constexpr std::uint32_t MaxHeaderBytes = 1 << 20;

// The values are stored in the file, one byte each because of the underlying type, so they must
// not be renumbered.
enum RecordKind : std::uint8_t { TileRecord = 1, HeightsRecord = 2, EndRecord = 3 };

// The type of the argument fixes the width in the file, which is why callers cast: an int put as
// std::uint8_t takes one byte.
template <typename T>
void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The length in four bytes, then the text without a terminator: "abc" takes 7 bytes.
void PutText(std::string& out, const std::string& text)
{
    Put(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// The reader's constructor takes these fields in the same order and refuses a header with bytes
// left over, so a field added here must be added there too.
std::string HeaderBytes(const TilePartHeader& h)
{
    std::string out;
    Put(out, h.Run);
    Put(out, static_cast<std::uint32_t>(h.K));
    Put(out, static_cast<std::uint32_t>(h.N));
    Put(out, static_cast<std::uint32_t>(h.ShardZoom));
    Put(out, static_cast<std::uint32_t>(h.TileSize));
    Put(out, static_cast<std::uint8_t>(h.Format));
    Put(out, static_cast<std::uint8_t>(h.Encoding));
    Put(out, static_cast<std::uint8_t>(h.NoDataAlpha));
    const TileSetInfo& i = h.Info;
    for (const std::string* text : {&i.Name, &i.Description, &i.Attribution, &i.Encoding}) PutText(out, *text);
    for (const int zoom : {i.MinZoom, i.MaxZoom, i.CenterZoom}) Put(out, static_cast<std::int32_t>(zoom));
    for (const double v : {i.Bounds.West, i.Bounds.South, i.Bounds.East, i.Bounds.North, i.CenterLongitude, i.CenterLatitude})
        Put(out, v);
    return out;
}

// The bytes of a record's fields, read in order; running past the end is a
// broken part.
class Fields {
public:
    // Owns nothing: the bytes and the path must outlive it, and bytes from Source::Take last only
    // until the next Take.
    Fields(std::string_view bytes, const std::string& path) : m_bytes(bytes), m_path(path) {}

    template <typename T>
    T Take()
    {
        T value;
        // Copied rather than cast, since a field can start at any address: the X of a record
        // follows a single zoom byte.
        std::memcpy(&value, Bytes(sizeof(T)).data(), sizeof(T));
        return value;
    }
    std::string Text() { return std::string(Bytes(Take<std::uint32_t>())); }
    bool Done() const noexcept { return m_at == m_bytes.size(); }

private:
    std::string_view Bytes(std::size_t n)
    {
        // Compared with what is left, which cannot wrap as m_at never passes the size: with 13
        // bytes and m_at at 10, taking 4 fails.
        if (n > m_bytes.size() - m_at) throw base::Error(m_path, base::MessageId::TilePartBroken);
        const std::string_view taken = m_bytes.substr(m_at, n);
        m_at += n;
        return taken;
    }
    std::string_view m_bytes;
    const std::string& m_path;
    std::size_t m_at = 0;
};

// A tile of 256 has 65,536 heights, 262,144 bytes as floats.
std::size_t HeightsCount(int tileSize)
{
    return static_cast<std::size_t>(tileSize) * static_cast<std::size_t>(tileSize);
}

// Heights records go straight to m_buffer and so stand before the tile records, which wait in
// m_tiles. m_records counts both kinds as they enter the buffer, and the end record stores that
// count.
class PartWriter final : public TilePartWriter {
public:
    PartWriter(const std::filesystem::path& path, const TilePartHeader& header)
        : m_header(header), m_file(path), m_tiles(path)
    {
        m_buffer.append(Signature);
        Put(m_buffer, Version);
        const std::string bytes = HeaderBytes(header);
        Put(m_buffer, static_cast<std::uint32_t>(bytes.size()));
        m_buffer += bytes;
    }

    void Add(const TileId& key, std::string_view bytes) override
    {
        const std::lock_guard lock(m_mutex);
        CheckOpen(m_finished);
        CheckTile(m_header.Info, key, bytes);
        // A record holds its length in 32 bits, so a longer tile would be stored with a wrong one.
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("tile " + TileName(key) + " of 4 GiB or more");
        // Tiles come in the order the workers finish them: held aside and
        // written by their ids at the end, so a part is the same bytes for
        // any number of threads. (Heights come in tile order already.)
        m_record.clear();
        // The spill holds the whole record, key included, so Finish can append it as it is.
        PutRecordTo(m_record, TileRecord, key, bytes);
        m_tiles.Add(TileIdOf(key), m_record);
        ++m_tileCount;
    }

    void AddHeights(const TileId& tile, std::span<const float> heights) override
    {
        const std::lock_guard lock(m_mutex);
        CheckOpen(m_finished);
        // The reader demands the same zoom and count, and the heights record itself does not say
        // how many there are.
        if (tile.Zoom != m_header.ShardZoom || !IsValidTile(tile) || heights.size() != HeightsCount(m_header.TileSize))
            throw std::invalid_argument("heights of tile " + TileName(tile) + " are not those of a tile of zoom " +
                                        std::to_string(m_header.ShardZoom));
        const uLong raw = static_cast<uLong>(heights.size_bytes());
        // The worst case for this input, so compress2 cannot run out of room. It then sets
        // packedSize to the bytes used, which is why the record below takes that and not the size
        // of m_packed.
        uLongf packedSize = compressBound(raw);
        m_packed.resize(packedSize);
        // Level 1: the heights are written once and read once, by the join.
        if (compress2(reinterpret_cast<Bytef*>(m_packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(heights.data()), raw, 1) != Z_OK)
            throw std::bad_alloc();
        PutRecord(HeightsRecord, tile, {m_packed.data(), packedSize});
    }

    // Takes no lock, so all calls of Add and AddHeights must have returned. m_finished is set
    // before the work, so a Finish that throws cannot be tried again.
    void Finish() override
    {
        CheckOpen(m_finished);
        m_finished = true;
        if (m_tileCount > 0)
            for (const SpilledTile& tile : m_tiles.SortedTiles()) {
                m_tiles.Read(tile, m_record);
                m_buffer += m_record;
                ++m_records;
                FlushIfFull();
            }
        // A reader that meets the end of the file before this record reports a broken part, so a
        // file cut off between two records is noticed as well.
        Put(m_buffer, EndRecord);
        Put(m_buffer, m_records);
        m_file.Write(m_buffer);
        m_buffer.clear();
        m_file.Commit();
    }

private:
    // 14 bytes before the payload: kind, zoom, then X, Y and length of four each. Next reads them
    // as 1 and 13.
    static void PutRecordTo(std::string& out, RecordKind kind, const TileId& tile, std::string_view bytes)
    {
        Put(out, kind);
        Put(out, static_cast<std::uint8_t>(tile.Zoom));
        Put(out, static_cast<std::uint32_t>(tile.X));
        Put(out, static_cast<std::uint32_t>(tile.Y));
        Put(out, static_cast<std::uint32_t>(bytes.size()));
        out += bytes;
    }

    void PutRecord(RecordKind kind, const TileId& tile, std::string_view bytes)
    {
        PutRecordTo(m_buffer, kind, tile, bytes);
        ++m_records;
        FlushIfFull();
    }

    // Looks only after a whole record, so the buffer can pass 1 MiB by nearly one record; it
    // bounds memory and does not cut records.
    void FlushIfFull()
    {
        if (m_buffer.size() >= (1u << 20)) {
            m_file.Write(m_buffer);
            m_buffer.clear();
        }
    }

    TilePartHeader m_header;
    base::AtomicFile m_file;
    TileSpill m_tiles;  // the tiles' records until Finish
    std::uint64_t m_tileCount = 0;
    std::string m_buffer;
    std::string m_record;
    std::string m_packed;
    std::uint64_t m_records = 0;
    std::mutex m_mutex;  // Add's and AddHeights', from several threads
    bool m_finished = false;
};

}  // namespace

// The header is checked before PartWriter opens its files. K counts from 1, so parts 0 of 4 and 5
// of 4 are refused.
std::unique_ptr<TilePartWriter> OpenTilePart(const std::filesystem::path& path, const TilePartHeader& header)
{
    CheckTileSetInfo(header.Info);
    if (header.N < 1 || header.K < 1 || header.K > header.N)
        throw std::invalid_argument("part " + std::to_string(header.K) + " of " + std::to_string(header.N));
    if (header.TileSize < 2 || header.ShardZoom < header.Info.MinZoom || header.ShardZoom > header.Info.MaxZoom)
        throw std::invalid_argument("a part cut at zoom " + std::to_string(header.ShardZoom) + " outside its zooms");
    return std::make_unique<PartWriter>(path, header);
}

// Reads the file in blocks of up to 1 MiB and hands out exact counts from them. A view from Take
// points into Bytes and is overwritten by the next Take.
struct TilePartReader::Source {
    explicit Source(const std::filesystem::path& path) : File(path), Path(File.Name()) {}

    // Exactly n bytes, or a broken part.
    std::string_view Take(std::size_t n)
    {
        Bytes.clear();
        while (Bytes.size() < n) {
            if (At == Buffer.size() && !Fill()) throw base::Error(Path, base::MessageId::TilePartBroken);
            // With 5 bytes left in the buffer and 13 wanted, takes 5, refills and takes 8. Bytes
            // grows only by what the file gives, so a false length in a short file ends in an
            // error, not in a huge allocation.
            const std::size_t more = std::min(n - Bytes.size(), Buffer.size() - At);
            Bytes.append(Buffer, At, more);
            At += more;
        }
        return Bytes;
    }

    // Whether the file ends here.
    bool AtEnd() { return At == Buffer.size() && !Fill(); }

    // Drops what the buffer held, so it may be called only when At has reached its end. Nothing
    // read means the end of the file.
    bool Fill()
    {
        Buffer.resize(1 << 20);
        Buffer.resize(File.Read(Buffer.data(), Buffer.size()));
        At = 0;
        return !Buffer.empty();
    }

    // Declared before Path, which is initialised from File.Name().
    base::InputFile File;
    std::string Path;
    std::string Buffer;  // read ahead
    std::size_t At = 0;
    std::string Bytes;   // the bytes taken last
};

// Looks at the signature only; a part of another version still counts as one here and is refused
// by TilePartReader. A missing path, a directory or a file that cannot be read gives false.
bool IsTilePart(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        return base::ReadFileHead(path, Signature.size()) == Signature;
    } catch (const base::Error&) {
        return false;
    }
}

TilePartReader::TilePartReader(const std::filesystem::path& path) : m_source(std::make_unique<Source>(path))
{
    const std::string& name = m_source->Path;
    std::string head;
    // A file shorter than the signature is no part rather than a broken one: that error is
    // swallowed, head stays empty and the comparison below fails. Other errors pass on.
    try {
        head = m_source->Take(Signature.size());
    } catch (const base::Error& e) {
        if (e.Id() != base::MessageId::TilePartBroken) throw;
    }
    if (head != Signature) throw base::Error(name, base::MessageId::NotATilePart);
    Fields lengths(m_source->Take(8), name);
    const auto version = lengths.Take<std::uint32_t>();
    const auto size = lengths.Take<std::uint32_t>();
    // Checked before size bytes are taken, so a false size cannot make the reader load more than 1
    // MiB as a header.
    if (version != Version || size > MaxHeaderBytes) throw base::Error(name, base::MessageId::TilePartBroken);
    Fields f(m_source->Take(size), name);
    TilePartHeader& h = m_header;
    h.Run = f.Take<std::uint64_t>();
    h.K = static_cast<int>(f.Take<std::uint32_t>());
    h.N = static_cast<int>(f.Take<std::uint32_t>());
    h.ShardZoom = static_cast<int>(f.Take<std::uint32_t>());
    h.TileSize = static_cast<int>(f.Take<std::uint32_t>());
    // Declarators are initialised from left to right, so the three bytes are taken in file order;
    // as arguments of one call they would not surely be.
    const auto format = f.Take<std::uint8_t>(), encoding = f.Take<std::uint8_t>(), alpha = f.Take<std::uint8_t>();
    TileSetInfo& i = h.Info;
    for (std::string* text : {&i.Name, &i.Description, &i.Attribution, &i.Encoding}) *text = f.Text();
    for (int* zoom : {&i.MinZoom, &i.MaxZoom, &i.CenterZoom}) *zoom = f.Take<std::int32_t>();
    for (double* v : {&i.Bounds.West, &i.Bounds.South, &i.Bounds.East, &i.Bounds.North, &i.CenterLongitude, &i.CenterLatitude})
        *v = f.Take<double>();
    // The raw bytes are checked before they become enums below. A K or N past the int range has
    // turned negative and fails here too: 0xFFFFFFFF reads as -1.
    const bool valid = f.Done() && format <= static_cast<std::uint8_t>(TileFormat::Webp) &&
                       encoding <= static_cast<std::uint8_t>(raster::HeightEncoding::Gsi) && alpha <= 1 && h.N >= 1 &&
                       h.K >= 1 && h.K <= h.N && (h.TileSize == 256 || h.TileSize == 512) && i.MinZoom >= 0 &&
                       i.MinZoom <= h.ShardZoom && h.ShardZoom <= i.MaxZoom && i.MaxZoom <= MaxTileZoom;
    if (!valid) throw base::Error(name, base::MessageId::TilePartBroken);
    h.Format = static_cast<TileFormat>(format);
    h.Encoding = static_cast<raster::HeightEncoding>(encoding);
    h.NoDataAlpha = alpha != 0;
}

TilePartReader::~TilePartReader() = default;

// On true, either Bytes or Heights is filled and the other is emptied, so one Record can be reused
// for the whole part. After the end record it keeps returning false.
bool TilePartReader::Next(Record& record)
{
    const std::string& name = m_source->Path;
    if (m_ended) return false;
    const auto kind = Fields(m_source->Take(1), name).Take<std::uint8_t>();
    if (kind == EndRecord) {
        const auto count = Fields(m_source->Take(8), name).Take<std::uint64_t>();
        // A lost record shows in the count, and bytes after the end record also make the part
        // broken.
        if (count != m_records || !m_source->AtEnd()) throw base::Error(name, base::MessageId::TilePartBroken);
        m_ended = true;
        return false;
    }
    Fields f(m_source->Take(13), name);
    record.Tile.Zoom = f.Take<std::uint8_t>();
    record.Tile.X = static_cast<int>(f.Take<std::uint32_t>());
    record.Tile.Y = static_cast<int>(f.Take<std::uint32_t>());
    const auto length = f.Take<std::uint32_t>();
    const bool heights = kind == HeightsRecord;
    // X and Y past the int range have turned negative and fail IsValidTile.
    if ((kind != TileRecord && !heights) || !IsValidTile(record.Tile) || length == 0 ||
        (heights && record.Tile.Zoom != m_header.ShardZoom))
        throw base::Error(name, base::MessageId::TilePartBroken);
    // Overwrites the bytes that f looks at, so its fields must all have been taken by now.
    const std::string_view bytes = m_source->Take(length);
    ++m_records;
    if (!heights) {
        record.Bytes.assign(bytes);
        record.Heights.clear();
        return true;
    }
    record.Bytes.clear();
    record.Heights.resize(HeightsCount(m_header.TileSize));
    // Passed in as the room there is, set to the bytes unpacked. Data for more than the tile's
    // heights makes uncompress fail, and data for fewer leaves size below expected.
    uLongf size = static_cast<uLongf>(record.Heights.size() * sizeof(float));
    const uLongf expected = size;
    if (uncompress(reinterpret_cast<Bytef*>(record.Heights.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                   static_cast<uLong>(bytes.size())) != Z_OK ||
        size != expected)
        throw base::Error(name, base::MessageId::TilePartBroken);
    return true;
}

}  // namespace korvale::tiles
