/*
 * Makes one tile set from sheets, XML tiles and GeoTIFFs. WriteTilesOf describes sheets and XML
 * tiles as grids whose heights load on demand, opens GeoTIFFs as rasters, turns both into one list
 * of layers, reserves memory and hands the layers to the tile writer. An input that cannot be
 * prepared is named in the errors and left out, while an exception after that stage ends the
 * writing and is reported under the output's name. The grids and layers hold references to the
 * inputs and to the open rasters, which therefore have to live until the tiles are written.
 */
#include "Tiles.h"

#include "Batch.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <cstdio>

#include "base/MemoryBudget.h"
#include "base/Stop.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"
#include "block/GridLoad.h"
#include "dem/Survey.h"
#include "terrain/TerrainTiles.h"
#include "tiles/TileId.h"

namespace korvale::convert {

// A format that was asked for wins; otherwise the GSI encoding gets PNG and the other encodings
// get WebP.
tiles::TileFormat TileOptions::FormatOrDefault() const
{
    if (Format) return *Format;
    return Encoding == raster::HeightEncoding::Gsi ? tiles::TileFormat::Png : tiles::TileFormat::Webp;
}

namespace {

std::optional<int> ZoomOf(std::string_view text)
{
    int zoom = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), zoom);
    // The whole text has to be the number. from_chars takes a minus sign, hence the test for a
    // negative zoom.
    if (ec != std::errc() || end != text.data() + text.size() || zoom < 0 || zoom > tiles::MaxTileZoom) return {};
    return zoom;
}

// A thread's open archive, kept for the tiles of the same archive after it:
// each thread opens an archive once and reads its tiles by index
// (dem::DemTileReader).
struct OpenArchive {
    // Declared before Reader so that it is destroyed after it: the reader is made from a reference
    // to this archive.
    std::shared_ptr<const dem::DemArchive> Archive;
    std::unique_ptr<dem::DemTileReader> Reader;
};

std::vector<float> HeightsOf(const Input& input, dem::SeaHeights sea)
{
    if (input.Kind == InputKind::Dem) {
        thread_local OpenArchive open;
        // The old reader goes before the archive it reads is let go. The shared pointer keeps the
        // current archive alive until this thread meets a tile of another one, so tiles ordered by
        // archive cause the fewest openings.
        if (open.Archive != input.Archive) {
            open.Reader.reset();
            open.Archive = input.Archive;
            open.Reader = std::make_unique<dem::DemTileReader>(*open.Archive);
        }
        dem::DemGrid grid = open.Reader->Read(input.Tile.Path);
        dem::SetTileSea(grid, sea);
        return std::move(grid.Heights);
    }
    return std::move(GridOf(input, sea).Heights);
}

// A grid's or a tile's lattice, product, datum and date (DemGrid and
// DemTileInfo name them alike).
template <typename Grid>
terrain::GridInput GridInputOf(const Grid& grid)
{
    // Name and Load stay unset here; GridInputOfInput fills them in, as they depend on the input
    // and not on the lattice.
    terrain::GridInput g;
    g.Datum = grid.Datum;
    g.Rank = dem::ProductRank(grid.Product);
    g.Date = grid.Date;
    g.Columns = grid.Columns;
    g.Rows = grid.Rows;
    g.Geo = grid.Geo;
    g.Ticks = grid.Ticks;
    return g;
}

