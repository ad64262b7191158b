// A synthetic 1:25,000 sheet for memgen: its corners from the second-level
// mesh code, a seeded landscape over latitude and longitude, and the mesh file
// bytes. Everything is integer arithmetic, so a sheet is the same bytes on
// every machine and neighbouring sheets continue one landscape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvale::memgen {

/// Corners of a sheet in whole arc-seconds, south-west and north-east.
struct SheetCorners {
    std::int64_t LowerLeftLatitude = 0, LowerLeftLongitude = 0;
    std::int64_t UpperRightLatitude = 0, UpperRightLongitude = 0;
};

/// The sheet of a 6-digit second-level mesh code "pquvrw": latitude pq / 1.5
/// degrees + r x 5', longitude uv + 100 degrees + w x 7'30"; a sheet is 5' by
/// 7'30". No value when the code is not six digits or r or w is above 7.
std::optional<SheetCorners> SheetOfCode(std::string_view code);

/// Seconds of arc as the header's DDDMMSS field ("0353500" for 35 deg 35').
std::string DmsField(std::int64_t arcSeconds);

/// The landscape of one seed: a height in tenths of a metre at any point,
/// SeaHeight where the ground lies below the sea level.
class Terrain {
public:
    /// seaPartsPerMillion: the share of the landscape under the sea, 0 to 1,000,000.
    Terrain(std::uint64_t seed, std::int64_t seaPartsPerMillion);

    /// Height at a latitude and longitude in micro-arc-seconds.
    std::int32_t HeightAt(std::int64_t latitudeMicro, std::int64_t longitudeMicro) const;

    static constexpr std::int32_t SeaHeight = -9999;

private:
    std::int64_t RawAt(std::int64_t latitudeMicro, std::int64_t longitudeMicro) const;
    std::uint64_t m_seed;
    bool m_allSea = false;
    bool m_noSea = false;
    std::int64_t m_seaLevel = 0;
    std::int64_t m_span = 1;  // raw value of the highest ground sampled, above the sea level
};

struct SheetOptions {
    std::string Code;        // 6-digit mesh code
    int Rows = 200;          // rows of the sheet, 1 to 999
    std::uint64_t Seed = 1;
    std::string NameCp932;   // region name, CP932 bytes
    std::int64_t SeaPartsPerMillion = 100000;
    int SeaRowsNorth = 0;    // the northernmost rows made all sea, 0 to Rows
    int SeaRowsSouth = 0;    // the southernmost rows made all sea, 0 to Rows
    bool OmitSeaRows = false;  // leave out the records of all-sea rows, as real coastal sheets do
};

/// The whole mesh file: the header record, then one data record per row that
/// is not left out, record 1 the northernmost row; CR LF after every record.
/// The header holds what real sheets hold: the scale denominator, the three
/// years (GDAL recognises a sheet only by them), the point counts east-west
/// (200) and north-south (Rows), the corners, the region name, RowCount (the
/// records present) and a flag per row ('1' present, '0' left out) for the
/// rows that fit in the record. The code must be valid; with OmitSeaRows at
/// least one row must hold land.
std::string MeshFileBytes(const SheetOptions& options);

}  // namespace korvale::memgen
