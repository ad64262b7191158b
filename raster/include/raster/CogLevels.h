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

#include <functional>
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

/// Writes target cells [firstColumn, endColumn) of one target row whose
/// span of source rows is ySpan: sourceRows[k] is source row ySpan.First + k
/// (whole rows). A source cell without a value is NoData or NaN; a target
/// cell none of whose cells has one is NoData.
void AverageRow(const AverageAxis& x, const AverageAxis::Span& ySpan, const float* const* sourceRows,
                int firstColumn, int endColumn, float* target) noexcept;

/// The levels of a lattice streamed in strips north first, each level handed
/// on a strip at a time: tileSide rows (a level's last strip shorter), so
/// every tile of a strip is complete when the sink receives it. It holds per
/// level one strip and the few rows above it that the next level still
/// needs: (tileSide + 4) x that level's columns floats, about twice the
/// full-resolution strip over all levels, whatever the number of rows.
class StripPyramid {
public:
    /// cells: rows x the level's columns floats, valid during the call.
    using Sink = std::function<void(int level, int firstRow, int rows, const float* cells)>;

    /// run spreads the averaging of each batch of rows over threads (empty:
    /// on the calling thread).
    StripPyramid(int columns, int rows, int tileSide, Sink sink, Executor run = {});

    const std::vector<LevelSize>& Levels() const noexcept { return m_sizes; }
    /// The rows of full resolution the next strip has (0 once all are in).
    int NextStripRows() const noexcept;
    /// The next strip of full resolution, NextStripRows() x columns cells set
    /// to NoData, for the caller to fill and then Push.
    float* NextStrip();
    /// Takes the strip NextStrip gave: hands it to the sink, and every strip
    /// of the levels below that it completes.
    void Push();

private:
    struct Level {
        int Columns = 0;
        int Rows = 0;
        std::vector<float> Window;  // rows [WindowFirst, WindowFirst + WindowRows)
        int WindowFirst = 0;
        int WindowRows = 0;
        int StripFirst = 0;  // the first row not yet handed to the sink
        int Next = 0;        // the next row of the level below to average
        AverageAxis X, Y;    // onto the level below
    };

    void Settle(std::size_t level);
    void AverageInto(std::size_t level, int first, int end);
    float* RowOf(Level& level, int row) noexcept;

    int m_tileSide;
    std::vector<LevelSize> m_sizes;
    std::vector<Level> m_levels;
    Sink m_sink;
    Executor m_run;
};

}  // namespace korvale::raster
