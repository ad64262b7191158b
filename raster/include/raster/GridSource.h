// Windows of a lattice filled from grids held in memory: DemGrids that share
// one lattice (a mosaic laid out by dem/Mosaic.h), each placed at its offset.
// A window is any rectangle of the lattice, halo and all; cells that no grid
// holds stay as the caller left them (NoData).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "dem/DemGrid.h"
#include "dem/Mosaic.h"
#include "raster/Window.h"

namespace korvale::raster {

/// Fills a window (rows of `stride` floats, Rows x Columns of them) with the
/// cells a source holds; true when it wrote any. The caller fills the
/// window with NoData first.
using WindowSource = std::function<bool(const BlockRect& window, float* heights, std::ptrdiff_t stride)>;

/// A grid and where its north-west cell lies in the lattice.
struct PlacedGrid {
    const dem::DemGrid* Grid = nullptr;
    std::int64_t Row = 0;
    std::int64_t Column = 0;
};

/// Grids on one lattice, found for a window through a coarse index of the
/// lattice, so a window costs the grids it meets, not all of them. Where
/// grids overlap, the later one's cells with a value win. The grids are not
/// copied: they must outlive the mosaic.
class GridMosaic {
public:
    /// geo: the lattice's geotransform (degrees), columns x rows its size.
    GridMosaic(const dem::GeoTransform& geo, int columns, int rows, std::vector<PlacedGrid> grids);

    /// The grids of a mosaic layout, in the layout's order (grids[i] at
    /// layout.Offsets[i]); the layout must be Ok().
    static GridMosaic OfLayout(const dem::MosaicLayout& layout, std::span<const dem::DemGrid> grids);

    const dem::GeoTransform& Geo() const noexcept { return m_geo; }
    int Columns() const noexcept { return m_columns; }
    int Rows() const noexcept { return m_rows; }

    /// Fills the window with the grids' cells; true when any grid met it.
    bool Fill(const BlockRect& window, float* heights, std::ptrdiff_t stride) const;

    /// Fill as a WindowSource (the mosaic must outlive it).
    WindowSource Source() const;

private:
    static constexpr int BucketCells = 512;  // lattice cells per index bucket side
    dem::GeoTransform m_geo;
    int m_columns, m_rows;
    std::vector<PlacedGrid> m_grids;
    int m_bucketColumns = 0, m_bucketRows = 0;
    std::vector<std::vector<std::uint32_t>> m_buckets;  // grid indices, ascending
};

}  // namespace korvale::raster
