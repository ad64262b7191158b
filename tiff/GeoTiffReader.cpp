/*
 * Opens a TIFF or BigTIFF of single-band cells and copies windows of it out as floats. Open reads
 * the first directory and holds its tags against what the decoder can take: an unsupported form
 * gives null, a read cut short throws. Read clips the asked window to the image and walks the
 * blocks it touches; DecodeBlock unpacks one of them, undoes its predictor and turns the samples
 * into floats with nodata marked. Both work on the members Open filled, with scratch buffers kept
 * per thread.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "tiff/Deflate.h"
#include "base/Utf8Path.h"
#include "tiff/GeoTiff.h"
#include "tiff/Predictor.h"

namespace korvale::tiff {

namespace {

using base::MessageId;

// TIFF's tags and GeoTIFF's keys read here.
enum Tag : std::uint16_t {
    ImageWidth = 256, ImageLength = 257, BitsPerSample = 258, Compression = 259, StripOffsets = 273,
    SamplesPerPixel = 277, RowsPerStrip = 278, StripByteCounts = 279, PlanarConfiguration = 284, Predictor = 317,
    TileWidth = 322, TileLength = 323, TileOffsets = 324, TileByteCounts = 325, SampleFormat = 339,
    ModelPixelScale = 33550, ModelTiepoint = 33922, ModelTransformation = 34264, GeoKeyDirectory = 34735,
    GeoDoubleParams = 34736, GeoAsciiParams = 34737, GdalNoData = 42113,
};
enum Key : std::uint16_t {
    ModelType = 1024, RasterType = 1025, GeographicType = 2048, GeogGeodeticDatum = 2050, GeogAngularUnits = 2054,
    GeogEllipsoid = 2056, GeogSemiMajorAxis = 2057, ProjLinearUnits = 3076,
};

constexpr double BesselSemiMajor = 6377397.155;

// One directory entry with its values already fetched, inline or not. Bytes holds Count times
// TypeSize(Type) bytes, and Integers and Doubles index it on that promise.
struct Entry {
    std::uint16_t Type = 0;
    std::uint64_t Count = 0;
    std::string Bytes;  // the values, little-endian
};

std::size_t TypeSize(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: case 16: case 17: return 8;
    default: return 0;
    }
}

// Copies instead of casting the pointer, because the fields read here need not be aligned: BigTIFF
// entries are 20 bytes long with a 64-bit count at byte 4.
template <typename T>
T Load(const char* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Widens the types 1, 3, 4, 7 and 16 to 64 bits; another type gives an empty list, which callers
// take as unreadable.
std::vector<std::uint64_t> Integers(const Entry& e)
{
    std::vector<std::uint64_t> values;
    const std::size_t size = TypeSize(e.Type);
    for (std::uint64_t i = 0; i < e.Count && size > 0; ++i) {
        const char* p = e.Bytes.data() + i * size;
        switch (e.Type) {
        case 1: case 7: values.push_back(static_cast<std::uint8_t>(*p)); break;
        case 3: values.push_back(Load<std::uint16_t>(p)); break;
        case 4: values.push_back(Load<std::uint32_t>(p)); break;
        case 16: values.push_back(Load<std::uint64_t>(p)); break;
        default: return {};
        }
    }
    return values;
}

std::vector<double> Doubles(const Entry& e)
{
    std::vector<double> values;
    if (e.Type != 12) return values;
    for (std::uint64_t i = 0; i < e.Count; ++i) values.push_back(Load<double>(e.Bytes.data() + i * 8));
    return values;
}

}  // namespace

std::unique_ptr<GeoTiffReader> GeoTiffReader::Open(const std::filesystem::path& path)
{
    // Load takes file bytes as they stand, so the numbers come out right only on a little-endian
    // host.
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    auto file = std::make_unique<base::InputFile>(path);
    const std::string name = base::Utf8OfPath(path);
    char head[16] = {};
    if (file->ReadAt(0, head, sizeof head) < 8 || head[0] != 'I' || head[1] != 'I') return nullptr;
    const std::uint16_t magic = Load<std::uint16_t>(head + 2);
    const bool big = magic == 43;
    if (magic != 42 && !(big && Load<std::uint16_t>(head + 4) == 8)) return nullptr;
    const std::uint64_t ifd = big ? Load<std::uint64_t>(head + 8) : Load<std::uint32_t>(head + 4);

    // The first directory: the full-resolution image.
    auto read = [&](std::uint64_t offset, std::size_t size) {
        std::string bytes(size, '\0');
        if (file->ReadAt(offset, bytes.data(), size) != size) throw base::Error(name, MessageId::CannotRead);
        return bytes;
    };
    const std::string countBytes = read(ifd, big ? 8 : 2);
    const std::uint64_t count = big ? Load<std::uint64_t>(countBytes.data()) : Load<std::uint16_t>(countBytes.data());
    if (count == 0 || count > 4096) return nullptr;
    const std::size_t entrySize = big ? 20 : 12, inline_ = big ? 8 : 4;
    const std::string entries = read(ifd + (big ? 8 : 2), static_cast<std::size_t>(count) * entrySize);
    std::vector<std::pair<std::uint16_t, Entry>> tags;
    for (std::uint64_t i = 0; i < count; ++i) {
        const char* p = entries.data() + i * entrySize;
        Entry e;
        e.Type = Load<std::uint16_t>(p + 2);
        e.Count = big ? Load<std::uint64_t>(p + 4) : Load<std::uint32_t>(p + 4);
        const std::size_t size = TypeSize(e.Type);
        // Dividing the limit keeps the product below from overflowing: at 8 bytes a value, up to
        // 536870912 values pass. An entry skipped here looks absent to find.
        if (size == 0 || e.Count > (std::uint64_t{1} << 32) / size) continue;
        const std::size_t bytes = static_cast<std::size_t>(e.Count) * size;
        const char* value = p + (big ? 12 : 8);
        // Values that fit the field stand in it, others where it points: in classic TIFF two
        // 16-bit values are inline, three (6 bytes) are not.
        e.Bytes = bytes <= inline_ ? std::string(value, bytes)
                                   : read(big ? Load<std::uint64_t>(value) : Load<std::uint32_t>(value), bytes);
        tags.emplace_back(Load<std::uint16_t>(p), std::move(e));
    }
    // Where a tag is repeated, its first entry counts. The pointer leads into tags, which must not
    // change from here on.
    auto find = [&](std::uint16_t tag) -> const Entry* {
        for (const auto& [t, e] : tags)
            if (t == tag) return &e;
        return nullptr;
    };
    // An absent tag gives the fallback; one present but unreadable gives the largest value, so
    // that it is not mistaken for the default. Cast to int, that is -1.
    auto one = [&](std::uint16_t tag, std::uint64_t fallback) {
        const Entry* e = find(tag);
        if (!e) return fallback;
        const std::vector<std::uint64_t> v = Integers(*e);
        return v.empty() ? std::numeric_limits<std::uint64_t>::max() : v.front();
    };

    std::unique_ptr<GeoTiffReader> r(new GeoTiffReader);
    r->m_name = name;
    const std::uint64_t width = one(ImageWidth, 0), height = one(ImageLength, 0);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
    r->m_columns = static_cast<int>(width);
    r->m_rows = static_cast<int>(height);
    // With one sample per pixel, contiguous (1) and separate (2) planes are laid out alike, so
    // either will do.
    if (one(SamplesPerPixel, 1) != 1 || one(PlanarConfiguration, 1) > 2) return nullptr;
    r->m_bits = static_cast<int>(one(BitsPerSample, 1));
    r->m_format = static_cast<int>(one(SampleFormat, 1));
    const bool integer = (r->m_format == 1 || r->m_format == 2) && (r->m_bits == 8 || r->m_bits == 16 || r->m_bits == 32);
    const bool floating = r->m_format == 3 && (r->m_bits == 32 || r->m_bits == 64);
    // DecodeBlock's switch relies on this: it handles just these pairs of format and width, and
    // its default stands for 64-bit reals.
    if (!integer && !floating) return nullptr;
    r->m_compression = static_cast<int>(one(Compression, 1));
    // 32946 is Deflate's older code for the same zlib data.
    if (r->m_compression == 32946) r->m_compression = 8;
    if (r->m_compression != 1 && r->m_compression != 8) return nullptr;
    r->m_predictor = static_cast<int>(one(Predictor, 1));
    // Predictor 2 adds up integers and 3 rearranges the bytes of reals, so each is accepted with
    // its own sample kind; 1 means none.
    if (r->m_predictor == 2 ? !integer : (r->m_predictor == 3 ? !floating : r->m_predictor != 1)) return nullptr;
    const Entry* offsets = find(TileOffsets);
    const Entry* counts = find(TileByteCounts);
    if (offsets && counts) {
        const std::uint64_t tw = one(TileWidth, 0), th = one(TileLength, 0);
        if (tw == 0 || th == 0 || tw > 65536 || th > 65536) return nullptr;
        r->m_blockColumns = static_cast<int>(tw);
        r->m_blockRows = static_cast<int>(th);
    } else {
        offsets = find(StripOffsets);
        counts = find(StripByteCounts);
        if (!offsets || !counts) return nullptr;
        // A strip is treated as a block as wide as the image. An absent RowsPerStrip, or one above
        // the height, gives a single strip.
        r->m_blockColumns = r->m_columns;
        r->m_blockRows = static_cast<int>(std::min<std::uint64_t>(one(RowsPerStrip, height), height));
        if (r->m_blockRows < 1) return nullptr;
    }
    // Rounded up, so that a partly filled block counts: 1000 columns in tiles of 256 give 1255 /
    // 256 = 4.
    r->m_blocksAcross = (r->m_columns + r->m_blockColumns - 1) / r->m_blockColumns;
    const std::size_t blocks = static_cast<std::size_t>(r->m_blocksAcross) *
                               static_cast<std::size_t>((r->m_rows + r->m_blockRows - 1) / r->m_blockRows);
    r->m_offsets = Integers(*offsets);
    r->m_counts = Integers(*counts);
    // DecodeBlock indexes both lists without a check, so each must cover every block; surplus
    // entries do no harm.
    if (r->m_offsets.size() < blocks || r->m_counts.size() < blocks) return nullptr;

    // Where the cells lie: a scale and a tiepoint, or a transformation without rotation.
    const Entry* scale = find(ModelPixelScale);
    const Entry* tie = find(ModelTiepoint);
    const Entry* transformation = find(ModelTransformation);
    if (scale && tie) {
        const std::vector<double> s = Doubles(*scale), t = Doubles(*tie);
        if (s.size() < 2 || t.size() != 6) return nullptr;
        // Walks back from the tiepoint to the image's corner: cell (10, 20) at ground point (100,
        // 50) with steps of 0.5 gives West 100 - 5 = 95 and North 50 + 10 = 60.
        r->m_geo = {t[3] - t[0] * s[0], s[0], t[4] + t[1] * s[1], s[1]};
    } else if (transformation) {
        const std::vector<double> m = Doubles(*transformation);
        // The matrix is stored row by row. m[1] and m[4] would turn the grid, and m[5] is negative
        // because y falls as rows go down; RowStep is kept positive.
        if (m.size() != 16 || m[1] != 0.0 || m[4] != 0.0 || !(m[5] < 0.0)) return nullptr;
        r->m_geo = {m[3], m[0], m[7], -m[5]};
    } else {
        return nullptr;
    }
    const dem::GeoTransform& g = r->m_geo;
    // Negated comparisons, so that NaN fails as well as zero and negative steps.
    if (!(g.ColumnStep > 0.0) || !(g.RowStep > 0.0) || !std::isfinite(g.West) || !std::isfinite(g.North)) return nullptr;

    // The CRS's keys, and from them the ground size of its unit.
    const Entry* keys = find(GeoKeyDirectory);
    if (!keys) return nullptr;
    for (const std::uint64_t v : Integers(*keys)) r->m_keys.Directory.push_back(static_cast<std::uint16_t>(v));
    if (const Entry* d = find(GeoDoubleParams)) r->m_keys.Doubles = Doubles(*d);
    if (const Entry* a = find(GeoAsciiParams)) r->m_keys.Ascii = a->Bytes;
    const std::vector<std::uint16_t>& dir = r->m_keys.Directory;
    // The directory opens with four numbers, the last of them its count of keys, and each key
    // takes four more: 3 keys need 16.
    if (dir.size() < 4 || dir[0] != 1 || dir.size() < 4 + 4 * static_cast<std::size_t>(dir[3])) return nullptr;
    // A key's second number tells where its value is: 0 means the fourth number itself,
    // GeoDoubleParams an index into Doubles. A value placed elsewhere comes back empty, like an
    // absent key.
    auto key = [&](std::uint16_t id) -> std::optional<double> {
        for (std::size_t k = 4; k + 3 < 4 + 4 * static_cast<std::size_t>(dir[3]); k += 4) {
            if (dir[k] != id) continue;
            if (dir[k + 1] == 0) return dir[k + 3];
            if (dir[k + 1] == GeoDoubleParams && dir[k + 3] < r->m_keys.Doubles.size()) return r->m_keys.Doubles[dir[k + 3]];
            return std::nullopt;
        }
        return std::nullopt;
    };
    // Cells as points would shift the lattice by half a cell: GDAL's to read.
    if (key(RasterType).value_or(1) != 1) return nullptr;
    const double model = key(ModelType).value_or(0);
    if (model == 2) {
        if (key(GeogAngularUnits).value_or(9102) != 9102) return nullptr;
        r->m_ground.Geographic = true;
        const bool tokyo = key(GeographicType) == 4301 || key(GeogGeodeticDatum) == 6301 || key(GeogEllipsoid) == 7004;
        r->m_ground.SemiMajorAxis = key(GeogSemiMajorAxis).value_or(tokyo ? BesselSemiMajor : 6378137.0);
    } else if (model == 1) {
        // No default here: an absent unit matches none of the codes and is refused like an unknown
        // one.
        const std::optional<double> units = key(ProjLinearUnits);
        if (units == 9001)
            r->m_ground.MetresPerUnit = 1.0;
        else if (units == 9002)
            r->m_ground.MetresPerUnit = 0.3048;
        else if (units == 9003)
            r->m_ground.MetresPerUnit = 1200.0 / 3937.0;
        else
            return nullptr;
    } else {
        return nullptr;
    }
    if (const Entry* noData = find(GdalNoData)) {
        const std::string text(noData->Bytes.c_str());
        double v = 0.0;
        const char* begin = text.data() + text.find_first_not_of(' ');
        const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), v);
        // The number must end at the text's end or a space: -9999 passes, -9999m does not.
        if (ec == std::errc() && (end == text.data() + text.size() || *end == ' ')) r->m_noData = v;
        else if (text.find("nan") != std::string::npos || text.find("NaN") != std::string::npos) r->m_noData = std::nan("");
        else return nullptr;
    }
    r->m_file = std::move(file);
    return r;
}

// Fills cells with blockRows rows of m_blockColumns values, padding included; index must be below
// the block count Open checked. bytes is scratch, first for packed data, then for the float
// predictor.
void GeoTiffReader::DecodeBlock(std::size_t index, int blockRows, std::vector<float>& cells, std::string& bytes) const
{
    const std::size_t sample = static_cast<std::size_t>(m_bits / 8);
    const std::size_t width = static_cast<std::size_t>(m_blockColumns);
    const std::size_t rawSize = width * static_cast<std::size_t>(blockRows) * sample;
    // Kept by the thread from block to block: a block is hundreds of
    // kilobytes, which a fresh allocation would fault in each time.
    thread_local std::string raw;
    raw.assign(rawSize, '\0');
    const std::uint64_t count = m_counts[index];
    if (count > 0) {
        if (m_compression == 1) {
            bytes.resize(std::min<std::uint64_t>(count, rawSize));
            m_file->ReadAt(m_offsets[index], raw.data(), bytes.size());
        } else {
            if (count > (std::uint64_t{1} << 31)) throw base::Error(m_name, MessageId::CannotRead);
            bytes.resize(static_cast<std::size_t>(count));
            if (m_file->ReadAt(m_offsets[index], bytes.data(), bytes.size()) != bytes.size() ||
                !Inflate(bytes, raw.data(), raw.size()))
                throw base::Error(m_name, MessageId::CannotRead);
        }
    }
    const std::size_t line = width * sample;
    for (int r = 0; r < blockRows; ++r) {
        char* row = raw.data() + static_cast<std::size_t>(r) * line;
        if (m_predictor == 3) {
            UndoFloatPredictor(reinterpret_cast<unsigned char*>(row), width, sample, bytes);
        } else if (m_predictor == 2) {
            // Runs left to right, as each sum needs its restored neighbour, and wraps at the
            // sample's width: bytes 250, 10 become 250, 4.
            auto undo = [&](auto type) {
                using T = decltype(type);
                for (std::size_t c = 1; c < width; ++c) {
                    const T v = static_cast<T>(Load<T>(row + c * sizeof(T)) + Load<T>(row + (c - 1) * sizeof(T)));
                    std::memcpy(row + c * sizeof(T), &v, sizeof v);
                }
            };
            if (sample == 1) undo(std::uint8_t{});
            else if (sample == 2) undo(std::uint16_t{});
            else undo(std::uint32_t{});
        }
    }
    cells.resize(width * static_cast<std::size_t>(blockRows));
    const char* p = raw.data();
    for (std::size_t i = 0; i < cells.size(); ++i, p += sample) {
        double v = 0.0;
        // Format and width in one number: 216 is format 2 (signed) in 16 bits. Going through
        // double keeps 32-bit integers exact until the one rounding to float.
        switch (m_format * 100 + m_bits) {
        case 108: v = static_cast<std::uint8_t>(*p); break;
        case 116: v = Load<std::uint16_t>(p); break;
        case 132: v = Load<std::uint32_t>(p); break;
        case 208: v = static_cast<std::int8_t>(*p); break;
        case 216: v = Load<std::int16_t>(p); break;
        case 232: v = Load<std::int32_t>(p); break;
        case 332: v = Load<float>(p); break;
        default: v = Load<double>(p); break;
        }
        const float f = static_cast<float>(v);
        // Compared as floats, so that a nodata text of 0.1 matches a float cell of 0.1, which
        // differs from the double.
        const bool none = !std::isfinite(f) || (m_noData && (f == static_cast<float>(*m_noData) || (std::isnan(*m_noData) && std::isnan(v))));
        cells[i] = none ? dem::NoData : f;
    }
}

// heights[0] stands for (column, row) and stride counts floats. Cells outside the image are left
// as the caller had them. Returns whether a copied cell holds a height.
bool GeoTiffReader::Read(int column, int row, int columns, int rows, float* heights, std::ptrdiff_t stride) const
{
    const int c0 = std::max(column, 0), r0 = std::max(row, 0);
    const int c1 = std::min(column + columns, m_columns), r1 = std::min(row + rows, m_rows);
    if (c0 >= c1 || r0 >= r1) return false;
    thread_local std::vector<float> cells;
    thread_local std::string bytes;
    bool any = false;
    for (int by = r0 / m_blockRows; by * m_blockRows < r1; ++by) {
        // A strip may end short of its rows: the last one of the image.
        const int blockTop = by * m_blockRows;
        const bool tiled = m_blockColumns != m_columns || m_blocksAcross != 1;
        // Blocks not as wide as the image are stored at full height. With 1000 rows in strips of
        // 256 the last has 1000 - 768 = 232.
        const int blockRows = tiled ? m_blockRows : std::min(m_blockRows, m_rows - blockTop);
        for (int bx = c0 / m_blockColumns; bx * m_blockColumns < c1; ++bx) {
            DecodeBlock(static_cast<std::size_t>(by) * static_cast<std::size_t>(m_blocksAcross) + static_cast<std::size_t>(bx),
                        blockRows, cells, bytes);
            const int left = std::max(c0, bx * m_blockColumns), right = std::min(c1, (bx + 1) * m_blockColumns);
            const int top = std::max(r0, blockTop), bottom = std::min(r1, blockTop + blockRows);
            for (int r = top; r < bottom; ++r) {
                const float* from = cells.data() + static_cast<std::size_t>(r - blockTop) * static_cast<std::size_t>(m_blockColumns) +
                                    static_cast<std::size_t>(left - bx * m_blockColumns);
                // Measured from the unclipped corner: for column = -10 the first copied cell,
                // column 0, lands at index 10 of its row.
                float* to = heights + static_cast<std::ptrdiff_t>(r - row) * stride + (left - column);
                std::memcpy(to, from, static_cast<std::size_t>(right - left) * sizeof(float));
                for (int c = 0; c < right - left && !any; ++c) any = from[c] != dem::NoData;
            }
        }
    }
    return any;
}

}  // namespace korvale::tiff
