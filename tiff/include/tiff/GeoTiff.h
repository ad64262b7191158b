// GeoTIFF files read and written without GDAL, for the layouts the programs
// meet most (their own outputs, GDAL's defaults): so a relief map of a
// GeoTIFF, or of grids in their own geographic CRS, costs no load of GDAL and
// PROJ, which take longer to load than such a map takes to make. What these
// do not take (another compression, several bands, a rotated grid, a CRS
// they cannot size in metres, a COG's overviews) goes through the GIS module.
//
// Little-endian TIFF only (classic, and BigTIFF for reading); the CRS is never
// interpreted beyond what the cells' ground size needs: its GeoKeys are copied
// as they are into an output of the same CRS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/InputFile.h"
#include "base/OutputFile.h"
#include "dem/DemGrid.h"

namespace korvale::tiff {

/// A CRS as a GeoTIFF stores it: the key directory (GeoKeyDirectoryTag) and
/// the doubles and text its keys point into.
struct GeoKeys {
    std::vector<std::uint16_t> Directory;
    std::vector<double> Doubles;
    std::string Ascii;
};

/// The keys of a geographic CRS by its EPSG code (degrees, cells as areas),
/// as GDAL writes them for EPSG:4301, 4612, 6668.
GeoKeys GeographicKeys(int epsg);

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

/// What a map's file holds: Bands samples a cell (1, or 4 for RGBA with
/// unassociated alpha), bytes or floats.
struct TiffLayout {
    int Columns = 0;
    int Rows = 0;
    int Bands = 1;
    bool Float = false;
    std::optional<double> NoData;  // one band
    dem::GeoTransform Geo;
    GeoKeys Keys;
    /// DEFLATE's level, 1 to 9 (6: GDAL's default).
    int Level = 6;
};

/// A GeoTIFF of 256 x 256 tiles written as its tiles come, DEFLATE after the horizontal predictor for bytes and the
/// floating-point one for floats, as GDAL's GTiff driver lays out the same
/// creation options. The file has no name until Finish (base::AtomicFile).
class TiledTiffWriter {
public:
    static constexpr int TileSide = 256;

    /// Throws base::Error naming target.
    TiledTiffWriter(const std::filesystem::path& target, TiffLayout layout);

    /// The tiles across and down.
    int TilesAcross() const noexcept;
    int TilesDown() const noexcept;

    /// A tile's bytes as the file holds them, from its cells (rows of stride
    /// bytes, columns x rows of the tile's cells, the rest of the tile padded
    /// with zeros). Any thread, several at once. Throws std::bad_alloc or
    /// std::runtime_error when the compressor fails.
    std::string EncodeTile(const std::uint8_t* cells, int columns, int rows, std::ptrdiff_t stride) const;

    /// The next tile, row of tiles by row, west to east. Throws base::Error.
    void AddTile(std::string_view encoded);

    /// Writes the directory and puts the file in place. Every tile must have
    /// come. Throws base::Error naming target.
    void Finish();

private:
    std::filesystem::path m_target;
    TiffLayout m_layout;
    base::AtomicFile m_file;
    std::uint64_t m_written = 0;
    std::vector<std::uint64_t> m_offsets, m_counts;
};

}  // namespace korvale::tiff
