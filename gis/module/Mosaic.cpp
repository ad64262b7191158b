#include "Mosaic.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <span>
#include <tuple>
#include <utility>

#include <cpl_conv.h>
#include <cpl_string.h>

#include "MosaicPart.h"
#include "Output.h"
#include "Raster.h"
#include "WriteTiled.h"
#include "TileCodec.h"
#include "base/MemoryBudget.h"
#include "base/OutputFile.h"
#include "base/Stop.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"
#include "dem/Mosaic.h"
#include "raster/CogLevels.h"

namespace korvale::gis {

namespace {

using base::MessageId;

constexpr int StripRows = LargeTile;  // each strip completes a row of a GeoTIFF's tiles

std::string Seconds(std::int64_t ticks)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(ticks) /
                                                                    static_cast<double>(dem::TicksPerArcSecond));
    return std::string(text, result.ptr) + "\"";
}

base::Message CellsOf(const dem::MosaicTile& tile)
{
    if (!tile.Ticks.Exact) return {MessageId::MisfitCellsNotTicks, {}};
    return {MessageId::MisfitCells, {Seconds(tile.Ticks.ColumnStep), Seconds(tile.Ticks.RowStep)}};
}

// Why tile does not fit the lattice of first.
base::Message WhyMisfit(const dem::MosaicTile& tile, const dem::MosaicTile& first)
{
    if (tile.Columns <= 0 || tile.Rows <= 0) return {MessageId::MisfitNoCells, {}};
    if (!tile.Ticks.Exact) return {MessageId::MisfitNotExact, {}};
    if (tile.Datum != first.Datum) return {MessageId::MisfitDatum, {std::to_string(dem::EpsgOfDatum(tile.Datum))}};
    if (tile.Ticks.ColumnStep != first.Ticks.ColumnStep || tile.Ticks.RowStep != first.Ticks.RowStep)
        return CellsOf(tile);
    return {MessageId::MisfitOffLattice, {}};
}

base::Message MisfitMessage(const std::vector<MosaicSheet>& sheets, const std::vector<dem::MosaicTile>& tiles,
                            const std::vector<std::size_t>& misfits)
{
    if (misfits.front() == 0) return {MessageId::GisFirstMisfit, {sheets[0].Path, WhyMisfit(tiles[0], tiles[0])}};
    std::vector<base::Message> which{{MessageId::GisSheetHas, {sheets[0].Path, CellsOf(tiles[0])}}};
    for (const std::size_t i : misfits)
        which.push_back({MessageId::GisSheetHas, {sheets[i].Path, WhyMisfit(tiles[i], tiles[0])}});
    return {MessageId::GisMisfits, {std::move(which)}};
}

// The memory a sheet takes while the mosaic holds it, its heights and
// classes; and what its read takes besides while it is loaded (what its
// loader says, less that).
std::uint64_t HeldBytesOf(const MosaicSheet& sheet)
{
    return sheet.Grid.CellCount() * (sizeof(float) + sizeof(dem::CellClass));
}
std::uint64_t ReadBytesOf(const MosaicSheet& sheet)
{
    return sheet.LoadBytes > HeldBytesOf(sheet) ? sheet.LoadBytes - HeldBytesOf(sheet) : 0;
}

// The mosaic's rows, a strip at a time: the sheets a strip touches are loaded
// (on every thread) before it is filled and dropped once it has passed them.
// Loading the sheets of the next strip can go along with other work on the
// same threads: Due names them, LoadDue(k) loads one, Take keeps them. What
// it holds, a buffer of bufferBytes and the sheets, is reserved of the
// process's memory budget before it is taken (the mosaic is the one unit of
// its run that grows its reservation: it runs when nothing else of the run
// does).
class StripWriter {
public:
    /// Strips from mosaic row firstRow on: the sheets that end above it are
    /// never loaded.
    StripWriter(const std::vector<MosaicSheet>& sheets, const SheetLoader& load, const dem::MosaicLayout& layout,
                int threads, const std::string& target, std::uint64_t bufferBytes, std::int64_t firstRow = 0)
        : m_sheets(sheets), m_load(load), m_layout(layout), m_threads(threads), m_target(target),
          m_memory(base::ProcessMemoryBudget().Reserve(bufferBytes, target))
    {
        for (std::size_t i = 0; i < sheets.size(); ++i)
            if (Top(i) + sheets[i].Grid.Rows > firstRow) m_byTop.push_back(i);
        std::stable_sort(m_byTop.begin(), m_byTop.end(),
                         [&](std::size_t a, std::size_t b) { return Top(a) < Top(b); });
    }

