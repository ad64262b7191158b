// Web terrain tiles of elevation grids: the inputs sampled onto the Web
// Mercator pixels of the top zoom, the lower zooms averaged from them in
// metres, every tile encoded as heights in RGB and written to a PMTiles
// archive, an MBTiles database or a tile folder.
//
// The run streams tiles: the top zoom's tiles go through raster's block
// pipeline in quadtree order (each sampled, encoded, written and halved on
// a worker; only the halves are handed on in order), the lower zooms come
// out of a TilePyramid that holds one parent per zoom, and the grids are read when a tile first
// needs them and dropped again once a cache of fixed size is full. So the
// memory a run holds does not grow with its area (TerrainMemory below).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dem/DemGrid.h"
#include "raster/HeightCodec.h"
#include "raster/Pipeline.h"
#include "raster/ReliefMap.h"
#include "raster/Sampler.h"
#include "raster/WebMercator.h"
#include "tiles/ImageCodec.h"
#include "tiles/TileSetInfo.h"

namespace korvale::terrain {

/// Maps n longitudes and latitudes of the web grid (WGS 84 degrees), in
/// place, into a lattice's own coordinates (x east, y north, in the units of
/// its geotransform). May be called from several threads at once.
using PointMapping = std::function<void(std::size_t n, double* x, double* y)>;

/// One lattice of heights to sample: a group of grids on one lattice, or one
/// raster. Where layers overlap, a pixel takes its height from the first
/// layer (in the order given to the run) that has one there.
struct TerrainLayer {
    /// What messages call it.
    std::string Name;
    /// The lattice, its cells filled by Lattice.Cells (any thread, several at
    /// once).
    raster::SampledLattice Lattice;
    /// Empty: the lattice is geographic, its longitudes and latitudes those of
    /// the web grid (JGD2000 and JGD2011 agree with WGS 84 to within a metre or
    /// so, well inside a pixel of any zoom a DEM of theirs has). Otherwise the
    /// mapping into the lattice's coordinates.
    PointMapping ToLattice;
    /// Where its data lies, degrees of the web grid: a box per grid, so that
    /// tiles are made where any lies. Their union bounds the layer.
    std::vector<raster::GeoBox> Footprints;
    /// The natural zoom of its cells at 256 pixels (WebMercator.h).
    int NaturalZoom = 0;
    /// For a layer of grids (LayersOfGrids): each grid's index among those
    /// given and its place in the lattice; MemberCells(m, window, ...) fills
    /// the window (lattice rows and columns) with grid Members[m]'s own
    /// cells where it lies, those without a value included, and is false
    /// when the grid cannot be read. So an output of one grid takes its own
    /// cells and the layer's around them.
    struct Member {
        std::size_t Grid = 0;
        raster::BlockRect Rect;
    };
    std::vector<Member> Members;
    std::function<bool(std::size_t member, const raster::BlockRect& window, float* heights, std::ptrdiff_t stride)>
        MemberCells;
};

/// The natural zoom at `tileSize` of a natural zoom at 256 pixels.
int NaturalZoomAt(int zoom256, int tileSize) noexcept;

/// Part K of N of a run cut into parts for a cluster (TerrainParts.h).
struct TerrainPart {
    int K = 1;
    int N = 1;
};

struct TerrainSettings {
    raster::HeightEncoding Encoding = raster::HeightEncoding::Terrarium;
    /// Cells without a value transparent (RGBA) instead of 0 m; GSI's encoding
    /// has a code of its own and ignores it.
    bool NoDataAlpha = false;
    tiles::TileFormat Format = tiles::TileFormat::Webp;
    int TileSize = 512;
    /// The zooms written; MaxZoom < 0: the finest layer's natural zoom.
    int MinZoom = 0;
    int MaxZoom = -1;
    /// Name, description and attribution of the set; its encoding, zooms,
    /// bounds and centre are filled in by the run.
    tiles::TileSetInfo Info;
    /// What the top zoom's pixels go through between sampling and encoding:
    /// the heights themselves (halo 0, 4 bytes a cell).
    raster::BlockKernel Kernel = raster::HeightsKernel();
    /// Set: the tiles are pictures of this relief map instead (Encoding,
    /// NoDataAlpha and Kernel not used): the top zoom's heights sampled with
    /// the map's halo and its kernel run on them (cells the size of the
    /// zoom's pixels on the ground), each tile an RGBA picture (a map of one
    /// byte in grey), transparent where there is no value; a lower zoom's
    /// pixel the rounded mean of the 2 x 2 below it that have one, each
    /// colour on its own. A slope is always whole degrees.
    std::optional<raster::ReliefSettings> Relief;
    int Workers = 1;
    /// Empty: serial.
    raster::Executor Run;
    const std::atomic<bool>* Cancel = nullptr;
    /// Set: the run writes only this part of the set, as a tiles::TilePart
    /// file at the path (JoinTerrainParts makes the set of all parts).
    std::optional<TerrainPart> Part;
};

/// What a run made.
struct TerrainReport {
    int MinZoom = 0;
    int MaxZoom = 0;
    /// Tiles written per zoom, from MinZoom.
    std::vector<std::size_t> Tiles;
    /// Top-zoom tiles looked at (those without any value are not written).
    std::size_t Sampled = 0;
    /// The bound of the tiles' own buffers (TerrainMemory), bytes.
    std::size_t Bound = 0;
    /// A part's or a join's: the zoom the set is cut at into its parts
    /// (TerrainParts.h); -1 for a whole run.
    int ShardZoom = -1;
};

/// The bound, in bytes, of what a run holds besides the grids' cache and
/// the grids in use by the tiles in flight: the pipeline's windows and
/// outputs (PipelineMemory), the parents of the pyramid (one tile of floats
/// per lower zoom), the lower-zoom tiles waiting to be encoded (2 x Workers
/// tiles of floats), the halves of the top tiles in flight (2 x Workers
/// quarter tiles) and the encoded tiles in flight.
std::size_t TerrainMemory(const TerrainSettings& settings, int minZoom, int maxZoom);

/// The zooms a run writes: settings' when given, else MinZoom up to the
/// finest layer's natural zoom at the tile size. Throws std::invalid_argument
/// for zooms out of order or beyond tiles::MaxTileZoom.
std::pair<int, int> ZoomsOf(const std::vector<TerrainLayer>& layers, const TerrainSettings& settings);

/// The union of the layers' footprints, clamped to the web grid.
raster::GeoBox BoundsOf(const std::vector<TerrainLayer>& layers);

/// Writes the tile set of the layers to path (the container its name picks,
/// tiles::OpenTileSink), or settings.Part of it. The set appears whole or not at all. Throws
/// std::invalid_argument for settings it cannot take or layers without any
/// footprint, base::Error when writing fails, and what a layer's cells
/// throw. Cancelled: nothing is written and the report is empty.
TerrainReport WriteTerrainTiles(const std::vector<TerrainLayer>& layers, const TerrainSettings& settings,
                                const std::filesystem::path& path);

/// A grid to be read when a tile first needs it.
struct GridInput {
    /// What messages call it (the input's path).
    std::string Name;
    dem::DemDatum Datum = dem::DemDatum::Jgd2011;
    /// Where its product stands among the products, lowest finest (the finer
    /// wins where grids overlap): dem::ProductRank.
    int Rank = 0;
    /// "yyyy-mm-dd" or empty: of two grids of one rank the newer wins, of two
    /// of one date the later Name (dem::Supersedes).
    std::string Date;
    int Columns = 0;
    int Rows = 0;
    dem::GeoTransform Geo;
    dem::LatticeTicks Ticks;
    /// Reads the grid's heights (Rows x Columns, north row first, NoData where
    /// none); may be called again after the grid was dropped, from any thread.
    /// Throws std::exception whose what() says why it could not be read.
    std::function<std::vector<float>()> Load;
};

/// Grids that failed to read while tiles were made, each told once.
class GridFailures {
public:
    /// Grid `order` (its place among the grids given) could not be read.
    void Add(std::size_t order, const std::string& name, const std::string& reason);
    /// "NAME: reason" lines in the order of the grids given.
    std::vector<std::string> Lines() const;
    /// The reason grid `order` could not be read; empty when it was not told.
    std::string ReasonOf(std::size_t order) const;

private:
    struct Failure {
        std::size_t Order = 0;
        std::string Line;
        std::string Reason;
    };
    mutable std::mutex m_mutex;
    std::vector<Failure> m_failures;
};

/// The layers of the grids: those on one lattice (the same datum, steps and
/// phase) form one layer in which, where grids overlap, the cells of the grid
/// that dem::Supersedes the other win, cell by cell (the finer product, the
/// newer survey, the later name); layers are ordered finest first. Grids of
/// a datum other than JGD2000/JGD2011/JGD2024 take their mapping from
/// mappingOf (which may throw std::invalid_argument to refuse one). The
/// grids share one cache of cacheBytes; a grid that cannot be read is left
/// out and told in failures. The layers keep the cache alive.
std::vector<TerrainLayer> LayersOfGrids(std::vector<GridInput> grids, std::size_t cacheBytes,
                                        const std::function<PointMapping(dem::DemDatum)>& mappingOf,
                                        const std::shared_ptr<GridFailures>& failures);

}  // namespace korvale::terrain
