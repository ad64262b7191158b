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
                int sourceOffset, int firstColumn, int endColumn, float* target) noexcept
{
    const int rows = ySpan.End - ySpan.First;
    for (int column = firstColumn; column < endColumn; ++column) {
        const AverageAxis::Span& span = x[column];
        const int first = span.First - sourceOffset, end = span.End - sourceOffset;
        double total = 0.0, totalWeight = 0.0;
        int count = 0;
        for (int k = 0; k < rows; ++k) {
            const float* row = sourceRows[k];
            double line = 0.0, lineWeight = 0.0;
            if (const float v = row[first]; HasValue(v)) {
                ++count;
                lineWeight = span.FirstWeight;
                line = v * span.FirstWeight;
            }
            if (first + 1 < end) {
                for (int c = first + 1; c + 1 < end; ++c) {
                    if (const float v = row[c]; HasValue(v)) {
                        ++count;
                        lineWeight += 1;
                        line += v;
                    }
                }
                if (const float v = row[end - 1]; HasValue(v)) {
                    ++count;
                    lineWeight += span.LastWeight;
                    line += v * span.LastWeight;
                }
            }
            const double weight = k == 0 ? ySpan.FirstWeight : k + 1 == rows ? ySpan.LastWeight : 1.0;
            total += line * weight;
            totalWeight += lineWeight * weight;
        }
        target[column - firstColumn] = count ? static_cast<float>(total / totalWeight) : dem::NoData;
    }
}

// One level: its strip and the rows above it the level below still needs, as
// a block of rows [WindowFirst, WindowFirst + WindowRows) per column of
// tiles, null where none of those cells has a value. Rows of a block outside
// them are NoData.
struct StripPyramid::Level {
    int Columns = 0;
    int Rows = 0;
    int Tiles = 0;      // columns of tiles
    int BlockRows = 0;  // the rows a block has room for
    int TileColumns = 0;
    std::vector<std::unique_ptr<float[]>> Blocks;
    std::vector<std::unique_ptr<float[]>> Spare;  // blocks let go, all NoData, for reuse
    int WindowFirst = 0;
    int WindowRows = 0;
    int StripFirst = 0;  // the first row not yet handed to the sink
    int Next = 0;        // the next row of the level below to average
    AverageAxis X, Y;    // onto the level below

    std::size_t BlockCells() const noexcept
    {
        return static_cast<std::size_t>(BlockRows) * static_cast<std::size_t>(TileColumns);
    }
    float* Row(int t, int row) const noexcept
    {
        float* block = Blocks[static_cast<std::size_t>(t)].get();
        return block ? block + static_cast<std::size_t>(row - WindowFirst) * static_cast<std::size_t>(TileColumns)
                     : nullptr;
    }
    float* Make(int t)
    {
        auto& block = Blocks[static_cast<std::size_t>(t)];
        if (!block) {
            if (!Spare.empty()) {
                block = std::move(Spare.back());
                Spare.pop_back();
            } else {
                block = std::make_unique<float[]>(BlockCells());
                std::fill(block.get(), block.get() + BlockCells(), dem::NoData);
            }
        }
        return block.get();
    }
};

StripPyramid::StripPyramid(int columns, int rows, int tileColumns, int tileRows, bool overviews, Sink sink,
                           Executor run)
    : m_tileColumns(tileColumns), m_tileRows(tileRows), m_sink(std::move(sink)),
      m_run(run ? std::move(run) : SerialExecutor())
{
    if (columns < 1 || rows < 1 || tileColumns < 16 || tileRows < 16 || tileColumns % 2 != 0)
        throw std::invalid_argument("StripPyramid: no cells, or tiles too small or of odd width");
    if (overviews && tileColumns != tileRows) throw std::invalid_argument("StripPyramid: a COG's tiles are square");
    m_sizes = overviews ? CogLevels(columns, rows, tileColumns) : std::vector<LevelSize>{{columns, rows}};
    for (std::size_t i = 0; i < m_sizes.size(); ++i) {
        auto level = std::make_unique<Level>();
        level->Columns = m_sizes[i].Columns;
        level->Rows = m_sizes[i].Rows;
        level->TileColumns = tileColumns;
        level->Tiles = (level->Columns + tileColumns - 1) / tileColumns;
        level->BlockRows = tileRows + CarryRows;
        level->Blocks.resize(static_cast<std::size_t>(level->Tiles));
        if (i + 1 < m_sizes.size()) {
            level->X = AverageAxis(level->Columns, m_sizes[i + 1].Columns);
            level->Y = AverageAxis(level->Rows, m_sizes[i + 1].Rows);
        }
        m_levels.push_back(std::move(level));
    }
}

StripPyramid::~StripPyramid() = default;

int StripPyramid::NextStripRows() const noexcept
{
    const Level& top = *m_levels.front();
    return std::min(m_tileRows, top.Rows - top.StripFirst);
}

int StripPyramid::TilesAcross() const noexcept { return m_levels.front()->Tiles; }

float* StripPyramid::NextStripBlock(int t)
{
    Level& top = *m_levels.front();
    top.Make(t);
    return top.Row(t, top.StripFirst);
}

void StripPyramid::Push()
{
    Level& top = *m_levels.front();
    const int rows = NextStripRows();
    if (rows <= 0) return;
    top.WindowRows = top.StripFirst + rows - top.WindowFirst;
    Settle(0);
}

