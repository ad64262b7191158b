#include "raster/CogLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "dem/DemGrid.h"
#include "raster/Pyramid.h"

namespace korvale::raster {

namespace {

// Rows a level keeps above its strip for the level below: a span covers at
// most ceil(ratio) + 1 rows and the ratio stays below 3.
constexpr int CarryRows = 4;

inline bool HasValue(float v) noexcept { return v == v && v != dem::NoData; }

}  // namespace

std::vector<LevelSize> CogLevels(int columns, int rows, int tileSide)
{
    std::vector<LevelSize> levels{{columns, rows}};
    while (levels.back().Columns > tileSide || levels.back().Rows > tileSide) {
        const LevelSize& above = levels.back();
        levels.push_back({std::max(1, above.Columns / 2), std::max(1, above.Rows / 2)});
    }
    return levels;
}

AverageAxis::AverageAxis(int from, int to)
{
    if (from < 1 || to < 1 || to > from) throw std::invalid_argument("AverageAxis: sizes out of order");
    // GDAL's arithmetic: the ratio and the ends of each span in double, an
    // epsilon against rounding at whole cells.
    const double ratio = static_cast<double>(from) / to;
    m_halves = from == 2 * to;
    m_spans.resize(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const double start = i * ratio;
        const double end = (i + 1) * ratio;
        int first = static_cast<int>(start + 1e-8);
        int last = static_cast<int>(std::ceil(end - 1e-8));
        first = std::max(first, 0);
        if (last == first) ++last;
        last = std::min(last, from);
        Span& s = m_spans[static_cast<std::size_t>(i)];
        s.First = first;
        s.End = last;
        s.FirstWeight = last == first + 1 ? 1.0 : 1.0 - (start - first);
        s.LastWeight = 1.0 - (last - end);
    }
}

void AverageRow(const AverageAxis& x, const AverageAxis::Span& ySpan, const float* const* sourceRows,
                int firstColumn, int endColumn, float* target) noexcept
{
    const int rows = ySpan.End - ySpan.First;
    for (int column = firstColumn; column < endColumn; ++column) {
        const AverageAxis::Span& span = x[column];
        double total = 0.0, totalWeight = 0.0;
        int count = 0;
        for (int k = 0; k < rows; ++k) {
            const float* row = sourceRows[k];
            double line = 0.0, lineWeight = 0.0;
            if (const float v = row[span.First]; HasValue(v)) {
                ++count;
                lineWeight = span.FirstWeight;
                line = v * span.FirstWeight;
            }
            if (span.First + 1 < span.End) {
                for (int c = span.First + 1; c + 1 < span.End; ++c) {
                    if (const float v = row[c]; HasValue(v)) {
                        ++count;
                        lineWeight += 1;
                        line += v;
                    }
                }
                if (const float v = row[span.End - 1]; HasValue(v)) {
                    ++count;
                    lineWeight += span.LastWeight;
                    line += v * span.LastWeight;
                }
            }
            const double weight = k == 0 ? ySpan.FirstWeight : k + 1 == rows ? ySpan.LastWeight : 1.0;
            total += line * weight;
            totalWeight += lineWeight * weight;
        }
        target[column] = count ? static_cast<float>(total / totalWeight) : dem::NoData;
    }
}

StripPyramid::StripPyramid(int columns, int rows, int tileSide, Sink sink, Executor run)
    : m_tileSide(tileSide), m_sizes(CogLevels(columns, rows, tileSide)), m_sink(std::move(sink)),
      m_run(run ? std::move(run) : SerialExecutor())
{
    if (columns < 1 || rows < 1 || tileSide < 16) throw std::invalid_argument("StripPyramid: no cells or tiny tiles");
    for (std::size_t i = 0; i < m_sizes.size(); ++i) {
        Level level;
        level.Columns = m_sizes[i].Columns;
        level.Rows = m_sizes[i].Rows;
        level.Window.resize(static_cast<std::size_t>(level.Columns) *
                            static_cast<std::size_t>(std::min(level.Rows, tileSide + CarryRows)));
        if (i + 1 < m_sizes.size()) {
            level.X = AverageAxis(level.Columns, m_sizes[i + 1].Columns);
            level.Y = AverageAxis(level.Rows, m_sizes[i + 1].Rows);
        }
        m_levels.push_back(std::move(level));
    }
}

float* StripPyramid::RowOf(Level& level, int row) noexcept
{
    return level.Window.data() + static_cast<std::size_t>(row - level.WindowFirst) * static_cast<std::size_t>(level.Columns);
}

int StripPyramid::NextStripRows() const noexcept
{
    const Level& top = m_levels.front();
    return std::min(m_tileSide, top.Rows - top.StripFirst);
}

float* StripPyramid::NextStrip()
{
    Level& top = m_levels.front();
    const int rows = NextStripRows();
    float* strip = RowOf(top, top.StripFirst);
    std::fill(strip, strip + static_cast<std::size_t>(rows) * static_cast<std::size_t>(top.Columns), dem::NoData);
    return strip;
}

void StripPyramid::Push()
{
    Level& top = m_levels.front();
    const int rows = NextStripRows();
    if (rows <= 0) return;
    top.WindowRows = top.StripFirst + rows - top.WindowFirst;
    Settle(0);
}

// Averages rows [first, end) of the level below `level` from its window, in
// bands of rows and columns on the executor.
void StripPyramid::AverageInto(std::size_t level, int first, int end)
{
    Level& above = m_levels[level];
    Level& below = m_levels[level + 1];
    below.WindowRows = end - below.WindowFirst;
    constexpr int BandColumns = 1024;
    const int bands = (below.Columns + BandColumns - 1) / BandColumns;
    const int rows = end - first;
    m_run(static_cast<std::size_t>(bands) * static_cast<std::size_t>(rows), [&](std::size_t job) {
        const int row = first + static_cast<int>(job / static_cast<std::size_t>(bands));
        const int band = static_cast<int>(job % static_cast<std::size_t>(bands));
        const int from = band * BandColumns, to = std::min(below.Columns, from + BandColumns);
        const AverageAxis::Span& ySpan = above.Y[row];
        float* target = RowOf(below, row);
        if (above.X.Halves() && above.Y.Halves()) {
            HalveByMean(RowOf(above, ySpan.First) + 2 * from, 2 * (to - from), 2, above.Columns, target + from, 0);
            return;
        }
        const float* sources[CarryRows];
        for (int k = 0; k < ySpan.End - ySpan.First; ++k) sources[k] = RowOf(above, ySpan.First + k);
        AverageRow(above.X, ySpan, sources, from, to, target);
    });
}

// After rows came into `level`: its complete strip to the sink, the rows of
// the level below that are now known averaged (and settled in turn), and
// the rows no longer needed let go.
void StripPyramid::Settle(std::size_t index)
{
    Level& level = m_levels[index];
    const int windowEnd = level.WindowFirst + level.WindowRows;
    if (windowEnd - level.StripFirst >= m_tileSide || windowEnd == level.Rows) {
        const int rows = windowEnd - level.StripFirst;
        if (rows > 0) m_sink(static_cast<int>(index), level.StripFirst, rows, RowOf(level, level.StripFirst));
        level.StripFirst = windowEnd;
    }
    if (index + 1 < m_levels.size()) {
        Level& below = m_levels[index + 1];
        while (level.Next < below.Rows && level.Y[level.Next].End <= windowEnd) {
            // As many rows as are known and fit the strip the level below gathers.
            int end = level.Next;
            const int room = below.StripFirst + m_tileSide;
            while (end < below.Rows && end < room && level.Y[end].End <= windowEnd) ++end;
            AverageInto(index, level.Next, end);
            level.Next = end;
            Settle(index + 1);
        }
    }
    // Keep the rows the level below still needs, and the strip not yet handed on.
    int keep = level.StripFirst;
    if (index + 1 < m_levels.size() && level.Next < m_levels[index + 1].Rows)
        keep = std::min(keep, level.Y[level.Next].First);
    keep = std::min(keep, windowEnd);
    if (keep > level.WindowFirst) {
        const int kept = windowEnd - keep;
        if (kept > 0)
            std::memmove(level.Window.data(), RowOf(level, keep),
                         static_cast<std::size_t>(kept) * static_cast<std::size_t>(level.Columns) * sizeof(float));
        level.WindowFirst = keep;
        level.WindowRows = kept;
    }
}

}  // namespace korvale::raster
