/*
 * Draws relief maps, either one for each input or one for a whole mosaic. The ReliefInputs
 * constructor reads the lattice of every usable sheet, groups the sheets into layers and notes
 * where each one lies; Write and Around then only look those places up, so they rely on its work.
 * A sheet's map is drawn as a window of its layer, which lets the shading see the neighbouring
 * cells. When another CRS is asked for, the heights are first warped to a scratch file and the map
 * is made from that, for single sheets and mosaics alike. Failures come back in the outcome or
 * result, under the target's or the input's name.
 */
#include "Relief.h"

#include <algorithm>

#include "Latest.h"
#include "Tiles.h"
#include "base/OutputFile.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"

namespace korvale::convert {

namespace {

// The Tokyo datum is defined on the Bessel ellipsoid; the other datums are measured on GRS80. The
// choice affects the cell spacing computed from degrees.
const geo::Ellipsoid& EllipsoidOf(dem::DemDatum datum)
{
    return datum == dem::DemDatum::Tokyo ? geo::Bessel1841() : geo::Grs80();
}

MapPlace PlaceOf(const dem::GeoTransform& geo, dem::DemDatum datum)
{
    const int epsg = dem::EpsgOfDatum(datum);
    return {geo, "EPSG:" + std::to_string(epsg), tiff::GeographicKeys(epsg)};
}

// No CRS is set here: on the warped route the scratch grid is already in the requested one, and
// the map must not be warped again.
gis::WriteOptions MapOptions(const Settings& settings, int threads)
{
    gis::WriteOptions options;
    options.Format = settings.Wanted.Cog ? gis::FileFormat::Cog : gis::FileFormat::GeoTiff;
    options.Threads = threads;
    return options;
}

// Warps heights to settings.Crs into a scratch file beside target (by
// warp(path)), then writes the map of the warped grid; the warp's datum
// lines carried over.
template <typename Warp>
gis::Outcome WriteWarpedMap(gis::GisModule*& gis, const Settings& settings, const std::string& target, int workers,
                            Warp&& warp)
{
    // Declared outside the try block, because the file has to last until the map has been made
    // from it.
    std::unique_ptr<base::ScratchFile> scratch;
    try {
        GisOf(gis);
        scratch = std::make_unique<base::ScratchFile>(base::PathOfUtf8(target));
    } catch (const base::Error& e) {
        return FailedMap(e);
    }
    const gis::Outcome warped = warp(*gis, base::Utf8OfPath(scratch->Path()));
    if (!warped.Ok()) {
        gis::Outcome failed = warped;
        // The scratch file is ours: the failure is the target's.
        failed.Failure = base::Error(target, failed.Failure->Message(), failed.Failure->SystemError());
        // The text is rebuilt from the new Failure, so that both name the target.
        failed.Error = failed.Failure->what();
        return failed;
    }
    gis::Outcome outcome = WriteMapOfFile(gis, scratch->Path(), *settings.Relief, MapOptions(settings, workers), target);
    // The map step may also blame the scratch file, a name that means nothing to the user, so that
    // failure is moved to the target too. Failures under another path keep it.
    if (!outcome.Ok() && outcome.Failure->Path() == base::Utf8OfPath(scratch->Path()))
        outcome = FailedMap(base::Error(target, outcome.Failure->Message(), outcome.Failure->SystemError()));
    // The map step sees a grid that is already warped, so only the warp can tell which
    // transformation was used. Its warnings go first, in the order of the work.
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
    // Leaves the coordinates as they are.
    return [](std::size_t, double*, double*) {};
}

}  // namespace

// Reads all sheets up front, since a map needs its neighbours' cells. A sheet that can't be read
// doesn't end the run: its reason is kept for Write to return. Threads are divided among the
// inputs, with at least one each: 16 threads give 4 inputs 4 workers each, and 40 inputs 1 each.
ReliefInputs::ReliefInputs(const std::vector<Input>& inputs, dem::SeaHeights sea, int threads)
    : m_failures(std::make_shared<terrain::GridFailures>())
{
    std::vector<const Input*> grids;
    for (const Input& input : inputs)
        if (input.Error.empty() && input.Skipped.empty() && input.Kind != InputKind::GeoTiff) grids.push_back(&input);
    // Sheets are read whole for their lattice: on every thread.
    std::vector<std::optional<terrain::GridInput>> lattices(grids.size());
    // Each task writes only to the slots of its own index, so no lock is needed and the input
    // order survives.
    std::vector<std::string> errors(grids.size());
    base::ForEachParallel(grids.size(), threads, [&](std::size_t i) {
        try {
            lattices[i] = GridInputOfInput(*grids[i], sea);
        } catch (const std::exception& e) {
            errors[i] = e.what();
        }
    });
    std::vector<const Input*> read;  // the inputs of m_grids
    for (std::size_t i = 0; i < grids.size(); ++i) {
        if (!lattices[i]) {
            m_places[grids[i]->Path].Error = errors[i];
            continue;
        }
        // Grown in step with m_grids, so one index serves both. If the second of three sheets
        // fails, the third has index 1 in each.
        read.push_back(grids[i]);
        m_grids.push_back(std::move(*lattices[i]));
    }
    if (!m_grids.empty()) {
        base::MemoryBudget& budget = base::ProcessMemoryBudget();
        const std::uint64_t cache = GridCacheBytesOf(budget);
        // Held as a member, so that the reservation lasts as long as the layers whose cache it
        // accounts for.
        m_cache = budget.Reserve(cache, "the grids around the relief maps");
        m_layers = terrain::LayersOfGrids(m_grids, static_cast<std::size_t>(cache), NoMapping, m_failures);
    }
    // The layers keep the grids' loaders; the copies here keep their lattices.
    for (terrain::GridInput& g : m_grids) g.Load = nullptr;
    for (std::size_t l = 0; l < m_layers.size(); ++l)
        for (std::size_t m = 0; m < m_layers[l].Members.size(); ++m) {
            // Members refer to grids by their index in m_grids, which is also the index in read.
            const std::size_t g = m_layers[l].Members[m].Grid;
            m_places[read[g]->Path] = {l, m, g, {}};
        }
    // Moved only now, as the loop above still looks up paths in it.
    m_inputOfGrid = std::move(read);
    // Many inputs run side by side; a few share the threads.
    m_workers = std::max(1, threads / std::max<int>(1, static_cast<int>(inputs.size())));
}

// Takes one of three routes: a GeoTIFF on its own grid, a sheet warped to another CRS, or a window
// of the layer. The object is not changed; what a call needs to alter lives in the worker.
gis::Outcome ReliefInputs::Write(const Input& input, Worker& worker, const Settings& settings,
                                 const std::string& target) const
{
    const gis::WriteOptions options = MapOptions(settings, m_workers);
    if (input.Kind == InputKind::GeoTiff) {
        if (!settings.Crs.empty())
            return FailedMap(base::Error(input.Path, base::MessageId::Unexpected,
                                         {"a GeoTIFF's relief map is made on its own grid, without --crs"}));
        gis::Outcome outcome = WriteMapOfFile(worker.Gis, input.File, *settings.Relief, options, target);
        return outcome;
    }
    // This route maps the sheet's own cells alone; the layers are not consulted.
    if (!settings.Crs.empty()) {
        dem::DemGrid grid;
        try {
            grid = GridOf(input, settings.Sea, &worker);
        } catch (const base::Error& e) {
            return FailedMap(e);
        } catch (const std::exception& e) {
            return FailedMap(base::Error(input.Path, base::MessageId::Unexpected, {e.what()}));
        }
        return WriteWarpedMap(worker.Gis, settings, target, m_workers, [&](gis::GisModule& gis, const std::string& path) {
            gis::WriteOptions warp;
            warp.Crs = settings.Crs;
            warp.Threads = m_workers;
            return gis.WriteGrid(grid, path, warp);
        });
    }
    const auto found = m_places.find(input.Path);
    if (found == m_places.end() || !found->second.Error.empty())
        return FailedMap(base::Error(input.Path, base::MessageId::Unexpected,
                                     {found == m_places.end() ? std::string("not among the run's inputs") : found->second.Error}));
    // Copied, and the cell reader below captures the copy by value. The layer is captured by
    // reference and stays in m_layers.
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
        // Must come after the layer's cells, because it writes over them in the same buffer. A
        // failure to read the sheet's own cells ends its map with the recorded reason.
        if (!layer.MemberCells(place.Member, w, heights, stride))
            throw base::Error(path, base::MessageId::Unexpected, {failures->ReasonOf(place.Grid)});
        return any;
    };
    // Spacing follows the layer's origin, since rows are counted on the layer's lattice. The map's
    // place below uses the sheet's own transform, since the region starts at that sheet's corner.
    lattice.Spacing = raster::GeographicSpacing(layer.Lattice.Geo, EllipsoidOf(grid.Datum));
    return WriteMapOfRegion(worker.Gis, lattice, layer.Members[place.Member].Rect, *settings.Relief,
                            PlaceOf(grid.Geo, grid.Datum), options, target);
}

