#include "MapFiles.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Batch.h"
#include "base/MemoryBudget.h"
#include "base/Utf8Path.h"
#include "gis/GisLoader.h"
#include "tiff/Deflate.h"
#include "tiff/Predictor.h"
#include "tiff/TiffWriter.h"

namespace korvale::convert {

namespace {

// The blocks of a strip written through the GIS module: columns of
// ColumnsPerBlock, the strip's rows.
constexpr int ColumnsPerBlock = 256;
// A map written by the program itself stays within classic TIFF, which
// every reader of its layout takes.
constexpr double MaxTiffBytes = 3.5 * 1024 * 1024 * 1024;
constexpr std::uint64_t SpooledBytes = std::uint64_t{64} << 20;

// Fills cells of one map cell each with the value of a cell without one.
void FillNoData(const raster::MapForm& form, std::uint8_t* cells, std::size_t count)
{
    if (form.Bands == 4) {
        std::memset(cells, 0, count * 4);
    } else if (form.Sample == raster::MapSample::Byte) {
        std::memset(cells, static_cast<int>(form.NoData), count);
    } else {
        const float v = static_cast<float>(form.NoData);
        for (std::size_t i = 0; i < count; ++i) std::memcpy(cells + 4 * i, &v, 4);
    }
}

// The region's blocks in the order of the file: rows of blocks of
// columns x rows, west to east, in lattice coordinates.
raster::BlockList BlocksOf(const raster::BlockRect& region, int columns, int rows)
{
    const raster::BlockList blocks = raster::RowMajorBlocks(region.Columns, region.Rows, columns, rows);
    return {blocks.Count, [blocks, region](std::size_t i) {
                raster::BlockRect b = blocks.At(i);
                b.Column += region.Column;
                b.Row += region.Row;
                return b;
            }};
}

raster::Pipeline PipelineOf(const HeightLattice& lattice, const raster::ReliefSettings& settings, int threads)
{
    raster::Pipeline p;
    p.Columns = lattice.Columns;
    p.Rows = lattice.Rows;
    p.Source = lattice.Cells;
    p.Spacing = lattice.Spacing;
    p.Kernel = raster::ReliefKernel(settings);
    p.Workers = std::max(1, threads);
    if (p.Workers > 1) p.Run = PipelineThreads();
    return p;
}

// The map's blocks in flight, the kernel's scratch (a CS map's, about 24
// bytes a window cell on each worker) and what the file holds at once
// (bytes), reserved of the run's memory budget.
base::MemoryBudget::Reservation ReserveMap(const raster::Pipeline& p, int blockColumns, int blockRows, std::uint64_t file,
                                           const std::string& target)
{
    const std::uint64_t window = static_cast<std::uint64_t>(blockColumns + 2 * p.Kernel.Halo) *
                                 static_cast<std::uint64_t>(blockRows + 2 * p.Kernel.Halo);
    const std::uint64_t scratch = static_cast<std::uint64_t>(p.Workers) * window * 24;
    return base::ProcessMemoryBudget().Reserve(raster::PipelineMemory(p, blockColumns, blockRows) + scratch + file, target);
}

// Runs the pipeline; what a block's making threw as the map's outcome.
template <typename Finish>
gis::Outcome Run(const raster::Pipeline& p, const std::string& target, bool& fileFailed, Finish&& finish)
{
    try {
        raster::RunPipeline(p);
    } catch (const base::Error& e) {
        return fileFailed ? finish() : FailedMap(e);
    } catch (const std::exception& e) {
        return fileFailed ? finish() : FailedMap(base::Error(target, base::MessageId::Unexpected, {e.what()}));
    }
    return finish();
}

// What the module's file of the map says of it: its size, samples, nodata
// and place.
gis::MapRaster Described(const raster::MapForm& form, const raster::BlockRect& region, const MapPlace& place)
{
    gis::MapRaster d;
    d.Columns = region.Columns;
    d.Rows = region.Rows;
    d.Bands = form.Bands;
    d.Float = form.Sample == raster::MapSample::Float32;
    if (form.Bands == 1) d.NoData = form.NoData;
    d.Geo = place.Geo;
    return d;
}

// The map written by the program itself: each block a tile of the file,
// compressed on the worker that made it, held until the directory that
// leads the file is known: in memory, or beside the target for a map of
// more than SpooledBytes cells (a map may be gigabytes; a small one does not
// pay for the hidden file).
gis::Outcome WriteTiled(const HeightLattice& lattice, const raster::BlockRect& region, const raster::ReliefSettings& settings,
                        const MapPlace& place, int threads, const std::string& target)
{
    constexpr int Side = 256;
    const raster::MapForm form = raster::FormOf(settings);
    tiff::TiffLayout layout;
    layout.Levels = {{region.Columns, region.Rows}};
    layout.TileColumns = layout.TileRows = Side;
    layout.Cog = false;
    layout.Bands = form.Bands;
    layout.Float = form.Sample == raster::MapSample::Float32;
    if (form.Bands == 1) layout.NoData = form.NoData;
    layout.Geo = place.Geo;
    layout.Keys = *place.Keys;
    layout.Compression = 8;  // DEFLATE
    layout.Predictor = layout.Float ? 3 : 2;
    // Byte maps compress at DEFLATE's first level: a hillshade of 4394 x 1500
    // cells to 3.72 MB against level 6's 3.55 MB, a CS map of 4393 x 1798 to
    // 15.0 MB against 15.3 MB, each in a fraction of the time.
    const int level = layout.Float ? 6 : 1;
    const std::size_t cell = static_cast<std::size_t>(form.BytesPerCell());
    const std::uint64_t mapBytes = static_cast<std::uint64_t>(cell) * static_cast<std::uint64_t>(region.Columns) *
                                static_cast<std::uint64_t>(region.Rows);
    const bool onDisk = mapBytes > SpooledBytes;
    raster::Pipeline p = PipelineOf(lattice, settings, threads);
    p.Blocks = BlocksOf(region, Side, Side);
    base::MemoryBudget::Reservation memory;
    std::unique_ptr<tiff::TiffWriter> writer;
    try {
        // Encoded tiles are no larger than their cells (but for a few bytes
        // of DEFLATE's framing, well within a tile's padding).
        memory = ReserveMap(p, Side, Side, onDisk ? 0 : mapBytes, target);
        writer = std::make_unique<tiff::TiffWriter>(target, layout, onDisk);
    } catch (const base::Error& e) {
        return FailedMap(e);
    }
    const auto encode = [&](const std::uint8_t* cells, int columns, int rows, std::ptrdiff_t stride) {
        const std::string raw = tiff::PredictedTile(cells, columns, rows, stride, Side, Side, layout.Bands, layout.Float);
        return tiff::DeflateStream(raw.data(), raw.size(), level);
    };
    p.Encode = [&](const raster::BlockRect& block, const std::uint8_t* cells, std::ptrdiff_t stride) {
        return encode(cells, block.Columns, block.Rows, stride);
    };
    bool fileFailed = false;  // a failure of the file is a base::Error, told as it is
    std::vector<std::uint8_t> none;
    p.Sink = [&](const raster::BlockOut& out) {
        if (out.Cells) {
            writer->AddTile(0, out.Encoded);
            return;
        }
        // Written whole rather than left out: every reader then sees the
        // map's own value there (0 of a hillshade, 255 of a byte slope).
        none.resize(cell * static_cast<std::size_t>(out.Block.Columns) * static_cast<std::size_t>(out.Block.Rows));
        FillNoData(form, none.data(), none.size() / cell);
        writer->AddTile(0, encode(none.data(), out.Block.Columns, out.Block.Rows,
                                  static_cast<std::ptrdiff_t>(cell) * out.Block.Columns));
    };
    return Run(p, target, fileFailed, [&]() -> gis::Outcome {
        try {
            writer->Finish(base::DirectoryFlush::EachFile);
        } catch (const base::Error& e) {
            return FailedMap(e);
        }
        return {};
    });
}

// The map written by the GIS module: the blocks gathered into the file's
// strips, each handed on as it completes.
gis::Outcome WriteThroughModule(gis::GisModule*& gis, const HeightLattice& lattice, const raster::BlockRect& region,
                                const raster::ReliefSettings& settings, const MapPlace& place,
                                const gis::WriteOptions& options, const std::string& target)
{
    const raster::MapForm form = raster::FormOf(settings);
    gis::MapRaster map = Described(form, region, place);
    map.Crs = place.Crs;
    gis::Outcome failure;
    std::unique_ptr<gis::MapFile> file;
    try {
        file = GisOf(gis).CreateMap(map, target, options, failure);
    } catch (const base::Error& e) {
        return FailedMap(base::Error(target, e.Message(), e.SystemError()));
    }
    if (!file) return failure;

    const std::size_t cell = static_cast<std::size_t>(form.BytesPerCell());
    const std::size_t line = cell * static_cast<std::size_t>(region.Columns);
    std::vector<std::uint8_t> strip;
    bool fileFailed = false;
    raster::Pipeline p = PipelineOf(lattice, settings, options.Threads);
    const int stripRows = std::max(1, file->StripRows());
    p.Blocks = BlocksOf(region, ColumnsPerBlock, stripRows);
    base::MemoryBudget::Reservation memory;
    try {
        memory = ReserveMap(p, ColumnsPerBlock, stripRows, line * static_cast<std::uint64_t>(stripRows), target);
    } catch (const base::Error& e) {
        return FailedMap(e);
    }
    // Blocks come row by row: a strip is complete with its last block.
    p.Sink = [&](const raster::BlockOut& out) {
        const int column = out.Block.Column - region.Column, first = out.Block.Row - region.Row;
        if (column == 0) strip.resize(line * static_cast<std::size_t>(out.Block.Rows));
        std::uint8_t* to = strip.data() + static_cast<std::size_t>(column) * cell;
        const std::size_t width = static_cast<std::size_t>(out.Block.Columns);
        for (int r = 0; r < out.Block.Rows; ++r, to += line) {
            if (out.Cells)
                std::memcpy(to, out.Cells + r * out.Stride, width * cell);
            else
                FillNoData(form, to, width);
        }
        if (column + out.Block.Columns == region.Columns && !file->AddRows(first, out.Block.Rows, strip.data())) {
            fileFailed = true;
            throw std::runtime_error("the file cannot be written");  // Finish says why
        }
    };
    return Run(p, target, fileFailed, [&] { return file->Finish(); });
}

// A raster read in bands of BandRows rows across its whole width, each band
// once and kept while blocks need it: blocks come row by row, so a band
// serves the blocks of its rows and the halos of those next to it. A band is
// read in parts of ColumnsPerRead columns by the workers that need it: each
// one that comes for a band being read takes the next part instead of
// waiting, so the pipeline's own threads read it, and no thread is started.
class BandedCells {
public:
    using Read = std::function<void(int column, int row, int columns, int rows, float* heights, std::ptrdiff_t stride)>;