    // The sheets that begin above mosaic row `end` and are not loaded yet;
    // how many. What they hold once loaded is reserved now, with those still
    // held; each load reserves what its read takes beyond that while it runs,
    // so loads run side by side only as far as the budget lets them. The rows
    // are refused when even one load at a time would not fit, which does not
    // depend on the number of threads.
    std::size_t Due(std::int64_t end)
    {
        const std::int64_t first = m_next < m_byTop.size() ? Top(m_byTop[m_next]) : end;
        std::uint64_t held = 0, largestRead = 0;
        const std::size_t before = m_due.size();
        for (; m_next < m_byTop.size() && Top(m_byTop[m_next]) < end; ++m_next) {
            m_due.push_back(m_byTop[m_next]);
            held += HeldBytesOf(m_sheets[m_due.back()]);
            largestRead = std::max(largestRead, ReadBytesOf(m_sheets[m_due.back()]));
        }
        if (m_due.size() > before) {
            base::MemoryBudget& budget = base::ProcessMemoryBudget();
            const std::uint64_t atOnce = m_memory.Bytes() + held + largestRead;
            if (atOnce > budget.Total())
                throw base::Error(m_target, MessageId::MosaicRowsTooLarge,
                                  {std::to_string(first + 1), std::to_string(end), base::MemorySizeText(atOnce),
                                   std::to_string(m_loaded.size() + m_due.size()),
                                   base::MemorySizeText(budget.Total())});
            m_memory.Grow(held, m_target);
        }
        m_dueGrids.resize(m_due.size());
        return m_due.size();
    }

    // Loads due sheet k; any thread, each k once.
    void LoadDue(std::size_t k)
    {
        base::ThrowIfStopped(m_target);
        const std::size_t index = m_due[k];
        const MosaicSheet& sheet = m_sheets[index];
        const base::MemoryBudget::Reservation reading = base::ProcessMemoryBudget().Reserve(ReadBytesOf(sheet), sheet.Path);
        dem::DemGrid& g = m_dueGrids[k];
        if (m_load) {
            try {
                g = m_load(index);
            } catch (const base::Error&) {
                throw;
            } catch (const std::exception& e) {
                // A loader's own exception says "PATH: reason" itself.
                throw base::Error({}, MessageId::Unexpected, {e.what()});
            }
        } else {
            g = sheet.Grid;
        }
        if (g.Columns != sheet.Grid.Columns || g.Rows != sheet.Grid.Rows || g.Ticks.West != sheet.Grid.Ticks.West ||
            g.Ticks.North != sheet.Grid.Ticks.North || g.Heights.size() != g.CellCount())
            throw base::Error(sheet.Path, MessageId::GisSheetChanged);
    }

    // Keeps the sheets loaded since the last Take.
    void Take()
    {
        for (std::size_t k = 0; k < m_due.size(); ++k) m_loaded.emplace(m_due[k], std::move(m_dueGrids[k]));
        m_due.clear();
        m_dueGrids.clear();
    }

    // Loads every sheet that begins above row `end`, on every thread.
    void LoadAbove(std::int64_t end)
    {
        base::ForEachParallel(Due(end), m_threads, [&](std::size_t k) { LoadDue(k); });
        Take();
    }