// Finds the other sheets of the same layer that reach within halo cells of this one. The result is
// empty for a GeoTIFF or an unread sheet, which have no place in a layer.
std::vector<const Input*> ReliefInputs::Around(const Input& input, int halo) const
{
    std::vector<const Input*> around;
    const auto found = m_places.find(input.Path);
    if (found == m_places.end() || !found->second.Error.empty()) return around;
    const terrain::TerrainLayer& layer = m_layers[found->second.Layer];
    const raster::BlockRect own = layer.Members[found->second.Member].Rect;
    std::vector<std::size_t> grids;
    for (const terrain::TerrainLayer::Member& m : layer.Members) {
        if (m.Grid == found->second.Grid) continue;
        const raster::BlockRect& r = m.Rect;
        // Ends are exclusive. With own columns 100 to 199 and a halo of 2, a sheet starting at
        // column 201 counts (201 < 202) and one starting at 202 does not. Rows must meet the same
        // test.
        if (r.Column < own.Column + own.Columns + halo && own.Column - halo < r.Column + r.Columns &&
            r.Row < own.Row + own.Rows + halo && own.Row - halo < r.Row + r.Rows)
            grids.push_back(m.Grid);
    }
    // Grid numbers follow input order, so sorting makes the result independent of the order of the
    // layer's members.
    std::sort(grids.begin(), grids.end());
    for (const std::size_t g : grids) around.push_back(m_inputOfGrid[g]);
    return around;
}