std::string Thousands(std::size_t n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 1234567 before the second
        // digit (six left) and the fifth (three left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

// At most 256 MB, and never more than half the budget, so that room is left for the tile buffers:
// a budget of 300 MB gives a cache of 150 MB.
std::uint64_t GridCacheBytesOf(const base::MemoryBudget& budget)
{
    return std::min<std::uint64_t>(std::uint64_t{256} << 20, budget.Total() / 2);
}

terrain::GridInput GridInputOfInput(const Input& input, dem::SeaHeights sea)
{
    // A tile's lattice is in its metadata; a sheet is small, and its lattice
    // comes from reading it whole.
    terrain::GridInput g = input.Kind == InputKind::Dem ? GridInputOf(input.Tile) : GridInputOf(GridOf(input, sea));
    g.Name = input.Path;
    // The input is captured by reference and has to outlive the grid. A sheet's heights read above
    // for its lattice are not kept; Load reads them again.
    g.Load = [&input, sea] { return HeightsOf(input, sea); };
    return g;
}

std::string TileSetNameOf(const std::filesystem::path& output)
{
    // The output's file name without its extension, so "out/hills.tiles" gives "hills"; a path
    // that ends in a separator has no stem and gets the fixed name.
    return output.stem().u8string().empty() ? "terrain" : base::Utf8OfPath(output.stem());
}

std::string TilesSummary(const std::string& target, const terrain::TerrainReport& report)
{
    std::size_t total = 0;
    std::string perZoom;
    for (std::size_t z = 0; z < report.Tiles.size(); ++z) {
        total += report.Tiles[z];
        // Tiles is indexed from MinZoom: with MinZoom 5 and counts 1 and 4 this gives "z5 1, z6
        // 4".
        perZoom += (z ? ", z" : "z") + std::to_string(report.MinZoom + static_cast<int>(z)) + " " + Thousands(report.Tiles[z]);
    }
    // Half a megabyte is added before the shift, so the bound is rounded to the nearest whole one:
    // 1.5 MB is shown as 2.
    return target + ": " + Thousands(total) + " tiles, zooms " + std::to_string(report.MinZoom) + "-" +
           std::to_string(report.MaxZoom) + " (" + perZoom + "); tile buffers bounded at " +
           std::to_string((report.Bound + (1u << 19)) >> 20) + " MB";
}

std::optional<std::pair<int, int>> ParseZooms(std::string_view text)
{
    // "5-12" gives 5 and 12, and "8" gives 8 twice, since substr takes the whole text when there
    // is no dash. "5-", "-5" and "12-5" are refused.
    const std::size_t dash = text.find('-');
    const auto low = ZoomOf(text.substr(0, dash));
    const auto high = dash == std::string_view::npos ? low : ZoomOf(text.substr(dash + 1));
    if (!low || !high || *low > *high) return {};
    return std::pair{*low, *high};
}

std::optional<raster::HeightEncoding> ParseEncoding(std::string_view text)
{
    if (text == "terrarium") return raster::HeightEncoding::Terrarium;
    if (text == "terrain-rgb") return raster::HeightEncoding::TerrainRgb;
    if (text == "gsi") return raster::HeightEncoding::Gsi;
    return {};
}

TilesOutcome WriteTilesOf(const std::vector<Input>& inputs, const TileOptions& options, dem::SeaHeights sea,
                          gis::GisModule* gis, int jobs, const base::InputSet& inputSet)
{
    TilesOutcome outcome;
    const std::string target = base::Utf8OfPath(options.Output);
    // Tested before any input is opened, so that the output cannot replace a file the run reads.
    if (inputSet.Holds(options.Output)) {
        outcome.Errors.push_back(target + ": is one of the inputs; not replaced");
        return outcome;
    }
    // Shared with the layers made from the grids; its lines are collected at the end, after the
    // tiles have been read and written.
    auto failures = std::make_shared<terrain::GridFailures>();
    std::vector<terrain::GridInput> grids;
    // Owns the open rasters. The layers' read functions hold plain pointers to them, which stay
    // valid when the unique_ptr is moved into this vector.
    std::vector<std::unique_ptr<gis::DemRaster>> rasters;
    std::vector<terrain::TerrainLayer> rasterLayers;
    bool anyGsi = false;
    for (const Input& input : inputs) {
        // Inputs that already carry an error or a reason for being skipped are passed over without
        // another message here.
        if (!input.Error.empty() || !input.Skipped.empty()) continue;
        try {
            if (input.Kind != InputKind::Dem && gis == nullptr)
                throw std::runtime_error(input.Kind == InputKind::GeoTiff ? "a GeoTIFF is read through the GIS module"
                                                                          : "a sheet's datum grid is applied by the GIS module");
            if (input.Kind == InputKind::GeoTiff) {
                std::unique_ptr<gis::DemRaster> r = gis->OpenDemRaster(base::Utf8OfPath(input.File));
                const gis::DemRaster* raw = r.get();
                terrain::TerrainLayer layer;
                layer.Name = input.Path;
                layer.Lattice = {raw->Geo(), raw->Columns(), raw->Rows(),
                                 [raw](const raster::BlockRect& w, float* heights, std::ptrdiff_t stride) {
                                     return raw->Read(w.Column, w.Row, w.Columns, w.Rows, heights, stride);
                                 }};
                layer.ToLattice = raw->Mapping().Map;
                const std::vector<double> e = raw->Extent();
                layer.Footprints = {{e[0], e[1], e[2], e[3]}};
                layer.NaturalZoom = raster::NaturalZoomOfMetres(raw->CellMetres(), raw->NearestLatitude(), 256);
                // The first transformation found is the one reported, while the warnings of each
                // raster are added. A raster already on the web's geographic grid contributes
                // neither.
                if (!raw->WebGeographic()) {
                    if (outcome.Transformation.empty()) outcome.Transformation = raw->Mapping().Transformation;
                    for (const std::string& w : raw->Mapping().DatumWarnings) outcome.DatumWarnings.push_back(w);
                }
                rasterLayers.push_back(std::move(layer));
                rasters.push_back(std::move(r));
                continue;
            }
            grids.push_back(GridInputOfInput(input, sea));
            // Set only once a sheet or XML tile has been prepared; a run of GeoTIFFs alone gets no
            // GSI attribution.
            anyGsi = true;
        } catch (const std::exception& e) {
            outcome.Errors.push_back(input.Path + ": " + e.what());
        }
    }

    // Sheets on the Tokyo datum reach the web grid through GSI's grid, the
    // transformation chosen over their extent.
    std::map<dem::DemDatum, std::vector<double>> boxes;
    // One box per datum, as west, south, east, north. It starts inside out so that the first grid
    // replaces all four sides. The south edge is counted down from the north: 36 degrees less 100
    // rows of 0.01 is 35. This has to run before the grids are moved into their layers.
    for (const terrain::GridInput& g : grids) {
        auto [it, fresh] = boxes.emplace(g.Datum, std::vector<double>{180.0, 90.0, -180.0, -90.0});
        std::vector<double>& box = it->second;
        box[0] = std::min(box[0], g.Geo.West);
        box[1] = std::min(box[1], g.Geo.North - g.Rows * g.Geo.RowStep);
        box[2] = std::max(box[2], g.Geo.West + g.Columns * g.Geo.ColumnStep);
        box[3] = std::max(box[3], g.Geo.North);
    }
    std::string mappingError;
    auto mappingOf = [&](dem::DemDatum datum) -> terrain::PointMapping {
        gis::WebGridMapping m = gis->MappingOfWebGrid("EPSG:" + std::to_string(dem::EpsgOfDatum(datum)), boxes[datum]);
        if (!m.Error.empty()) {
            // The reason is kept aside as well as returning an empty mapping; if an exception
            // follows, the catch below reports this text in place of the exception's own.
            mappingError = m.Error;
            return {};
        }
        if (outcome.Transformation.empty()) outcome.Transformation = m.Transformation;
        for (const std::string& w : m.DatumWarnings) outcome.DatumWarnings.push_back(w);
        return m.Map;
    };

    try {
        // The grids' cache and the tiles' buffers are reserved of the memory
        // budget; the cache is smaller when the budget is.
        base::MemoryBudget& budget = base::ProcessMemoryBudget();
        const std::uint64_t cache = GridCacheBytesOf(budget);
        // Declared before the layers, so the layers are destroyed before the reservation is.
        base::MemoryBudget::Reservation memory = budget.Reserve(cache, target);
        std::vector<terrain::TerrainLayer> layers =
            grids.empty() ? std::vector<terrain::TerrainLayer>{}
                          : terrain::LayersOfGrids(std::move(grids), static_cast<std::size_t>(cache), mappingOf, failures);
        // GeoTIFFs after the GSI products, in the order given.
        for (terrain::TerrainLayer& layer : rasterLayers) layers.push_back(std::move(layer));
        // When inputs failed, their own errors already explain the empty list, so the general
        // message is added only if there are none.
        if (layers.empty()) {
            if (outcome.Errors.empty()) outcome.Errors.push_back(target + ": no sheet, tile or raster to make tiles of");
            return outcome;
        }
        terrain::TerrainSettings settings;
        settings.Encoding = options.Encoding;
        settings.NoDataAlpha = options.NoDataAlpha;
        settings.Format = options.FormatOrDefault();
        settings.TileSize = options.TileSize;
        settings.MinZoom = options.MinZoom;
        settings.MaxZoom = options.MaxZoom;
        settings.Workers = jobs;
        settings.Run = PipelineThreads();
        settings.Cancel = &base::StopFlag();
        settings.Info.Name = TileSetNameOf(options.Output);
        // ShardN of 0 means the run is not sharded, and Part stays unset.
        if (options.ShardN > 0) settings.Part = terrain::TerrainPart{options.ShardK, options.ShardN};
        settings.Relief = options.Relief;
        settings.Info.Description = options.Relief ? std::string("A relief map (") + raster::ReliefKindName(options.Relief->Kind) +
                                                         "), made by korvale-convert"
                                                   : "Heights in metres, made by korvale-convert";
        if (anyGsi)
            settings.Info.Attribution = "<a href=\"https://www.gsi.go.jp/\" target=\"_blank\">国土地理院</a>";
        // The zoom range is settled first because the size of the tile buffers depends on it; the
        // reservation then grows by that size before any tile is written.
        const auto [minZoom, maxZoom] = terrain::ZoomsOf(layers, settings);
        memory.Grow(terrain::TerrainMemory(settings, minZoom, maxZoom), target);
        const terrain::TerrainReport report = terrain::WriteTerrainTiles(layers, settings, options.Output);
        outcome.Summary = TilesSummary(target, report);
        if (options.ShardN > 0)
            outcome.Summary += "; part " + std::to_string(options.ShardK) + " of " + std::to_string(options.ShardN) +
                               ", cut at zoom " + std::to_string(report.ShardZoom);
    } catch (const std::exception& e) {
        outcome.Errors.push_back(target + ": " + (mappingError.empty() ? std::string(e.what()) : mappingError));
    }
    // Reached after a caught error too, so grids that failed to load are named even when the
    // writing broke off.
    for (const std::string& line : failures->Lines()) outcome.Errors.push_back(line);
    return outcome;
}

}  // namespace korvale::convert
