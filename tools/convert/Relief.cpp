#include "Relief.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "Batch.h"
#include "Tiles.h"
#include "base/OutputFile.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"

namespace korvale::convert {

namespace {

constexpr ReliefOption Options[] = {
    {"--relief", "hillshade, multihillshade, slope, cs or openness"},
    {"--azimuth", "degrees"},
    {"--altitude", "degrees"},
    {"--z-factor", "a number"},
    {"--relief-float", nullptr},
    {"--cs-metric", nullptr},
    {"--radius", "a number of cells"},
};

// Which kinds of map each option applies to, and how they are said.
struct Applies {
    const char* Name;
    bool (*Takes)(raster::ReliefKind);
    const char* Kinds;
};
bool Hillshades(raster::ReliefKind k) { return k == raster::ReliefKind::Hillshade || k == raster::ReliefKind::MultiHillshade; }
bool Azimuthal(raster::ReliefKind k) { return k == raster::ReliefKind::Hillshade; }
bool Slopes(raster::ReliefKind k) { return k == raster::ReliefKind::Slope; }
bool CsMaps(raster::ReliefKind k) { return k == raster::ReliefKind::Cs; }
bool Openness(raster::ReliefKind k) { return k == raster::ReliefKind::Openness; }
constexpr Applies AppliesTo[] = {
    {"--azimuth", Azimuthal, "hillshade"},
    {"--altitude", Hillshades, "hillshade and multihillshade"},
    {"--z-factor", Hillshades, "hillshade and multihillshade"},
    {"--relief-float", Slopes, "slope"},
    {"--cs-metric", CsMaps, "cs"},
    {"--radius", Openness, "openness"},
};

// A number in the C locale's form, the whole text.
std::optional<double> NumberOf(const std::string& text)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || stop != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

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

// The blocks of a strip: columns of ColumnsPerBlock, the strip's rows.
constexpr int ColumnsPerBlock = 256;

std::string Reason(const std::exception& e) { return e.what(); }

const geo::Ellipsoid& EllipsoidOf(dem::DemDatum datum)
{
    return datum == dem::DemDatum::Tokyo ? geo::Bessel1841() : geo::Grs80();
}

// The heights of a single grid's own lattice, warped to crs, in a scratch
// file beside target; what the warp told in outcome.
gis::Outcome WarpedHeights(gis::GisModule& gis, const dem::DemGrid& grid, const std::string& crs, int threads,
                           const std::string& path)
{
    gis::WriteOptions options;
    options.Format = gis::FileFormat::GeoTiff;
    options.Crs = crs;
    options.Threads = threads;
    return gis.WriteGrid(grid, path, options);
}

gis::WriteOptions MapOptions(const Settings& settings, int threads)
{
    gis::WriteOptions options;
    options.Format = settings.Wanted.Cog ? gis::FileFormat::Cog : gis::FileFormat::GeoTiff;
    options.Threads = threads;
    return options;
}

// Writes the map of a raster's whole lattice.
gis::Outcome WriteMapOfRaster(gis::GisModule& gis, const gis::DemRaster& raster, const Settings& settings,
                              const std::string& target, int workers)
{
    return WriteMapOfRegion(gis, LatticeOfRaster(raster, workers), {0, 0, raster.Columns(), raster.Rows()},
                            *settings.Relief, raster.Geo(), raster.CrsWkt(), MapOptions(settings, workers), target);
}

// The outcome of a step that failed before the module was asked.
gis::Outcome Failed(base::Error error)
{
    gis::Outcome outcome;
    outcome.Error = error.what();
    outcome.Failure = std::move(error);
    return outcome;
}

// Warps heights to settings.Crs into a scratch file beside target (by
// warp(path)), then writes the map of the warped grid; the warp's datum
// lines carried over.
template <typename Warp>
gis::Outcome WriteWarpedMap(gis::GisModule& gis, const Settings& settings, const std::string& target, int workers,
                            Warp&& warp)
{
    std::unique_ptr<base::ScratchFile> scratch;
    try {
        scratch = std::make_unique<base::ScratchFile>(base::PathOfUtf8(target));
    } catch (const base::Error& e) {
        return Failed(e);
    }
    const std::string path = base::Utf8OfPath(scratch->Path());
    const gis::Outcome warped = warp(path);
    if (!warped.Ok()) {
        gis::Outcome failed = warped;
        // The scratch file is ours: the failure is the target's.
        if (failed.Failure) {
            failed.Failure = base::Error(target, failed.Failure->Message(), failed.Failure->SystemError());
            failed.Error = failed.Failure->what();
        }
        return failed;
    }
    gis::Outcome outcome;
    try {
        const std::unique_ptr<gis::DemRaster> raster = gis.OpenDemRaster(path);
        outcome = WriteMapOfRaster(gis, *raster, settings, target, workers);
    } catch (const base::Error& e) {
        return Failed(base::Error(target, e.Message(), e.SystemError()));
    }
    if (outcome.Ok()) {
        outcome.Transformation = warped.Transformation;
        outcome.DatumWarnings = warped.DatumWarnings;
        outcome.Warnings.insert(outcome.Warnings.begin(), warped.Warnings.begin(), warped.Warnings.end());
    }
    return outcome;
}

// Parts of a mapping no relief map uses: sheets on the Tokyo datum are
// mapped in their own CRS.
terrain::PointMapping NoMapping(dem::DemDatum)
{
    return [](std::size_t, double*, double*) {};
}

}  // namespace

const ReliefOption* FindReliefOption(std::string_view arg) noexcept
{
    for (const ReliefOption& option : Options) {
        const std::string_view name = option.Name;
        if (arg == name) return &option;
        if (option.What && arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
            return &option;
    }
    return nullptr;
}

std::string SetReliefOption(const ReliefOption& option, const std::string& value, ReliefRequest& request)
{
    const std::string_view name = option.Name;
    raster::ReliefSettings& s = request.Settings;
    auto bad = [&](const char* takes) {
        return "option '" + std::string(name) + "' takes " + takes + ", not '" + value + "'";
    };
    if (name == "--relief") {
        request.Kind = raster::ParseReliefKind(value);
        if (!request.Kind) return bad(option.What);
        s.Kind = *request.Kind;
        return {};
    }
    request.Given.emplace_back(name);
    if (name == "--relief-float") {
        s.SlopeFloat = true;
    } else if (name == "--cs-metric") {
        s.Cs.Metric = true;
    } else if (name == "--radius") {
        const std::optional<double> v = NumberOf(value);
        if (!v || *v < 1 || *v > 1000 || *v != std::floor(*v)) return bad("a whole number of cells from 1 to 1000");
        s.Openness.Radius = static_cast<int>(*v);
    } else {
        const std::optional<double> v = NumberOf(value);
        if (name == "--azimuth") {
            if (!v || *v < 0 || *v > 360) return bad("degrees from 0 to 360");
            s.Hillshade.Azimuth = *v;
        } else if (name == "--altitude") {
            if (!v || *v < 0 || *v > 90) return bad("degrees from 0 to 90");
            s.Hillshade.Altitude = *v;
        } else if (name == "--z-factor") {
            if (!v || !(*v > 0) || *v > 1e6) return bad("a number above 0");
            s.Hillshade.ZFactor = *v;
        }
    }
    return {};
}

std::string ReliefUsageError(const ReliefRequest& request, bool mapOutput)
{
    for (const std::string& given : request.Given) {
        for (const Applies& a : AppliesTo) {
            if (given != a.Name) continue;
            if (!request.Kind) return "option '" + given + "' applies to relief maps: add --relief " + a.Kinds;
            if (!a.Takes(*request.Kind))
                return "option '" + given + "' applies to --relief " + a.Kinds + ", not to --relief " +
                       raster::ReliefKindName(*request.Kind);
        }
    }
    if (request.Kind && !mapOutput) return "option '--relief' applies to GeoTIFF and tile output: add --tif, --cog, --merge or --tiles";
    return {};
}

gis::Outcome WriteMapOfRegion(gis::GisModule& gis, const HeightLattice& lattice, const raster::BlockRect& region,
                              const raster::ReliefSettings& settings, const dem::GeoTransform& geo, std::string crs,
                              const gis::WriteOptions& options, const std::string& target)
{
    const raster::MapForm form = raster::FormOf(settings);
    gis::MapRaster map;
    map.Columns = region.Columns;
    map.Rows = region.Rows;
    map.Bands = form.Bands;
    map.Float = form.Sample == raster::MapSample::Float32;
    if (form.Bands == 1) map.NoData = form.NoData;
    map.Geo = geo;
    map.Crs = std::move(crs);
    gis::Outcome failure;
    std::unique_ptr<gis::MapFile> file = gis.CreateMap(map, target, options, failure);
    if (!file) return failure;

    const int stripRows = std::max(1, file->StripRows());
    const std::size_t cell = static_cast<std::size_t>(form.BytesPerCell());
    const std::size_t line = cell * static_cast<std::size_t>(region.Columns);
    const raster::BlockList blocks = raster::RowMajorBlocks(region.Columns, region.Rows, ColumnsPerBlock, stripRows);
    std::vector<std::uint8_t> strip;
    bool fileFailed = false;
    raster::Pipeline p;
    p.Columns = lattice.Columns;
    p.Rows = lattice.Rows;
    p.Blocks = {blocks.Count, [&](std::size_t i) {
                    raster::BlockRect b = blocks.At(i);
                    b.Column += region.Column;
                    b.Row += region.Row;
                    return b;
                }};
    p.Source = lattice.Cells;
    p.Spacing = lattice.Spacing;
    p.Kernel = raster::ReliefKernel(settings);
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
    p.Workers = std::max(1, options.Threads);
    if (p.Workers > 1) p.Run = PipelineThreads();
    try {
        raster::RunPipeline(p);
    } catch (const base::Error& e) {
        return Failed(e);
    } catch (const std::exception& e) {
        if (fileFailed) return file->Finish();
        return Failed(base::Error(target, base::MessageId::Unexpected, {Reason(e)}));
    }
    return file->Finish();
}

namespace {

// A raster read in bands of BandRows rows across its whole width, each band
// once, its columns on every thread, and kept while blocks need it: blocks
// come row by row, so a band serves the blocks of its rows and the halos of
// those next to it.
class BandedRaster {
public:
    BandedRaster(const gis::DemRaster& raster, int threads) : m_raster(raster), m_threads(threads) {}

    bool Fill(const raster::BlockRect& w, float* heights, std::ptrdiff_t stride)
    {
        const int columns = m_raster.Columns();
        const int top = std::max(w.Row, 0), bottom = std::min(w.Row + w.Rows, m_raster.Rows());
        const int left = std::max(w.Column, 0), right = std::min(w.Column + w.Columns, columns);
        if (top >= bottom || left >= right) return false;
        bool any = false;
        for (int band = top / BandRows; band * BandRows < bottom; ++band) {
            const std::shared_ptr<const std::vector<float>> cells = BandOf(band);
            const int from = std::max(top, band * BandRows), to = std::min(bottom, (band + 1) * BandRows);
            for (int r = from; r < to; ++r) {
                const float* source = cells->data() + static_cast<std::size_t>(r - band * BandRows) * columns + left;
                float* target = heights + static_cast<std::ptrdiff_t>(r - w.Row) * stride + (left - w.Column);
                std::memcpy(target, source, static_cast<std::size_t>(right - left) * sizeof(float));
                for (int c = 0; c < right - left && !any; ++c) any = source[c] != dem::NoData;
            }
        }
        return any;
    }

private:
    static constexpr int BandRows = 256;
    static constexpr std::size_t Kept = 4;        // bands held at once
    static constexpr int ColumnsPerRead = 512;    // a band's columns read by one thread

    using BandCells = std::shared_ptr<const std::vector<float>>;

    BandCells BandOf(int band)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            auto it = std::find_if(m_bands.begin(), m_bands.end(), [&](const Entry& e) { return e.Band == band; });
            if (it == m_bands.end()) break;
            if (it->Cells) return it->Cells;
            m_loaded.wait(lock);  // another thread is reading it
        }
        m_bands.push_back({band, nullptr});
        lock.unlock();
        BandCells cells;
        try {
            cells = Read(band);
        } catch (...) {
            lock.lock();
            std::erase_if(m_bands, [&](const Entry& e) { return e.Band == band; });
            m_loaded.notify_all();
            throw;
        }
        lock.lock();
        for (Entry& e : m_bands)
            if (e.Band == band) e.Cells = cells;
        // The lowest bands are behind the blocks: dropped first.
        while (m_bands.size() > Kept) {
            auto lowest = std::min_element(m_bands.begin(), m_bands.end(), [](const Entry& a, const Entry& b) {
                return (a.Cells != nullptr) > (b.Cells != nullptr) || ((a.Cells != nullptr) == (b.Cells != nullptr) && a.Band < b.Band);
            });
            if (!lowest->Cells) break;
            m_bands.erase(lowest);
        }
        m_loaded.notify_all();
        return cells;
    }

    BandCells Read(int band) const
    {
        const int columns = m_raster.Columns();
        const int first = band * BandRows, rows = std::min(BandRows, m_raster.Rows() - first);
        auto cells = std::make_shared<std::vector<float>>(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), dem::NoData);
        const std::size_t parts = static_cast<std::size_t>((columns + ColumnsPerRead - 1) / ColumnsPerRead);
        base::ForEachParallel(parts, m_threads, [&](std::size_t i) {
            const int column = static_cast<int>(i) * ColumnsPerRead;
            m_raster.Read(column, first, std::min(ColumnsPerRead, columns - column), rows, cells->data() + column, columns);
        });
        return cells;
    }

