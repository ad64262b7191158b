// GeoTIFF DEMs read without GDAL, for the layouts the programs meet most
// (their own outputs, GDAL's defaults): so a relief map of a GeoTIFF costs
// no load of GDAL and PROJ, which take longer to load than such a map takes
// to make. What this does not take (another compression, several bands, a
// rotated grid, a CRS it cannot size in metres) goes through the GIS module.
//
// Little-endian TIFF, classic and BigTIFF; the CRS is never interpreted
// beyond what the cells' ground size needs: its GeoKeys are copied as they
// are into an output of the same CRS (TiffWriter.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/InputFile.h"
#include "dem/DemGrid.h"
#include "tiff/GeoKeys.h"

namespace korvale::tiff {

/// What a CRS's unit is on the ground, from its keys: for a geographic CRS,
/// the semi-major axis (metres) that tells Bessel's ellipsoid (Tokyo) from
/// GRS80's kin; for a projected one, metres per unit.
struct KeysGround {
    bool Geographic = false;
    double MetresPerUnit = 1.0;
    double SemiMajorAxis = 6378137.0;
};

/// A single-band GeoTIFF DEM read window by window: tiled or in strips,
/// uncompressed or DEFLATE, with no predictor, the horizontal or the
/// floating-point one, samples of 8, 16 or 32-bit integers or of 32 or
/// 64-bit floats, north up, its CRS geographic in degrees or projected in
/// metres. Any thread, several at once.
class GeoTiffReader {
public:
    /// The file at path when it is such a GeoTIFF, null when it is a TIFF of
    /// another layout or none. Throws base::Error when it cannot be opened or
    /// read.
    static std::unique_ptr<GeoTiffReader> Open(const std::filesystem::path& path);

    int Columns() const noexcept { return m_columns; }
    int Rows() const noexcept { return m_rows; }
    /// The corner of its first cell and its steps, in its CRS's units.
    const dem::GeoTransform& Geo() const noexcept { return m_geo; }
    const GeoKeys& Keys() const noexcept { return m_keys; }
    const KeysGround& Ground() const noexcept { return m_ground; }

    /// Fills a window of its lattice (rows of stride floats; cells beyond the
    /// raster left as they are), dem::NoData where a cell has no value (its
    /// nodata, NaN, infinity); true when any cell has a value. Throws
    /// base::Error naming the file when its bytes cannot be read or decoded.
    bool Read(int column, int row, int columns, int rows, float* heights, std::ptrdiff_t stride) const;

private:
    GeoTiffReader() = default;
    // One tile or strip decoded into floats, blockRows x m_blockColumns.
    void DecodeBlock(std::size_t index, int blockRows, std::vector<float>& cells, std::string& bytes) const;

    std::unique_ptr<base::InputFile> m_file;
    std::string m_name;
    int m_columns = 0, m_rows = 0;
    int m_blockColumns = 0, m_blockRows = 0;  // a strip: the width, RowsPerStrip
    int m_blocksAcross = 1;
    int m_bits = 32, m_format = 3;            // SampleFormat: 1 unsigned, 2 signed, 3 float
    int m_compression = 1, m_predictor = 1;
    std::vector<std::uint64_t> m_offsets, m_counts;
    std::optional<double> m_noData;
    dem::GeoTransform m_geo;
    GeoKeys m_keys;
    KeysGround m_ground;
};

}  // namespace korvale::tiff