    // Fills rows [first, first + rows) into the blocks of the tile columns
    // the sheets loaded meet, a tile column to a thread.
    void Fill(int first, int rows, const StripBlocks& blocks)
    {
        base::ThrowIfStopped(m_target);
        std::vector<float*> made(static_cast<std::size_t>(blocks.Tiles), nullptr);
        ForSheetsIn(first, rows, [&](const dem::DemGrid& grid, std::int64_t, int left) {
            for (int t = left / blocks.TileColumns; t <= (left + grid.Columns - 1) / blocks.TileColumns; ++t)
                if (!made[static_cast<std::size_t>(t)]) made[static_cast<std::size_t>(t)] = blocks.At(t);
        });
        base::ForEachParallel(made.size(), m_threads, [&](std::size_t t) {
            if (!made[t]) return;
            const int from = static_cast<int>(t) * blocks.TileColumns;
            FillColumns(first, rows, from, std::min(m_layout.Columns, from + blocks.TileColumns), made[t],
                        static_cast<std::size_t>(blocks.TileColumns));
        });
        DropAbove(first + rows);
    }

    // Fills rows [first, first + rows) into strip, loading what they need first.
    void LoadAndFill(int first, int rows, std::vector<float>& strip)
    {
        base::ThrowIfStopped(m_target);
        LoadAbove(first + rows);
        strip.assign(static_cast<std::size_t>(m_layout.Columns) * static_cast<std::size_t>(rows), dem::NoData);
        constexpr int BandColumns = 2048;
        const int bands = (m_layout.Columns + BandColumns - 1) / BandColumns;
        base::ForEachParallel(static_cast<std::size_t>(bands), m_threads, [&](std::size_t band) {
            const int from = static_cast<int>(band) * BandColumns;
            FillColumns(first, rows, from, std::min(m_layout.Columns, from + BandColumns), strip.data() + from,
                        static_cast<std::size_t>(m_layout.Columns));
        });
        DropAbove(first + rows);
    }

private:
    std::int64_t Top(std::size_t index) const { return m_layout.Offsets[index].Rows; }

    // The loaded sheets a strip of rows [first, first + rows) meets, each
    // with its first row and column in the mosaic.
    template <typename Visit>
    void ForSheetsIn(int first, int rows, Visit&& visit) const
    {
        // Input order, so a later sheet's heights win where sheets overlap.
        for (const auto& [index, grid] : m_loaded) {
            const std::int64_t top = Top(index);
            if (top >= first + rows || top + grid.Rows <= first) continue;
            visit(grid, top, static_cast<int>(m_layout.Offsets[index].Columns));
        }
    }

    // Copies the rows [first, first + rows) of the sheets loaded that lie in
    // mosaic columns [from, to) into cells (rows of stride floats, column
    // `from` first).
    void FillColumns(int first, int rows, int from, int to, float* cells, std::size_t stride) const
    {
        ForSheetsIn(first, rows, [&](const dem::DemGrid& grid, std::int64_t top, int left) {
            const int x0 = std::max(left, from), x1 = std::min(left + grid.Columns, to);
            if (x0 >= x1) return;
            const int y0 = static_cast<int>(std::max<std::int64_t>(top, first));
            const int y1 = static_cast<int>(std::min<std::int64_t>(top + grid.Rows, first + rows));
            for (int y = y0; y < y1; ++y) {
                const float* source = grid.Heights.data() + grid.IndexOf(static_cast<int>(y - top), x0 - left);
                float* target = cells + static_cast<std::size_t>(y - first) * stride + static_cast<std::size_t>(x0 - from);
                for (int x = 0; x < x1 - x0; ++x)
                    if (source[x] != dem::NoData) target[x] = source[x];
            }
        });
    }

    // A sheet whose last row a strip ending at `end` wrote is not needed
    // again, nor its reservation.
    void DropAbove(int end)
    {
        std::uint64_t dropped = 0;
        std::erase_if(m_loaded, [&](const auto& entry) {
            const bool passed = Top(entry.first) + entry.second.Rows <= end;
            if (passed) dropped += HeldBytesOf(m_sheets[entry.first]);
            return passed;
        });
        m_memory.ShrinkTo(m_memory.Bytes() - dropped);
    }