    struct Entry {
        int Band;
        BandCells Cells;  // null while it is read
    };
    const gis::DemRaster& m_raster;
    int m_threads;
    std::mutex m_mutex;
    std::condition_variable m_loaded;
    std::vector<Entry> m_bands;
};

}  // namespace

HeightLattice LatticeOfRaster(const gis::DemRaster& raster, int threads)
{
    HeightLattice lattice;
    lattice.Columns = raster.Columns();
    lattice.Rows = raster.Rows();
    auto bands = std::make_shared<BandedRaster>(raster, threads);
    lattice.Cells = [bands](const raster::BlockRect& w, float* heights, std::ptrdiff_t stride) {
        return bands->Fill(w, heights, stride);
    };
    const gis::CrsGround ground = raster.Ground();
    const dem::GeoTransform& geo = raster.Geo();
    if (ground.Geographic) {
        // Bessel's datum by its axis, else GRS80, from which WGS 84 differs by
        // a tenth of a millimetre in its minor axis.
        const bool bessel = std::abs(ground.SemiMajorAxis - geo::Bessel1841().SemiMajorAxis * 1000.0) < 1.0;
        lattice.Spacing = raster::GeographicSpacing(geo, bessel ? geo::Bessel1841() : geo::Grs80());
    } else {
        lattice.Spacing = raster::PlaneSpacing(geo.ColumnStep * ground.MetresPerUnit, geo.RowStep * ground.MetresPerUnit);
    }
    return lattice;
}

