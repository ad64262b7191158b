#include "Mosaic.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <thread>

#include <cpl_conv.h>
#include <cpl_string.h>

#include "CogWriter.h"
#include "Output.h"
#include "Raster.h"
#include "base/MemoryBudget.h"
#include "base/OutputFile.h"
#include "base/Stop.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"
#include "dem/Mosaic.h"

namespace korvale::gis {

namespace {

using base::MessageId;

constexpr int StripRows = LargeTile;  // each strip completes a row of tiles
constexpr int CogBlock = 512;         // the COG driver's tiles, cells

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

// Fills the mosaic's strips from its sheets, each sheet loaded when the
// strips reach it and dropped once they have passed it. What it holds, a
// buffer of bufferBytes and the sheets, is reserved of the process's memory
// budget before it is taken (the mosaic is the one unit of its run that
// grows its reservation: it runs when nothing else of the run does).
class StripWriter {
public:
    StripWriter(const std::vector<MosaicSheet>& sheets, const SheetLoader& load, const dem::MosaicLayout& layout,
                int threads, const std::string& target, std::uint64_t bufferBytes)
        : m_sheets(sheets), m_load(load), m_layout(layout), m_threads(threads), m_target(target),
          m_memory(base::ProcessMemoryBudget().Reserve(bufferBytes, target))
    {
        for (std::size_t i = 0; i < sheets.size(); ++i) m_byTop.push_back(i);
        std::stable_sort(m_byTop.begin(), m_byTop.end(),
                         [&](std::size_t a, std::size_t b) { return Top(a) < Top(b); });
    }

    // Fills rows [first, first + rows) of the mosaic into strip.
    void Fill(int first, int rows, std::vector<float>& strip)
    {
        base::ThrowIfStopped(m_target);
        LoadSheetsAbove(first, first + rows);
        strip.assign(static_cast<std::size_t>(m_layout.Columns) * static_cast<std::size_t>(rows), dem::NoData);
        // Input order, so a later sheet's heights win where sheets overlap.
        for (const auto& [index, grid] : m_loaded) {
            const std::int64_t top = Top(index);
            const int from = static_cast<int>(std::max<std::int64_t>(top, first));
            const int to = static_cast<int>(std::min<std::int64_t>(top + grid.Rows, first + rows));
            const auto left = static_cast<std::size_t>(m_layout.Offsets[index].Columns);
            for (int y = from; y < to; ++y) {
                const float* source = grid.Heights.data() + grid.IndexOf(static_cast<int>(y - top), 0);
                float* target = strip.data() + static_cast<std::size_t>(y - first) * m_layout.Columns + left;
                for (int x = 0; x < grid.Columns; ++x)
                    if (source[x] != dem::NoData) target[x] = source[x];
            }
        }
        // A sheet whose last row this strip wrote is not needed again.
        std::uint64_t dropped = 0;
        std::erase_if(m_loaded, [&](const auto& entry) {
            const bool passed = Top(entry.first) + entry.second.Rows <= first + rows;
            if (passed) dropped += HeldBytesOf(m_sheets[entry.first]);
            return passed;
        });
        m_memory.ShrinkTo(m_memory.Bytes() - dropped);
    }

private:
    std::int64_t Top(std::size_t index) const { return m_layout.Offsets[index].Rows; }

    // Loads the sheets that begin above row end. What they hold once loaded
    // is reserved first, with those still held; each load reserves what its
    // read takes beyond that while it runs, so loads run side by side only as
    // far as the budget lets them. The rows are refused when even one load at
    // a time would not fit, which does not depend on the number of threads.
    void LoadSheetsAbove(std::int64_t first, std::int64_t end)
    {
        std::vector<std::size_t> due;
        std::uint64_t held = 0, largestRead = 0;
        for (; m_next < m_byTop.size() && Top(m_byTop[m_next]) < end; ++m_next) {
            due.push_back(m_byTop[m_next]);
            held += HeldBytesOf(m_sheets[due.back()]);
            largestRead = std::max(largestRead, ReadBytesOf(m_sheets[due.back()]));
        }
        if (due.empty()) return;
        base::MemoryBudget& budget = base::ProcessMemoryBudget();
        const std::uint64_t atOnce = m_memory.Bytes() + held + largestRead;
        if (atOnce > budget.Total()) {
            throw base::Error(m_target, MessageId::MosaicRowsTooLarge,
                              {std::to_string(first + 1), std::to_string(end), base::MemorySizeText(atOnce),
                               std::to_string(m_loaded.size() + due.size()), base::MemorySizeText(budget.Total())});
        }
        m_memory.Grow(held, m_target);
        std::vector<dem::DemGrid> grids(due.size());
        base::ForEachParallel(due.size(), m_threads, [&](std::size_t k) {
            const MosaicSheet& sheet = m_sheets[due[k]];
            const base::MemoryBudget::Reservation reading = budget.Reserve(ReadBytesOf(sheet), sheet.Path);
            if (m_load) {
                try {
                    grids[k] = m_load(due[k]);
                } catch (const base::Error&) {
                    throw;
                } catch (const std::exception& e) {
                    // A loader's own exception says "PATH: reason" itself.
                    throw base::Error({}, MessageId::Unexpected, {e.what()});
                }
            } else {
                grids[k] = sheet.Grid;
            }
            const dem::DemGrid& g = grids[k];
            if (g.Columns != sheet.Grid.Columns || g.Rows != sheet.Grid.Rows ||
                g.Ticks.West != sheet.Grid.Ticks.West || g.Ticks.North != sheet.Grid.Ticks.North ||
                g.Heights.size() != g.CellCount())
                throw base::Error(sheet.Path, MessageId::GisSheetChanged);
        });
        for (std::size_t k = 0; k < due.size(); ++k) m_loaded.emplace(due[k], std::move(grids[k]));
    }