    const std::vector<MosaicSheet>& m_sheets;
    const SheetLoader& m_load;
    const dem::MosaicLayout& m_layout;
    int m_threads;
    std::string m_target;
    base::MemoryBudget::Reservation m_memory;
    std::vector<std::size_t> m_byTop;  // sheet indices by their first mosaic row
    std::size_t m_next = 0;            // the next of m_byTop to load
    std::vector<std::size_t> m_due;    // sheets to load now, and their grids once loaded
    std::vector<dem::DemGrid> m_dueGrids;
    std::map<std::size_t, dem::DemGrid> m_loaded;
};

// Writes the mosaic as a tiled GeoTIFF at path; final says whether it is the
// output itself (compressed) or a step on the way to a COG or a warp (stored
// plain, quicker to write and read back).
void WriteStrips(StripWriter& strips, const dem::DemGrid& mosaic, const OGRSpatialReference& srs,
                 const std::string& path, bool final, const WriteOptions& options, const std::string& target,
                 ErrorTrap& trap)
{
    CPLStringList creation = final ? CreationOptions(FileFormat::GeoTiff, options, TileSize(mosaic.Columns),
                                                     TileSize(mosaic.Rows), mosaic.Product)
                                   : ScratchOptions();
    // Tiles that no sheet touches stay out of the file and read as nodata.
    creation.SetNameValue("SPARSE_OK", "TRUE");
    DatasetPtr dataset(GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), mosaic.Columns, mosaic.Rows, 1,
                                  GDT_Float32, creation.List()));
    trap.Check(dataset != nullptr, target, MessageId::GisCannotCreateFile);
    double transform[6] = {mosaic.Geo.West, mosaic.Geo.ColumnStep, 0.0, mosaic.Geo.North, 0.0, -mosaic.Geo.RowStep};
    GDALSetGeoTransform(dataset.get(), transform);
    GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&srs)));
    if (final) SetCodecMetadata(dataset.get(), options.Compression, mosaic.Product);
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
    GDALSetRasterNoDataValue(band, dem::NoData);

    std::vector<float> strip;
    for (int first = 0; first < mosaic.Rows; first += StripRows) {
        const int rows = std::min(StripRows, mosaic.Rows - first);
        base::HoldForTest("mosaic-strip");
        strips.LoadAndFill(first, rows, strip);
        const CPLErr written =
            GDALRasterIO(band, GF_Write, 0, first, mosaic.Columns, rows, strip.data(), mosaic.Columns, rows,
                         GDT_Float32, 0, 0);
        // The finished row of tiles goes to the file now, not at the end.
        GDALFlushRasterCache(band);
        trap.Check(written == CE_None, target, MessageId::CannotWrite);
    }
    dataset.reset();
    trap.Check(true, target, MessageId::CannotWrite);
}