ReliefInputs::ReliefInputs(const std::vector<Input>& inputs, dem::SeaHeights sea, int threads)
    : m_failures(std::make_shared<terrain::GridFailures>())
{
    std::vector<const Input*> grids;
    for (const Input& input : inputs)
        if (input.Error.empty() && input.Skipped.empty() && input.Kind != InputKind::GeoTiff) grids.push_back(&input);
    // Sheets are read whole for their lattice: on every thread.
    std::vector<std::optional<terrain::GridInput>> lattices(grids.size());
    std::vector<std::string> errors(grids.size());
    base::ForEachParallel(grids.size(), threads, [&](std::size_t i) {
        try {
            lattices[i] = GridInputOfInput(*grids[i], sea);
        } catch (const std::exception& e) {
            errors[i] = Reason(e);
        }
    });
    std::vector<const Input*> read;  // the inputs of m_grids
    for (std::size_t i = 0; i < grids.size(); ++i) {
        if (!lattices[i]) {
            m_places[grids[i]].Error = errors[i];
            continue;
        }
        read.push_back(grids[i]);
        m_grids.push_back(std::move(*lattices[i]));
    }
    if (!m_grids.empty()) m_layers = terrain::LayersOfGrids(m_grids, std::size_t{256} << 20, NoMapping, m_failures);
    // The layers keep the grids' loaders; the copies here keep their lattices.
    for (terrain::GridInput& g : m_grids) g.Load = nullptr;
    for (std::size_t l = 0; l < m_layers.size(); ++l)
        for (std::size_t m = 0; m < m_layers[l].Members.size(); ++m) {
            const std::size_t g = m_layers[l].Members[m].Grid;
            m_places[read[g]] = {l, m, g, {}};
        }
    // Many inputs run side by side; a few share the threads.
    m_workers = std::max(1, threads / std::max<int>(1, static_cast<int>(inputs.size())));
}

