// The overview levels of a Cloud-Optimized GeoTIFF as GDAL's COG driver makes
// them with AVERAGE, built from the full-resolution rows as they pass. Each
// level has half the columns and rows of the one above it, rounded down (at
// least 1), and levels are added while the one above has a side longer than
// a tile. A cell is the mean of the cells above it that have a value, each
// weighted by the part of it that lies inside the cell: where a side halves
// exactly every weight is 1 and the rule is HalveByMean (Pyramid.h); where a
// side of odd length is halved the ratio is a little above 2 and the cells at
// either end of a span count in part. The sums are taken in double in GDAL's
// order (row by row, each row's cells first), so the levels are GDAL's to the
// bit.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "raster/Pipeline.h"

namespace korvale::raster {

struct LevelSize {
    int Columns = 0;
    int Rows = 0;
};

/// The levels of a COG of columns x rows cells with tiles of tileSide:
/// full resolution first.
std::vector<LevelSize> CogLevels(int columns, int rows, int tileSide);

/// One axis of GDAL's AVERAGE from `from` cells onto `to` (at most from):
/// for each target cell the span of source cells it covers and the weights
/// of the first and last of them.
class AverageAxis {
public:
    struct Span {
        int First = 0;  // the first source cell
        int End = 0;    // one past the last
        double FirstWeight = 1.0;
        double LastWeight = 1.0;
    };

    AverageAxis() = default;
    AverageAxis(int from, int to);

    int Size() const noexcept { return static_cast<int>(m_spans.size()); }
    const Span& operator[](int i) const noexcept { return m_spans[static_cast<std::size_t>(i)]; }
    /// Every target cell covers exactly two source cells, whole.
    bool Halves() const noexcept { return m_halves; }

private:
    std::vector<Span> m_spans;
    bool m_halves = false;
};

/// Writes target cells [firstColumn, endColumn) of one target row, cell c
/// at target[c - firstColumn], whose span of source rows is ySpan:
/// sourceRows[k] is source row ySpan.First + k, its cell c at
/// sourceRows[k][c - sourceOffset]. A source cell without a value is NoData
/// or NaN; a target cell none of whose cells has one is NoData.
void AverageRow(const AverageAxis& x, const AverageAxis::Span& ySpan, const float* const* sourceRows,
                int sourceOffset, int firstColumn, int endColumn, float* target) noexcept;

/// A lattice streamed in strips north first, each level (the lattice itself
/// and, for a COG, its overviews) handed on a strip at a time: tileRows rows
/// (a level's last strip shorter), so every tile of a strip is complete when
/// the sink receives it. A strip is held as its tiles, one block of cells
/// per column of tiles, and a block is there only where some cell of the
/// strip (or of the rows kept above it) has a value: a lattice that is
/// mostly sea costs memory and work only for its land. Per level it holds at
/// most one strip of blocks and the few rows above it the next level still
/// needs: (tileRows + 4) x tileColumns floats a block, the full width's
/// blocks at most, about twice the full resolution's over all levels.
class StripPyramid {
public:
    /// blocks[t]: the cells of the strip's tile column t, rows of
    /// tileColumns floats (the level's last column of tiles narrower, the
    /// rest of the row NoData), or null where none has a value. Valid during
    /// the call.
    using Sink = std::function<void(int level, int firstRow, int rows, std::span<const float* const> blocks)>;

    /// overviews: a COG's levels below the lattice (tiles then square);
    /// otherwise the lattice alone. run spreads the averaging over threads
    /// (empty: on the calling thread).
    StripPyramid(int columns, int rows, int tileColumns, int tileRows, bool overviews, Sink sink, Executor run = {});
    ~StripPyramid();
    StripPyramid(const StripPyramid&) = delete;
    StripPyramid& operator=(const StripPyramid&) = delete;

    const std::vector<LevelSize>& Levels() const noexcept { return m_sizes; }
    /// The rows of full resolution the next strip has (0 once all are in).
    int NextStripRows() const noexcept;
    /// The tile columns across the full resolution.
    int TilesAcross() const noexcept;
    /// The block of tile column t of the next strip of full resolution, its
    /// NextStripRows() rows of tileColumns floats set to NoData where new,
    /// for the caller to fill (cells t x tileColumns on); then Push.
    float* NextStripBlock(int t);
    /// Takes the strip the blocks were filled for: hands it to the sink, and
    /// every strip of the levels below that it completes.
    void Push();

private:
    struct Level;

    void Settle(std::size_t level);
    void AverageInto(std::size_t level, int first, int end);

    int m_tileColumns, m_tileRows;
    std::vector<LevelSize> m_sizes;
    std::vector<std::unique_ptr<Level>> m_levels;
    Sink m_sink;
    Executor m_run;
};

}  // namespace korvale::raster