// The two lists are taken by value because they are reordered here. They must match index by
// index, as a layout's cells are read from the sheet of the same index.
ConvertResult WriteReliefMosaicOf(gis::GisModule*& gis, std::vector<const Input*> sheets,
                                  std::vector<gis::MosaicSheet> layouts, const Settings& settings,
                                  const base::InputSet& inputs, int threads)
{
    ConvertResult result;
    const std::string target = base::Utf8OfPath(settings.Merge);
    auto told = [&](const gis::Outcome& outcome) { TakeOutcome(result, outcome); };
    // Asked before any heights are read, so a refused mosaic costs little.
    if (std::string refusal = MosaicRefusal(layouts, settings, inputs); !refusal.empty()) {
        result.Errors.push_back(std::move(refusal));
        return result;
    }
    OrderBySurvey(sheets, layouts);
    if (!settings.Crs.empty()) {
        // The heights' mosaic warped as --merge --crs writes it, then its map.
        const dem::SeaHeights sea = settings.Sea;
        // Sheets are loaded one at a time, when the writer asks for them by index, not all
        // beforehand.
        told(WriteWarpedMap(gis, settings, target, threads, [&](gis::GisModule& module, const std::string& path) {
            gis::WriteOptions options;
            options.Crs = settings.Crs;
            options.Threads = threads;
            return module.WriteMosaic(layouts, [&](std::size_t i) { return GridOf(*sheets[i], sea); }, path, options);
        }));
        return result;
    }
    std::vector<terrain::GridInput> grids;
    try {
        for (const Input* sheet : sheets) {
            // Overlaps as the heights' mosaic lays them (its survey's date).
            grids.push_back(GridInputOfInput(*sheet, settings.Sea));
            // Replaces the date that came with the grid, so that overlaps are decided by the
            // survey.
            grids.back().Date = SurveyOf(*sheet).Date;
        }
    } catch (const std::exception& e) {
        result.Errors.push_back(target + ": " + e.what());
        return result;
    }
    // Compared with the first sheet, as one map has one ellipsoid and one set of geographic keys.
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
    // Outside the try block, so that the memory stays reserved while the map is drawn.
    base::MemoryBudget::Reservation cache;
    try {
        base::MemoryBudget& budget = base::ProcessMemoryBudget();
        cache = budget.Reserve(GridCacheBytesOf(budget), target);
        layers = terrain::LayersOfGrids(grids, static_cast<std::size_t>(cache.Bytes()), NoMapping, failures);
    } catch (const std::exception& e) {
        result.Errors.push_back(target + ": " + e.what());
        return result;
    }
    // Sheets that don't fit one lattice come back as separate layers, which a single map can't
    // hold.
    if (layers.size() != 1) {
        result.Errors.push_back(target + ": a mosaic takes sheets on one lattice; " + layers[1].Name +
                                " is not on that of " + layers[0].Name);
        return result;
    }
    const terrain::TerrainLayer& layer = layers.front();
    const HeightLattice lattice{layer.Lattice.Columns, layer.Lattice.Rows, layer.Lattice.Cells,
                                raster::GeographicSpacing(layer.Lattice.Geo, EllipsoidOf(datum))};
    // The region is the whole lattice, so the map takes the layer's transform rather than a
    // sheet's.
    told(WriteMapOfRegion(gis, lattice, {0, 0, lattice.Columns, lattice.Rows}, *settings.Relief,
                          PlaceOf(layer.Lattice.Geo, datum), MapOptions(settings, threads), target));
    // Cells are read while the map is drawn, so these failures are complete only now. They count
    // as errors even beside a successful outcome.
    for (const std::string& line : failures->Lines()) result.Errors.push_back(line);
    return result;
}

}  // namespace korvale::convert
