#include "WriteTiled.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "Output.h"
#include "Raster.h"
#include "TileCodec.h"
#include "base/Stop.h"
#include "base/ThreadPool.h"

namespace korvale::gis {

namespace {

constexpr int CogTile = 512;  // the COG driver's tiles, cells

// Whether a tile has any value.
bool AnyValue(const float* cells, std::size_t count)
{
    return std::any_of(cells, cells + count, [](float v) { return v != dem::NoData; });
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CodecMetadata(Codec codec, double maxError)
{
    if (codec != Codec::Lerc) return {};
    char bound[32], step[32];
    *std::to_chars(bound, bound + sizeof bound - 1, maxError).ptr = '\0';
    *std::to_chars(step, step + sizeof step - 1, 2 * maxError).ptr = '\0';
    return {{"HEIGHT_ERROR_BOUND", bound},
            {"HEIGHT_ERROR", std::string("LERC: each height within ") + bound + " m; exact only after rounding to " +
                                 step + " m"}};
}

TiledSource TiledSourceOf(const dem::DemGrid& grid)
{
    TiledSource source;
    source.Columns = grid.Columns;
    source.Rows = grid.Rows;
    source.Datum = grid.Datum;
    source.Product = grid.Product;
    source.Geo = grid.Geo;
    return source;
}

bool WritesItself(const WriteOptions& options) noexcept { return options.Crs.empty() && CanEncode(options.Compression); }

tiff::TiffLayout LayoutOf(int columns, int rows, FileFormat format)
{
    const bool cog = format == FileFormat::Cog;
    tiff::TiffLayout layout;
    layout.Cog = cog;
    layout.TileColumns = cog ? CogTile : TileSize(columns);
    layout.TileRows = cog ? CogTile : TileSize(rows);
    layout.Levels = cog ? raster::CogLevels(columns, rows, CogTile) : std::vector<raster::LevelSize>{{columns, rows}};
    return layout;
}

std::uint64_t TiledStripBytes(int columns, int rows, FileFormat format)
{
    const tiff::TiffLayout layout = LayoutOf(columns, rows, format);
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < layout.Levels.size(); ++i) {
        const auto tiles = static_cast<std::uint64_t>((layout.Levels[i].Columns + layout.TileColumns - 1) / layout.TileColumns);
        const std::uint64_t tile = static_cast<std::uint64_t>(layout.TileColumns) * sizeof(float);
        bytes += tiles * tile * static_cast<std::uint64_t>(layout.TileRows + 4);
        if (i > 0) bytes += tiles * tile * static_cast<std::uint64_t>(layout.TileRows);
    }
    return bytes;
}

void WriteTiled(const TiledSource& source, const WriteOptions& options, const std::string& target, bool spoolOnDisk)
{
    const bool cog = options.Format == FileFormat::Cog;
    const double maxError = LercMaxError(source.Product);
    tiff::TiffLayout layout = LayoutOf(source.Columns, source.Rows, options.Format);
    layout.Keys = tiff::GeographicKeys(dem::EpsgOfDatum(source.Datum));
    layout.Geo = source.Geo;
    layout.NoData = dem::NoData;
    layout.Compression = CompressionTag(options.Compression);
    layout.Predictor = PredictorTag(options.Compression);
    // LERC 2.4 with ZSTD over it.
    if (options.Compression == Codec::Lerc) layout.LercParameters = {4, 2};
    layout.Metadata = CodecMetadata(options.Compression, maxError);
    tiff::TiffWriter file(target, layout, spoolOnDisk);

    const int threads = options.Threads;
    const std::size_t tileCells = static_cast<std::size_t>(layout.TileColumns) * static_cast<std::size_t>(layout.TileRows);
    std::size_t alongside = 0;  // jobs of the source's to run with the tiles of this strip
    // Tiles of overview strips, copied and waiting to be compressed with the
    // next strip of full resolution (alone, their strips are too few tiles
    // to keep every thread busy).
    struct Waiting {
        int Level;
        std::vector<float> Cells;  // empty: no value
        std::optional<std::string> Given;  // encoded by the source
    };
    std::vector<Waiting> waiting;
    const auto encode = [&](const float* cells) {
        base::ThrowIfStopped(target);
        return cells && AnyValue(cells, tileCells)
                   ? EncodeTile(options.Compression, cells, layout.TileColumns, layout.TileRows, maxError)
                   : std::string();
    };
    const auto encodeWaiting = [&](const Waiting& w) {
        return w.Given ? *w.Given : encode(w.Cells.empty() ? nullptr : w.Cells.data());
    };
    const auto flushWaiting = [&] {
        std::vector<std::string> encoded(waiting.size());
        base::ForEachParallel(waiting.size(), threads, [&](std::size_t job) { encoded[job] = encodeWaiting(waiting[job]); });
        for (std::size_t i = 0; i < waiting.size(); ++i) file.AddTile(waiting[i].Level, encoded[i]);
        waiting.clear();
    };
    // Each strip of full resolution compressed tile by tile on every thread,
    // with the overview tiles waiting and the source's jobs.
    const auto sink = [&](int level, int firstRow, int, std::span<const float* const> blocks) {
        if (level > 0) {
            std::vector<std::string> given(blocks.size());
            const bool has = source.Given && source.Given(level, firstRow / layout.TileRows, given);
            for (std::size_t t = 0; t < blocks.size(); ++t) {
                waiting.push_back({level, {}, {}});
                if (has)
                    waiting.back().Given = std::move(given[t]);
                else if (blocks[t] && AnyValue(blocks[t], tileCells))
                    waiting.back().Cells.assign(blocks[t], blocks[t] + tileCells);
            }
            return;
        }
        const std::size_t tiles = blocks.size();
        std::vector<std::string> encoded(tiles), encodedWaiting(waiting.size());
        const std::size_t jobs = std::exchange(alongside, 0), others = waiting.size();
        base::ForEachParallel(tiles + others + jobs, threads, [&](std::size_t job) {
            if (job >= tiles + others) return source.Job(job - tiles - others);
            if (job >= tiles) {
                encodedWaiting[job - tiles] = encodeWaiting(waiting[job - tiles]);
                return;
            }
            encoded[job] = source.Encoded ? source.Encoded(static_cast<int>(job)) : encode(blocks[job]);
        });
        for (const std::string& bytes : encoded) file.AddTile(level, bytes);
        for (std::size_t i = 0; i < others; ++i) file.AddTile(waiting[i].Level, encodedWaiting[i]);
        waiting.clear();
    };

    // A COG's overviews averaged from the strips as they pass.
    raster::StripPyramid pyramid(
        source.Columns, source.Rows, layout.TileColumns, layout.TileRows, cog, sink,
        [threads](std::size_t n, const std::function<void(std::size_t)>& job) { base::ForEachParallel(n, threads, job); });
    const StripBlocks blocks{layout.TileColumns, pyramid.TilesAcross(), [&](int t) { return pyramid.NextStripBlock(t); }};
    for (int first = 0; pyramid.NextStripRows() > 0;) {
        const int rows = pyramid.NextStripRows();
        base::HoldForTest("tile-strip");
        source.Fill(first, rows, blocks);
        first += rows;
        // What the source prepares for the next strip runs with this one's tiles.
        alongside = first < source.Rows && source.Prepare ? source.Prepare(first) : 0;
        const std::size_t jobs = alongside;
        pyramid.Push();
        if (alongside > 0) base::ForEachParallel(jobs, threads, [&](std::size_t k) { source.Job(k); });
        alongside = 0;
        if (source.Done) source.Done();
    }
    flushWaiting();
    if (source.Complete) source.Complete();
    file.Finish(FlushOf(options.FlushDirectory));
}

}  // namespace korvale::gis