// Averages rows [first, end) of the level below `level` from its blocks, in
// jobs of a column of tiles and a band of rows on the executor.
void StripPyramid::AverageInto(std::size_t level, int first, int end)
{
    Level& above = *m_levels[level];
    Level& below = *m_levels[level + 1];
    below.WindowRows = end - below.WindowFirst;
    const int tc = m_tileColumns;
    // The source cells and tile columns each target tile column reads; its
    // block made (before the jobs, which must not make blocks) where any of
    // them has a block.
    std::vector<int> active;
    for (int t = 0; t < below.Tiles; ++t) {
        const int from = t * tc, to = std::min(below.Columns, from + tc);
        const int firstTile = above.X[from].First / tc, lastTile = (above.X[to - 1].End - 1) / tc;
        bool any = false;
        for (int s = firstTile; s <= lastTile && !any; ++s) any = above.Blocks[static_cast<std::size_t>(s)] != nullptr;
        if (!any) continue;
        below.Make(t);
        active.push_back(t);
    }
    constexpr int BandRows = 64;
    const int bands = (end - first + BandRows - 1) / BandRows;
    const bool halves = above.X.Halves() && above.Y.Halves();
    m_run(active.size() * static_cast<std::size_t>(bands), [&](std::size_t job) {
        const int t = active[job / static_cast<std::size_t>(bands)];
        const int r0 = first + static_cast<int>(job % static_cast<std::size_t>(bands)) * BandRows;
        const int r1 = std::min(end, r0 + BandRows);
        const int from = t * tc, to = std::min(below.Columns, from + tc);
        if (halves) {
            // Source tile columns 2t and 2t + 1 make the two halves of t.
            for (int row = r0; row < r1; ++row) {
                for (int half = 0; half < 2; ++half) {
                    const int s = 2 * t + half;
                    if (s >= above.Tiles || !above.Blocks[static_cast<std::size_t>(s)]) continue;
                    const int width = std::min(tc, above.Columns - s * tc);
                    HalveByMean(above.Row(s, 2 * row), width, 2, tc, below.Row(t, row) + half * (tc / 2), 0);
                }
            }
            return;
        }
        // The source rows' cells this tile column reads, put together.
        const int sourceFirst = above.X[from].First, sourceEnd = above.X[to - 1].End;
        const auto width = static_cast<std::size_t>(sourceEnd - sourceFirst);
        std::vector<float> gathered(width * CarryRows);
        for (int row = r0; row < r1; ++row) {
            const AverageAxis::Span& ySpan = above.Y[row];
            const float* sources[CarryRows];
            for (int k = 0; k < ySpan.End - ySpan.First; ++k) {
                float* line = gathered.data() + static_cast<std::size_t>(k) * width;
                for (int c = sourceFirst; c < sourceEnd;) {
                    const int s = c / tc, stop = std::min(sourceEnd, (s + 1) * tc);
                    const float* cells = above.Row(s, ySpan.First + k);
                    if (cells)
                        std::copy(cells + (c - s * tc), cells + (stop - s * tc), line + (c - sourceFirst));
                    else
                        std::fill(line + (c - sourceFirst), line + (stop - sourceFirst), dem::NoData);
                    c = stop;
                }
                sources[k] = line;
            }
            AverageRow(above.X, ySpan, sources, sourceFirst, from, to, below.Row(t, row));
        }
    });
}

// After rows came into `level`: its complete strip to the sink, the rows of
// the level below that are now known averaged (and settled in turn), and
// the rows no longer needed let go, with the blocks left without a value.
void StripPyramid::Settle(std::size_t index)
{
    Level& level = *m_levels[index];
    const int windowEnd = level.WindowFirst + level.WindowRows;
    if (windowEnd - level.StripFirst >= m_tileRows || windowEnd == level.Rows) {
        const int rows = windowEnd - level.StripFirst;
        if (rows > 0) {
            std::vector<const float*> blocks(static_cast<std::size_t>(level.Tiles));
            for (int t = 0; t < level.Tiles; ++t) blocks[static_cast<std::size_t>(t)] = level.Row(t, level.StripFirst);
            m_sink(static_cast<int>(index), level.StripFirst, rows, blocks);
        }
        level.StripFirst = windowEnd;
    }
    if (index + 1 < m_levels.size()) {
        Level& below = *m_levels[index + 1];
        while (level.Next < below.Rows && level.Y[level.Next].End <= windowEnd) {
            // As many rows as are known and fit the strip the level below gathers.
            int end = level.Next;
            const int room = below.StripFirst + m_tileRows;
            while (end < below.Rows && end < room && level.Y[end].End <= windowEnd) ++end;
            AverageInto(index, level.Next, end);
            level.Next = end;
            Settle(index + 1);
        }
    }
    // Keep the rows the level below still needs, and the strip not yet handed on.
    int keep = level.StripFirst;
    if (index + 1 < m_levels.size() && level.Next < m_levels[index + 1]->Rows)
        keep = std::min(keep, level.Y[level.Next].First);
    keep = std::min(keep, windowEnd);
    if (keep <= level.WindowFirst) return;
    const int kept = windowEnd - keep;
    const auto rowCells = static_cast<std::size_t>(level.TileColumns);
    for (auto& block : level.Blocks) {
        if (!block) continue;
        float* cells = block.get();
        const std::size_t from = static_cast<std::size_t>(keep - level.WindowFirst) * rowCells;
        const std::size_t keptCells = static_cast<std::size_t>(kept) * rowCells;
        if (kept > 0) std::memmove(cells, cells + from, keptCells * sizeof(float));
        std::fill(cells + keptCells, cells + static_cast<std::size_t>(level.WindowRows) * rowCells, dem::NoData);
        if (std::none_of(cells, cells + keptCells, HasValue)) level.Spare.push_back(std::move(block));
    }
    level.WindowFirst = keep;
    level.WindowRows = kept;
}

}  // namespace korvale::raster
