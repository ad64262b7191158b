// A product-neutral elevation grid: a lattice of cells in geographic
// coordinates with one Float32 height in metres per cell, the class of each
// cell where the format has one, and what the grid came from (product, datum,
// sheet code). Both .mem sheets and GSI's XML DEMs become one of these for the
// GIS outputs; the viewer's listing keeps the record layout of its own format.
//
// Cells are areas with the value at the center. Row 0 is the northernmost row
// and column 0 the westernmost, as GDAL lays a north-up raster out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvale::dem {

/// The height of a cell that holds no value.
inline constexpr float NoData = -9999.0f;

/// Lattice positions are counted in ticks of 1/36000 arc-second: every
/// mesh-code corner and every cell size of the products (2.25" x 1.5" for
/// .mem sheets, 0.2" for 5 m, 0.4" for 10 m, round fractions for 1 m) is a
/// whole number of ticks, so offsets between sheets are exact integers.
inline constexpr std::int64_t TicksPerArcSecond = 36000;
inline constexpr std::int64_t TicksPerDegree = 3600 * TicksPerArcSecond;

enum class DemProduct : std::uint8_t {
    Mem50,   // GSI 50 m mesh sheet (.mem), Tokyo datum
    Dem5A,   // 5 m, laser survey
    Dem5B,   // 5 m, photogrammetry
    Dem5C,   // 5 m, photogrammetry (filled)
    Dem10A,  // 10 m, volcanic areas
    Dem10B,  // 10 m, from 1:25,000 contours
    Dem1A,   // 1 m
};

/// The horizontal datum of the coordinates. JGD2024's horizontal coordinates
/// are JGD2011's; it is kept apart only to be named.
enum class DemDatum : std::uint8_t { Tokyo, Jgd2000, Jgd2011, Jgd2024 };

/// The geographic CRS of a datum as an EPSG code: 4301 (Tokyo), 4612
/// (JGD2000), 6668 (JGD2011 and JGD2024).
int EpsgOfDatum(DemDatum datum) noexcept;

/// What a cell of an XML DEM is, from its tuple's class text.
enum class CellClass : std::uint8_t {
    None = 0,           // the format has no classes, or the cell was not listed
    Ground,             // 地表面
    Surface,            // 表層面
    Sea,                // 海水面
    InlandWater,        // 内水面
    NoValue,            // データなし / データ無し
    Other,              // その他
    SeaBottom,          // 海水底面
    InlandWaterBottom,  // 内水底面
};

/// GDAL's geotransform of a north-up grid, degrees: the outer north-west
/// corner and the cell size. RowStep is positive and rows run south, so
/// GDAL's sixth coefficient is -RowStep.
struct GeoTransform {
    double West = 0.0;
    double ColumnStep = 0.0;
    double North = 0.0;
    double RowStep = 0.0;
};

/// The same lattice in ticks, where it is one (Exact): the outer north-west
/// corner and the cell size. Grids with equal steps whose corners differ by
/// whole steps lie on one lattice and can be mosaicked without resampling.
struct LatticeTicks {
    bool Exact = false;
    std::int64_t West = 0;
    std::int64_t North = 0;
    std::int64_t ColumnStep = 0;
    std::int64_t RowStep = 0;
};

struct DemGrid {
    DemProduct Product = DemProduct::Mem50;
    DemDatum Datum = DemDatum::Tokyo;
    /// The mesh code of the sheet or tile as its file gives it ("533945", "52387400").
    std::string Code;
    /// The date of the data where the file has one, "yyyy-mm-dd"; empty otherwise.
    std::string Date;
    int Columns = 0;
    int Rows = 0;
    /// The lattice as written to a GeoTIFF. For .mem sheets these are GDAL's
    /// own doubles for the sheet, so a sheet lands exactly where GDAL puts it.
    GeoTransform Geo;
    LatticeTicks Ticks;
    /// Rows x Columns heights in metres, row 0 the northernmost, each row west
    /// to east; NoData where a cell has no value.
    std::vector<float> Heights;
    /// The class of each cell in the same layout, or empty where the format
    /// has none.
    std::vector<CellClass> Classes;

    std::size_t CellCount() const noexcept
    {
        return static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Columns);
    }
    std::size_t IndexOf(int row, int column) const noexcept
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(Columns) +
               static_cast<std::size_t>(column);
    }
};

}  // namespace korvale::dem