gis::Outcome ReliefInputs::Write(const Input& input, Worker& worker, const Settings& settings,
                                 const std::string& target) const
{
    gis::GisModule& gis = *worker.Gis;
    if (input.Kind == InputKind::GeoTiff) {
        if (!settings.Crs.empty())
            return Failed(base::Error(input.Path, base::MessageId::Unexpected,
                                      {"a GeoTIFF's relief map is made on its own grid, without --crs"}));
        try {
            const std::unique_ptr<gis::DemRaster> raster = gis.OpenDemRaster(base::Utf8OfPath(input.File));
            return WriteMapOfRaster(gis, *raster, settings, target, m_workers);
        } catch (const base::Error& e) {
            return Failed(e);
        }
    }
    if (!settings.Crs.empty()) {
        dem::DemGrid grid;
        try {
            grid = GridOf(input, settings.Sea, &worker);
        } catch (const base::Error& e) {
            return Failed(e);
        } catch (const std::exception& e) {
            return Failed(base::Error(input.Path, base::MessageId::Unexpected, {Reason(e)}));
        }
        return WriteWarpedMap(gis, settings, target, m_workers, [&](const std::string& path) {
            return WarpedHeights(gis, grid, settings.Crs, m_workers, path);
        });
    }
    const auto found = m_places.find(&input);
    if (found == m_places.end() || !found->second.Error.empty())
        return Failed(base::Error(input.Path, base::MessageId::Unexpected,
                                  {found == m_places.end() ? std::string("not among the run's inputs") : found->second.Error}));
    const Place place = found->second;
    const terrain::TerrainLayer& layer = m_layers[place.Layer];
    const terrain::GridInput& grid = m_grids[place.Grid];
    // The layer's cells, the input's own over them where it lies (a newer
    // survey of the same place does not replace them in its own map).
    HeightLattice lattice;
    lattice.Columns = layer.Lattice.Columns;
    lattice.Rows = layer.Lattice.Rows;
    const std::shared_ptr<terrain::GridFailures> failures = m_failures;
    const std::string path = input.Path;
    lattice.Cells = [&layer, place, failures, path](const raster::BlockRect& w, float* heights, std::ptrdiff_t stride) {
        const bool any = layer.Lattice.Cells(w, heights, stride);
        if (!layer.MemberCells(place.Member, w, heights, stride))
            throw base::Error(path, base::MessageId::Unexpected, {failures->ReasonOf(place.Grid)});
        return any;
    };
    lattice.Spacing = raster::GeographicSpacing(layer.Lattice.Geo, EllipsoidOf(grid.Datum));
    const raster::BlockRect region = layer.Members[place.Member].Rect;
    return WriteMapOfRegion(gis, lattice, region, *settings.Relief, grid.Geo,
                            "EPSG:" + std::to_string(dem::EpsgOfDatum(grid.Datum)), MapOptions(settings, m_workers),
                            target);
}