    BandedCells(int columns, int rows, Read read) : m_columns(columns), m_rows(rows), m_read(std::move(read)) {}

    bool Fill(const raster::BlockRect& w, float* heights, std::ptrdiff_t stride)
    {
        const int top = std::max(w.Row, 0), bottom = std::min(w.Row + w.Rows, m_rows);
        const int left = std::max(w.Column, 0), right = std::min(w.Column + w.Columns, m_columns);
        if (top >= bottom || left >= right) return false;
        bool any = false;
        for (int band = top / BandRows; band * BandRows < bottom; ++band) {
            const Cells cells = BandOf(band);
            const int from = std::max(top, band * BandRows), to = std::min(bottom, (band + 1) * BandRows);
            for (int r = from; r < to; ++r) {
                const float* source = cells->data() + static_cast<std::size_t>(r - band * BandRows) * m_columns + left;
                float* target = heights + static_cast<std::ptrdiff_t>(r - w.Row) * stride + (left - w.Column);
                std::memcpy(target, source, static_cast<std::size_t>(right - left) * sizeof(float));
                for (int c = 0; c < right - left && !any; ++c) any = source[c] != dem::NoData;
            }
        }
        return any;
    }

private:
    static constexpr int BandRows = 256;
    static constexpr std::size_t Kept = 5;      // bands held at once (BandedBytes)
    static constexpr int ColumnsPerRead = 256;  // a part of a band, read by one thread