    const std::vector<MosaicSheet>& m_sheets;
    const SheetLoader& m_load;
    const dem::MosaicLayout& m_layout;
    int m_threads;
    std::string m_target;
    base::MemoryBudget::Reservation m_memory;
    std::vector<std::size_t> m_byTop;  // sheet indices by their first mosaic row
    std::size_t m_next = 0;            // the next of m_byTop to load
    std::map<std::size_t, dem::DemGrid> m_loaded;
};

// Writes the mosaic as a tiled GeoTIFF at path; final says whether it is the
// output itself (compressed) or a step on the way to a COG or a warp (stored
// plain, quicker to write and read back).
void WriteStrips(StripWriter& strips, const dem::DemGrid& mosaic, const OGRSpatialReference& srs,
                 const std::string& path, bool final, const WriteOptions& options, const std::string& target,
                 ErrorTrap& trap)
{
    CPLStringList creation = final ? CreationOptions(FileFormat::GeoTiff, options.Threads, TileSize(mosaic.Columns),
                                                     TileSize(mosaic.Rows))
                                   : ScratchOptions();
    // Tiles that no sheet touches stay out of the file and read as nodata.
    creation.SetNameValue("SPARSE_OK", "TRUE");
    DatasetPtr dataset(GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), mosaic.Columns, mosaic.Rows, 1,
                                  GDT_Float32, creation.List()));
    trap.Check(dataset != nullptr, target, MessageId::GisCannotCreateFile);
    double transform[6] = {mosaic.Geo.West, mosaic.Geo.ColumnStep, 0.0, mosaic.Geo.North, 0.0, -mosaic.Geo.RowStep};
    GDALSetGeoTransform(dataset.get(), transform);
    GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&srs)));
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
    GDALSetRasterNoDataValue(band, dem::NoData);

    std::vector<float> strip;
    for (int first = 0; first < mosaic.Rows; first += StripRows) {
        const int rows = std::min(StripRows, mosaic.Rows - first);
        base::HoldForTest("mosaic-strip");
        strips.Fill(first, rows, strip);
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

// The mosaic's heights, its overviews and its compressed tiles: what a COG
// filled whole in memory holds besides its sheets, about three times its heights.
std::uint64_t InMemoryBytes(const dem::MosaicLayout& layout)
{
    return 3 * static_cast<std::uint64_t>(layout.Columns) * static_cast<std::uint64_t>(layout.Rows) * sizeof(float);
}

// Whether that and every sheet at once fit well within the memory budget: in
// a third of it.
bool FitsInMemory(const dem::MosaicLayout& layout, const std::vector<MosaicSheet>& sheets)
{
    std::uint64_t bytes = InMemoryBytes(layout);
    for (const MosaicSheet& sheet : sheets) bytes += HeldBytesOf(sheet) + ReadBytesOf(sheet);
    return bytes <= base::ProcessMemoryBudget().Total() / 3;
}

// The grid of half the columns and rows of source (both even), each cell the
// mean of the 2 x 2 cells below it that hold a height, NoData where none
// does: GDAL's AVERAGE overview, the sum taken in double in row order as
// GDAL takes it.
dem::DemGrid HalvedByAverage(const dem::DemGrid& source, int threads)
{
    dem::DemGrid half;
    half.Columns = source.Columns / 2;
    half.Rows = source.Rows / 2;
    half.Heights.resize(half.CellCount());
    const auto columns = static_cast<std::size_t>(source.Columns);
    constexpr int BandRows = 64;
    const std::size_t bands = static_cast<std::size_t>((half.Rows + BandRows - 1) / BandRows);
    base::ForEachParallel(bands, threads, [&](std::size_t band) {
        base::ThrowIfStopped();
        const int first = static_cast<int>(band) * BandRows, last = std::min(half.Rows, first + BandRows);
        for (int y = first; y < last; ++y) {
            const float* top = source.Heights.data() + static_cast<std::size_t>(2 * y) * columns;
            const float* below = top + columns;
            float* target = half.Heights.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(half.Columns);
            for (std::size_t x = 0; x < static_cast<std::size_t>(half.Columns); ++x) {
                double sum = 0.0;
                int count = 0;
                for (const float v : {top[2 * x], top[2 * x + 1], below[2 * x], below[2 * x + 1]}) {
                    if (v != dem::NoData) {
                        sum += v;
                        ++count;
                    }
                }
                target[x] = count ? static_cast<float>(sum / count) : dem::NoData;
            }
        }
    });
    return half;
}

// Writes the mosaic as a COG from one buffer in memory: the sheets loaded on
// every thread, the overviews (the COG driver's levels: halved while a side
// is longer than its block) averaged here on every thread, and the file
// written by the module's own COG writer, every tile at once (or, without
// it, by the driver, handed the overviews as they are). Where a level above
// has a side of odd length the driver's sizes round down and its means weigh
// the edge cells in parts: the driver then computes the overviews itself.
void WriteCogInMemory(StripWriter& strips, dem::DemGrid& mosaic, const WriteOptions& options,
                      const std::string& target, ErrorTrap& trap, DatumReport& datum)
{
    strips.Fill(0, mosaic.Rows, mosaic.Heights);
    std::vector<int> factors;
    bool halvesExactly = true;
    for (int columns = mosaic.Columns, rows = mosaic.Rows, factor = 2; columns > CogBlock || rows > CogBlock;
         factor *= 2) {
        halvesExactly = halvesExactly && columns % 2 == 0 && rows % 2 == 0;
        factors.push_back(factor);
        columns /= 2;
        rows /= 2;
    }
    std::vector<dem::DemGrid> overviews;
    if (halvesExactly)
        for (std::size_t i = 0; i < factors.size(); ++i)
            overviews.push_back(HalvedByAverage(i == 0 ? mosaic : overviews.back(), options.Threads));
    std::vector<const dem::DemGrid*> levels{&mosaic};
    for (const dem::DemGrid& level : overviews) levels.push_back(&level);
    if (halvesExactly && HasCogWriter() && FitsClassicTiff(levels)) {
        WriteCog(levels, dem::EpsgOfDatum(mosaic.Datum), mosaic.Geo, target, options.Threads);
        return;
    }
    // The CRS from PROJ's database and a dataset only for the driver.
    const OGRSpatialReference srs = SrsOfDatum(mosaic.Datum);
    const DatasetPtr dataset = DatasetOfGrid(mosaic, srs);
    trap.Check(dataset != nullptr, target, MessageId::GisCannotHoldMosaic);
    if (!halvesExactly) {
        WriteByPath(target, [&](const std::string& path) {
            WriteDataset(dataset.get(), srs, BoxOf(mosaic), path, target, options, trap, datum);
        });
        return;
    }
    if (!factors.empty()) {
        trap.Check(GDALBuildOverviews(dataset.get(), "NONE", static_cast<int>(factors.size()), factors.data(), 0,
                                      nullptr, StopProgress, nullptr) == CE_None,
                   target, MessageId::GisCannotComputeOverviews);
        GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
        for (std::size_t i = 0; i < factors.size(); ++i) {
            const dem::DemGrid& level = overviews[i];
            GDALRasterBandH overview = GDALGetOverview(band, static_cast<int>(i));
            trap.Check(overview != nullptr && GDALGetRasterBandXSize(overview) == level.Columns &&
                           GDALGetRasterBandYSize(overview) == level.Rows,
                       target, MessageId::GisCannotComputeOverviews);
            const CPLErr written = GDALRasterIO(overview, GF_Write, 0, 0, level.Columns, level.Rows,
                                                const_cast<float*>(level.Heights.data()), level.Columns,
                                                level.Rows, GDT_Float32, 0, 0);
            trap.Check(written == CE_None, target, MessageId::GisCannotComputeOverviews);
        }
    }
    // The COG driver takes a source's overviews as they are and makes its own
    // when the source has none (OVERVIEWS=AUTO).
    WriteByPath(target, [&](const std::string& path) {
        WriteDataset(dataset.get(), srs, BoxOf(mosaic), path, target, options, trap, datum);
    });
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
    if (options.Format == FileFormat::Cog && options.Crs.empty() && FitsInMemory(layout, sheets)) {
        StripWriter strips(sheets, load, layout, options.Threads, target, InMemoryBytes(layout));
        WriteCogInMemory(strips, mosaic, options, target, trap, datum);
        return;
    }
    const std::uint64_t stripBytes = static_cast<std::uint64_t>(layout.Columns) * StripRows * sizeof(float);
    StripWriter strips(sheets, load, layout, options.Threads, target, stripBytes);
    WriteByPath(target, [&](const std::string& path) {
        const OGRSpatialReference srs = SrsOfDatum(mosaic.Datum);
        if (options.Format == FileFormat::GeoTiff && options.Crs.empty()) {
            WriteStrips(strips, mosaic, srs, path, true, options, target, trap);
            return;
        }
        const base::ScratchFile plain(base::PathOfUtf8(target));
        const std::string plainPath = base::Utf8OfPath(plain.Path());
        WriteStrips(strips, mosaic, srs, plainPath, false, options, target, trap);
        const DatasetPtr source(GDALOpenEx(plainPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                           nullptr, nullptr));
        trap.Check(source != nullptr, target, MessageId::GisCannotReadBackMosaic);
        WriteDataset(source.get(), srs, BoxOf(mosaic), path, target, options, trap, datum);
    });
}

}  // namespace korvale::gis