ConvertResult WriteReliefMosaicOf(gis::GisModule& gis, const std::vector<const Input*>& sheets,
                                  std::vector<gis::MosaicSheet> layouts, const Settings& settings,
                                  const base::InputSet& inputs, int threads)
{
    ConvertResult result;
    const std::string target = base::Utf8OfPath(settings.Merge);
    auto told = [&](const gis::Outcome& outcome) {
        if (outcome.Ok())
            result.Wrote = true;
        else
            result.Errors.push_back(outcome.Error);
        result.Warnings.insert(result.Warnings.end(), outcome.Warnings.begin(), outcome.Warnings.end());
        result.Transformation = outcome.Transformation;
        result.DatumWarnings = outcome.DatumWarnings;
    };
    try {
        inputs.Check(settings.Merge);
    } catch (const std::exception& e) {
        result.Errors.emplace_back(e.what());
        return result;
    }
    if (std::string mixed = MixedProducts(layouts, target); !mixed.empty()) {
        result.Errors.push_back(std::move(mixed));
        return result;
    }
    if (!settings.Crs.empty()) {
        // The heights' mosaic warped as --merge --crs writes it, then its map.
        const dem::SeaHeights sea = settings.Sea;
        told(WriteWarpedMap(gis, settings, target, threads, [&](const std::string& path) {
            gis::WriteOptions options;
            options.Format = gis::FileFormat::GeoTiff;
            options.Crs = settings.Crs;
            options.Threads = threads;
            return gis.WriteMosaic(layouts, [&](std::size_t i) { return GridOf(*sheets[i], sea); }, path, options);
        }));
        return result;
    }
    std::vector<terrain::GridInput> grids;
    try {
        for (const Input* sheet : sheets) grids.push_back(GridInputOfInput(*sheet, settings.Sea));
    } catch (const std::exception& e) {
        result.Errors.push_back(target + ": " + e.what());
        return result;
    }
    for (const terrain::GridInput& g : grids) {
        if (g.Datum != grids.front().Datum) {
            result.Errors.push_back(target + ": a mosaic takes sheets of one datum; " + g.Name + " is on EPSG:" +
                                    std::to_string(dem::EpsgOfDatum(g.Datum)) + ", " + grids.front().Name +
                                    " on EPSG:" + std::to_string(dem::EpsgOfDatum(grids.front().Datum)));
            return result;
        }
    }
    const dem::DemDatum datum = grids.front().Datum;
    auto failures = std::make_shared<terrain::GridFailures>();
    std::vector<terrain::TerrainLayer> layers;
    try {
        layers = terrain::LayersOfGrids(grids, std::size_t{256} << 20, NoMapping, failures);
    } catch (const std::exception& e) {
        result.Errors.push_back(target + ": " + e.what());
        return result;
    }
    if (layers.size() != 1) {
        result.Errors.push_back(target + ": a mosaic takes sheets on one lattice; " + layers[1].Name +
                                " is not on that of " + layers[0].Name);
        return result;
    }
    const terrain::TerrainLayer& layer = layers.front();
    HeightLattice lattice{layer.Lattice.Columns, layer.Lattice.Rows, layer.Lattice.Cells,
                          raster::GeographicSpacing(layer.Lattice.Geo, EllipsoidOf(datum))};
    told(WriteMapOfRegion(gis, lattice, {0, 0, lattice.Columns, lattice.Rows}, *settings.Relief, layer.Lattice.Geo,
                          "EPSG:" + std::to_string(dem::EpsgOfDatum(datum)), MapOptions(settings, threads), target));
    for (const std::string& line : failures->Lines()) result.Errors.push_back(line);
    return result;
}

}  // namespace korvale::convert