// Part options.PartK of options.PartN of the mosaic: the band of its rows of
// tiles, strip by strip, each tile encoded as the whole mosaic's file holds
// it (with its exact cells beside it where the codec loses precision), on
// every thread along with loading the next strip's sheets.
void WriteMosaicPart(const std::vector<MosaicSheet>& sheets, const SheetLoader& load, const dem::MosaicLayout& layout,
                     const dem::DemGrid& mosaic, const WriteOptions& options, const std::string& target)
{
    if (options.PartK < 1 || options.PartK > options.PartN)
        throw base::Error(target, MessageId::Unexpected, {"no such part of a mosaic"});
    if (!WritesItself(options)) throw base::Error(target, MessageId::GisPartNeedsOwnWriter);
    const tiff::TiffLayout tiles = LayoutOf(mosaic.Columns, mosaic.Rows, options.Format);
    PartHeader header;
    header.K = options.PartK;
    header.N = options.PartN;
    header.Columns = mosaic.Columns;
    header.Rows = mosaic.Rows;
    header.Format = options.Format;
    header.Compression = options.Compression;
    header.Datum = mosaic.Datum;
    header.Product = mosaic.Product;
    header.Geo = mosaic.Geo;
    header.TileColumns = tiles.TileColumns;
    header.TileRows = tiles.TileRows;
    std::tie(header.FirstTileRow, header.EndTileRow) = BandOfPart(header.TilesDown(), header.K, header.N);
    header.Run = RunOfMosaic(sheets, layout, options.PartRun);

    const std::size_t tileCells = static_cast<std::size_t>(tiles.TileColumns) * static_cast<std::size_t>(tiles.TileRows);
    const bool lossy = ExactCodec(options.Compression) != options.Compression;
    const double maxError = LercMaxError(mosaic.Product);
    const int top = header.FirstTileRow * tiles.TileRows;
    StripWriter strips(sheets, load, layout, options.Threads, target,
                       TiledStripBytes(mosaic.Columns, mosaic.Rows, options.Format), top);
    PartWriter part(target, header);
    // The tiles of a strip encoded on every thread, with the loads of the
    // next strip's sheets at full resolution; in the order the pyramid hands
    // them on, which the join follows.
    std::size_t loads = 0;
    const auto encodeStrip = [&](int level, std::span<const float* const> blocks) {
        const std::size_t count = blocks.size(), jobs = level == 0 ? std::exchange(loads, 0) : 0;
        std::vector<std::string> encoded(count), exact(count);
        base::ForEachParallel(count + jobs, options.Threads, [&](std::size_t job) {
            if (job >= count) return strips.LoadDue(job - count);
            base::ThrowIfStopped(target);
            const float* cells = blocks[job];
            if (!cells || std::none_of(cells, cells + tileCells, [](float v) { return v != dem::NoData; })) return;
            encoded[job] = EncodeTile(options.Compression, cells, tiles.TileColumns, tiles.TileRows, maxError);
            if (lossy && level == 0)
                exact[job] = EncodeTile(ExactCodec(options.Compression), cells, tiles.TileColumns, tiles.TileRows,
                                        maxError);
        });
        for (std::size_t t = 0; t < count; ++t) part.AddTile(encoded[t], exact[t]);
    };
    // The band's strips of full resolution, and the overview strips whose
    // cells come from the band alone; the rows above it pass empty.
    raster::StripPyramid pyramid(
        mosaic.Columns, mosaic.Rows, tiles.TileColumns, tiles.TileRows, options.Format == FileFormat::Cog,
        [&](int level, int firstRow, int, std::span<const float* const> blocks) {
            if (level == 0 ? firstRow >= top : OwnsOverviewStrip(header, level, firstRow / tiles.TileRows))
                encodeStrip(level, blocks);
        },
        [&](std::size_t n, const std::function<void(std::size_t)>& job) { base::ForEachParallel(n, options.Threads, job); });
    for (int row = 0; row < header.FirstTileRow; ++row) pyramid.Push();
    const StripBlocks strip{tiles.TileColumns, pyramid.TilesAcross(), [&](int t) { return pyramid.NextStripBlock(t); }};
    if (header.FirstTileRow < header.EndTileRow)
        strips.LoadAbove(std::min(top + tiles.TileRows, mosaic.Rows));
    for (int row = header.FirstTileRow; row < header.EndTileRow; ++row) {
        const int first = row * tiles.TileRows, rows = pyramid.NextStripRows();
        base::HoldForTest("mosaic-strip");
        strips.Fill(first, rows, strip);
        loads = row + 1 < header.EndTileRow ? strips.Due(std::min(first + rows + tiles.TileRows, mosaic.Rows)) : 0;
        pyramid.Push();
        strips.Take();
    }
    part.Finish(FlushOf(options.FlushDirectory));
}

}  // namespace