    using Cells = std::shared_ptr<const std::vector<float>>;

    struct Band {
        std::shared_ptr<std::vector<float>> Cells;
        int Parts = 0, Next = 0, Done = 0;
        bool Complete = false;
        std::exception_ptr Error;
    };

    Cells BandOf(int band)
    {
        std::unique_lock lock(m_mutex);
        const Cells cells = Take(band, lock);
        // The blocks below will need the next band: it is begun now, while
        // the other workers make the blocks of this one.
        if ((band + 1) * BandRows < m_rows && !m_bands.count(band + 1)) Take(band + 1, lock);
        return cells;
    }

    // The band, read here in part or whole when it is not yet; the lock is
    // held on entry and on return.
    Cells Take(int number, std::unique_lock<std::mutex>& lock)
    {
        auto found = m_bands.find(number);
        if (found == m_bands.end()) {
            auto band = std::make_shared<Band>();
            const int rows = std::min(BandRows, m_rows - number * BandRows);
            band->Cells = std::make_shared<std::vector<float>>(
                static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(rows), dem::NoData);
            band->Parts = (m_columns + ColumnsPerRead - 1) / ColumnsPerRead;
            found = m_bands.emplace(number, std::move(band)).first;
            Evict(number);
        }
        const std::shared_ptr<Band> band = found->second;
        while (band->Next < band->Parts && !band->Error) {
            const int part = band->Next++;
            lock.unlock();
            std::exception_ptr error;
            try {
                const int column = part * ColumnsPerRead;
                m_read(column, number * BandRows, std::min(ColumnsPerRead, m_columns - column),
                       static_cast<int>(band->Cells->size() / static_cast<std::size_t>(m_columns)),
                       band->Cells->data() + column, m_columns);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !band->Error) band->Error = error;
            if (++band->Done == band->Parts || band->Error) m_changed.notify_all();
        }
        m_changed.wait(lock, [&] { return band->Done == band->Parts || band->Error; });
        if (band->Error) {
            // Told to every block that needs it; a later block tries again.
            if (const auto it = m_bands.find(number); it != m_bands.end() && it->second == band) m_bands.erase(it);
            std::rethrow_exception(band->Error);
        }
        band->Complete = true;
        return band->Cells;
    }

