#include "memgen/Sheet.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/Cp932Table.h"

namespace korvale::memgen {
namespace {

constexpr std::int64_t Micro = 1000000;      // micro-arc-seconds per arc-second
constexpr std::int64_t SheetLatitude = 300;  // 5'
constexpr std::int64_t SheetLongitude = 450; // 7'30"
constexpr int Columns = 200;
constexpr std::int64_t One = 65536;          // fixed-point 1 of the interpolation weights

// splitmix64's finaliser: a well-mixed 64-bit value of any 64-bit input.
constexpr std::uint64_t Mix(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Hash(std::uint64_t seed, std::uint64_t a, std::int64_t b, std::int64_t c)
{
    std::uint64_t h = Mix(seed ^ Mix(a));
    h = Mix(h ^ static_cast<std::uint64_t>(b));
    return Mix(h ^ (static_cast<std::uint64_t>(c) * 0xD6E8FEB86659FD93ull));
}

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// 3t^2 - 2t^3 in fixed point: zero slope at the lattice lines, so octaves join smoothly.
constexpr std::int64_t Smooth(std::int64_t t) { return t * t / One * (3 * One - 2 * t) / One; }

struct Octave {
    std::int64_t CellLatitude;  // micro-arc-seconds
    std::int64_t Amplitude;
};

// A degree of longitude is about 0.82 of a degree of latitude here, so cells
// are 1.2 times wider in longitude to come out roughly square on the ground.
constexpr std::array<Octave, 6> Octaves{{
    {1800 * Micro, 12},  // ranges and plains
    {600 * Micro, 10},
    {200 * Micro, 8},    // hills
    {60 * Micro, 5},
    {20 * Micro, 2},     // valleys and spurs a few grid steps across
    {7 * Micro, 1},
}};

// Bilinear value noise in -32768 .. 32767, smoothed between lattice values.
std::int64_t ValueNoise(std::uint64_t seed, std::uint64_t octave, std::int64_t lat, std::int64_t lon,
                        std::int64_t cellLat)
{
    const std::int64_t cellLon = cellLat * 6 / 5;
    const std::int64_t iy = FloorDiv(lat, cellLat);
    const std::int64_t ix = FloorDiv(lon, cellLon);
    const std::int64_t sy = Smooth((lat - iy * cellLat) * One / cellLat);
    const std::int64_t sx = Smooth((lon - ix * cellLon) * One / cellLon);
    auto value = [&](std::int64_t y, std::int64_t x) {
        return static_cast<std::int64_t>(Hash(seed, octave, y, x) >> 48) - 32768;
    };
    const std::int64_t v00 = value(iy, ix), v01 = value(iy, ix + 1);
    const std::int64_t v10 = value(iy + 1, ix), v11 = value(iy + 1, ix + 1);
    const std::int64_t south = v00 + (v01 - v00) * sx / One;
    const std::int64_t north = v10 + (v11 - v10) * sx / One;
    return south + (north - south) * sy / One;
}

void PutField(std::string& record, std::size_t position, std::string_view text)
{
    std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(position));
}

// Decimal digits of v right-aligned in width, padded with fill ("%5d", "%03d").
std::string Padded(std::int64_t v, std::size_t width, char fill)
{
    const bool negative = v < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (fill == '0') {
        if (digits.size() + negative < width) digits.insert(0, width - digits.size() - negative, '0');
        if (negative) digits.insert(digits.begin(), '-');
    } else {
        if (negative) digits.insert(digits.begin(), '-');
        if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
    }
    return digits;
}

// The region name cut to 20 bytes without splitting a two-byte character, padded with blanks.
std::string RegionField(std::string_view cp932)
{
    std::string out;
    std::size_t i = 0;
    while (i < cp932.size()) {
        const std::size_t length =
            korvale::base::cp932::IsLeadByte(static_cast<std::uint8_t>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
        if (out.size() + length > 20) break;
        out.append(cp932.substr(i, length));
        i += length;
    }
    out.resize(20, ' ');
    return out;
}

}  // namespace

std::optional<SheetCorners> SheetOfCode(std::string_view code)
{
    if (code.size() != 6 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto digit = [&](int i) { return static_cast<std::int64_t>(code[static_cast<std::size_t>(i)] - '0'); };
    const std::int64_t r = digit(4), w = digit(5);
    if (r > 7 || w > 7) return std::nullopt;
    SheetCorners c;
    // pq / 1.5 degrees is pq x 40 minutes.
    c.LowerLeftLatitude = (digit(0) * 10 + digit(1)) * 2400 + r * SheetLatitude;
    c.LowerLeftLongitude = (digit(2) * 10 + digit(3) + 100) * 3600 + w * SheetLongitude;
    c.UpperRightLatitude = c.LowerLeftLatitude + SheetLatitude;
    c.UpperRightLongitude = c.LowerLeftLongitude + SheetLongitude;
    return c;
}

std::string DmsField(std::int64_t arcSeconds)
{
    return Padded(arcSeconds / 3600, 3, '0') + Padded(arcSeconds % 3600 / 60, 2, '0') +
           Padded(arcSeconds % 60, 2, '0');
}

Terrain::Terrain(std::uint64_t seed, std::int64_t seaPartsPerMillion) : m_seed(seed)
{
    // The sea level is the quantile of the landscape over a fixed 8 x 8 degree
    // reference area, so it is the same for every sheet of the seed.
    constexpr int Samples = 256;
    constexpr std::int64_t Step = 8 * 3600 * Micro / Samples;
    std::vector<std::int64_t> raw;
    raw.reserve(Samples * Samples);
    for (int y = 0; y < Samples; ++y)
        for (int x = 0; x < Samples; ++x) raw.push_back(RawAt(30 * 3600 * Micro + y * Step, 134 * 3600 * Micro + x * Step));
    std::sort(raw.begin(), raw.end());
    const std::int64_t ppm = std::clamp<std::int64_t>(seaPartsPerMillion, 0, Micro);
    m_allSea = ppm == Micro;
    m_noSea = ppm == 0;
    m_seaLevel = raw[static_cast<std::size_t>(ppm * static_cast<std::int64_t>(raw.size() - 1) / Micro)];
    m_span = std::max<std::int64_t>(1, raw.back() - m_seaLevel);
}

std::int64_t Terrain::RawAt(std::int64_t lat, std::int64_t lon) const
{
    std::int64_t sum = 0;
    for (std::size_t o = 0; o < Octaves.size(); ++o)
        sum += Octaves[o].Amplitude * ValueNoise(m_seed, o, lat, lon, Octaves[o].CellLatitude);
    return sum;
}

std::int32_t Terrain::HeightAt(std::int64_t lat, std::int64_t lon) const
{
    if (m_allSea) return SeaHeight;
    std::int64_t d = RawAt(lat, lon) - m_seaLevel;
    if (d < 0 && !m_noSea) return SeaHeight;
    d = std::max<std::int64_t>(d, 0);
    // Broad lowlands near the coast rising to steeper hills, 600 m at the
    // highest sampled ground, with a metre of roughness on top.
    std::int64_t h = d * 2000 / m_span + d * d / m_span * 4000 / m_span;
    h += static_cast<std::int64_t>(Hash(m_seed, 99, lat, lon) % 11) - 5;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(h, 0, 99999));
}

std::string MeshFileBytes(const SheetOptions& options)
{
    const SheetCorners corners = *SheetOfCode(options.Code);
    const Terrain terrain(options.Seed, options.SeaPartsPerMillion);
    constexpr std::size_t RecordLength = 9 + 5 * Columns;
    constexpr std::size_t FlagsAt = 225;

    std::string records;
    std::string flags;
    int present = 0;
    const std::int64_t south = corners.LowerLeftLatitude * Micro;
    const std::int64_t west = corners.LowerLeftLongitude * Micro;
    for (int record = 1; record <= options.Rows; ++record) {
        // Record 1 is the northernmost row; grid rows count from the south.
        const std::int64_t row = options.Rows - record;
        const std::int64_t lat = south + row * SheetLatitude * Micro / options.Rows;
        const bool forcedSea = record <= options.SeaRowsNorth || record > options.Rows - options.SeaRowsSouth;
        std::string fields;
        bool allSea = true;
        for (int k = 0; k < Columns; ++k) {
            const std::int64_t lon = west + k * SheetLongitude * Micro / Columns;
            const std::int32_t height = forcedSea ? Terrain::SeaHeight : terrain.HeightAt(lat, lon);
            allSea = allSea && height == Terrain::SeaHeight;
            fields += Padded(height, 5, ' ');
        }
        const bool leftOut = options.OmitSeaRows && allSea;
        flags += leftOut ? '0' : '1';
        if (leftOut) continue;
        ++present;
        records += options.Code;
        records += Padded(record, 3, '0');
        records += fields;
        records += "\r\n";
    }

    std::string header(RecordLength, ' ');
    PutField(header, 0, options.Code);
    PutField(header, 6, "25000");  // the source maps' scale, 1:25,000
    // GDAL recognises a sheet only when each year starts with 19 or 20.
    PutField(header, 11, "1994");  // surveyed
    PutField(header, 15, "1996");  // revised
    PutField(header, 19, "1997");  // digitised
    PutField(header, 23, Padded(Columns, 3, ' '));
    PutField(header, 26, Padded(options.Rows, 3, ' '));
    PutField(header, 29, DmsField(corners.LowerLeftLatitude));
    PutField(header, 36, DmsField(corners.LowerLeftLongitude));
    PutField(header, 43, DmsField(corners.UpperRightLatitude));
    PutField(header, 50, DmsField(corners.UpperRightLongitude));
    PutField(header, 58, RegionField(options.NameCp932));
    PutField(header, 142, Padded(present, 3, ' '));
    flags.resize(std::min(flags.size(), RecordLength - FlagsAt));
    PutField(header, FlagsAt, flags);
    return header + "\r\n" + records;
}

}  // namespace korvale::memgen