void WriteMosaicFile(const std::vector<MosaicSheet>& sheets, const SheetLoader& load, const std::string& target,
                     const WriteOptions& options, ErrorTrap& trap, DatumReport& datum)
{
    if (sheets.empty()) throw base::Error(target, MessageId::GisNoSheets);
    std::vector<dem::MosaicTile> tiles;
    for (const MosaicSheet& sheet : sheets) tiles.push_back(dem::TileOf(sheet.Grid));
    const dem::MosaicLayout layout = dem::LayOutMosaic(tiles);
    if (!layout.Misfits.empty()) throw base::Error(target, MisfitMessage(sheets, tiles, layout.Misfits));
    if (layout.TooLarge) throw base::Error(target, MessageId::GisMosaicTooLarge);
    if (!load)
        for (const MosaicSheet& sheet : sheets) CheckGrid(sheet.Grid, sheet.Path);

    dem::DemGrid mosaic;
    mosaic.Datum = sheets.front().Grid.Datum;
    mosaic.Product = sheets.front().Grid.Product;
    mosaic.Columns = layout.Columns;
    mosaic.Rows = layout.Rows;
    mosaic.Ticks = layout.Ticks;
    mosaic.Geo = dem::GeoOfTicks(layout.Ticks);
    // The ways a mosaic is written; each holds a few strips of rows (and the
    // sheets they touch) at a time, never the whole mosaic:
    //
    //   format   CRS    codec               path
    //   either   own    one this build      the module's own writer, streamed: a COG's overviews
    //                   encodes             averaged from the strips as they pass, tiles compressed on
    //                                       every thread while the next strip's sheets load, tiles
    //                                       without a value left out (WriteTiled)
    //   COG      own    one it cannot       strips into a plain scratch GeoTIFF, then GDAL's COG driver
    //   GeoTIFF  own    one it cannot       strips into GDAL's GTiff driver, which compresses them on
    //                                       its threads (tiles without a value left out)
    //   either   other  any                 strips into a plain scratch GeoTIFF warped by gdalwarp
    //                                       (bilinear, on its grid); a COG is then copied from the
    //                                       warp's plain GeoTIFF by the COG driver, since the driver's
    //                                       own warp works block by block and gives other cells
    //   a part   own    one this build      the part's band of rows of tiles of full resolution,
    //   (K of N)        encodes             encoded as the whole file holds them (MosaicPart.h);
    //                                       refused otherwise (a warp's cells reach across bands)
    if (options.PartN > 1) {
        WriteMosaicPart(sheets, load, layout, mosaic, options, target);
        return;
    }
    if (WritesItself(options)) {
        const int stripRows = options.Format == FileFormat::Cog ? 512 : TileSize(mosaic.Rows);
        StripWriter strips(sheets, load, layout, options.Threads, target,
                           TiledStripBytes(mosaic.Columns, mosaic.Rows, options.Format));
        TiledSource source = TiledSourceOf(mosaic);
        source.Fill = [&](int first, int rows, const StripBlocks& blocks) {
            base::HoldForTest("mosaic-strip");
            strips.Fill(first, rows, blocks);
        };
        // The next strip's sheets load along with the tiles of this one.
        source.Prepare = [&](int next) { return strips.Due(std::min(next + stripRows, mosaic.Rows)); };
        source.Job = [&](std::size_t k) { strips.LoadDue(k); };
        source.Done = [&] { strips.Take(); };
        strips.LoadAbove(std::min(stripRows, mosaic.Rows));
        WriteTiled(source, options, target, true);
        return;
    }
    const std::uint64_t stripBytes = static_cast<std::uint64_t>(layout.Columns) * StripRows * sizeof(float);
    StripWriter strips(sheets, load, layout, options.Threads, target, stripBytes);
    WriteByPath(
        target,
        [&](const std::string& path) {
            const OGRSpatialReference& srs = SrsOfDatum(mosaic.Datum);
            if (options.Format == FileFormat::GeoTiff && options.Crs.empty()) {
                WriteStrips(strips, mosaic, srs, path, true, options, target, trap);
                return;
            }
            const base::ScratchFile plain(base::PathOfUtf8(target));
            const std::string plainPath = base::Utf8OfPath(plain.Path());
            WriteStrips(strips, mosaic, srs, plainPath, false, options, target, trap);
            const DatasetPtr source(
                GDALOpenEx(plainPath.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
            trap.Check(source != nullptr, target, MessageId::GisCannotReadBackMosaic);
            WriteDataset(source.get(), srs, BoxOf(mosaic), mosaic.Product, path, target, options, trap, datum);
        },
        options.FlushDirectory);
}

}  // namespace korvale::gis