    // The lowest complete bands are behind the blocks: dropped first.
    void Evict(int keep)
    {
        while (m_bands.size() > Kept) {
            auto lowest = std::find_if(m_bands.begin(), m_bands.end(),
                                       [&](const auto& entry) { return entry.second->Complete && entry.first != keep; });
            if (lowest == m_bands.end()) break;
            m_bands.erase(lowest);
        }
    }

    int m_columns, m_rows;
    Read m_read;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, std::shared_ptr<Band>> m_bands;  // by number, lowest first
};

// The spacing of a raster's rows: metres per unit, or per degree at each
// row's latitude on Bessel's ellipsoid (told by its axis) or GRS80's (from
// which WGS 84 differs by a tenth of a millimetre in its minor axis).
raster::SpacingOfRow SpacingOf(bool geographic, double metresPerUnit, double semiMajorAxis, const dem::GeoTransform& geo)
{
    if (!geographic) return raster::PlaneSpacing(geo.ColumnStep * metresPerUnit, geo.RowStep * metresPerUnit);
    const bool bessel = std::abs(semiMajorAxis - geo::Bessel1841().SemiMajorAxis * 1000.0) < 1.0;
    return raster::GeographicSpacing(geo, bessel ? geo::Bessel1841() : geo::Grs80());
}

// The bands a banded lattice of these columns holds at most, bytes.
std::uint64_t BandedBytes(int columns) { return std::uint64_t{5} * 256 * static_cast<std::uint64_t>(columns) * sizeof(float); }

template <typename Raster>
HeightLattice BandedLattice(const Raster& raster, raster::SpacingOfRow spacing)
{
    HeightLattice lattice;
    lattice.Columns = raster.Columns();
    lattice.Rows = raster.Rows();
    auto bands = std::make_shared<BandedCells>(
        lattice.Columns, lattice.Rows,
        [&raster](int column, int row, int columns, int rows, float* heights, std::ptrdiff_t stride) {
            raster.Read(column, row, columns, rows, heights, stride);
        });
    lattice.Cells = [bands](const raster::BlockRect& w, float* heights, std::ptrdiff_t stride) {
        return bands->Fill(w, heights, stride);
    };
    lattice.Spacing = std::move(spacing);
    return lattice;
}

}  // namespace

gis::GisModule& GisOf(gis::GisModule*& gis)
{
    if (!gis) gis = &gis::LoadGisModule();
    return *gis;
}

gis::Outcome FailedMap(base::Error error)
{
    gis::Outcome outcome;
    outcome.Error = error.what();
    outcome.Failure = std::move(error);
    return outcome;
}

gis::Outcome WriteMapOfRegion(gis::GisModule*& gis, const HeightLattice& lattice, const raster::BlockRect& region,
                              const raster::ReliefSettings& settings, const MapPlace& place,
                              const gis::WriteOptions& options, const std::string& target)
{
    const double bytes = static_cast<double>(raster::FormOf(settings).BytesPerCell()) * region.Columns * region.Rows;
    if (options.Format == gis::FileFormat::GeoTiff && options.Crs.empty() && place.Keys && bytes <= MaxTiffBytes)
        return WriteTiled(lattice, region, settings, place, options.Threads, target);
    return WriteThroughModule(gis, lattice, region, settings, place, options, target);
}

gis::Outcome WriteMapOfFile(gis::GisModule*& gis, const std::filesystem::path& dem, const raster::ReliefSettings& settings,
                            const gis::WriteOptions& options, const std::string& target)
{
    try {
        if (options.Format == gis::FileFormat::GeoTiff) {
            if (const std::unique_ptr<tiff::GeoTiffReader> reader = tiff::GeoTiffReader::Open(dem)) {
                const base::MemoryBudget::Reservation bands =
                    base::ProcessMemoryBudget().Reserve(BandedBytes(reader->Columns()), target);
                const tiff::KeysGround& g = reader->Ground();
                const HeightLattice lattice = BandedLattice(*reader, SpacingOf(g.Geographic, g.MetresPerUnit, g.SemiMajorAxis, reader->Geo()));
                return WriteMapOfRegion(gis, lattice, {0, 0, reader->Columns(), reader->Rows()}, settings,
                                        {reader->Geo(), {}, reader->Keys()}, options, target);
            }
        }
        const std::unique_ptr<gis::DemRaster> raster = GisOf(gis).OpenDemRaster(base::Utf8OfPath(dem));
        const base::MemoryBudget::Reservation bands =
            base::ProcessMemoryBudget().Reserve(BandedBytes(raster->Columns()), target);
        const gis::CrsGround g = raster->Ground();
        const HeightLattice lattice =
            BandedLattice(*raster, SpacingOf(g.Geographic, g.MetresPerUnit, g.SemiMajorAxis, raster->Geo()));
        return WriteMapOfRegion(gis, lattice, {0, 0, raster->Columns(), raster->Rows()}, settings,
                                {raster->Geo(), raster->CrsWkt(), {}}, options, target);
    } catch (const base::Error& e) {
        return FailedMap(e);
    }
}

}  // namespace korvale::convert
