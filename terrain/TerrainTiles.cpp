/*
 * Makes a set of terrain or relief tiles, or one part of a set, from layers of heights.
 * WriteTerrainTiles lists the top zoom's tiles in quadtree order and runs a pipeline over them:
 * workers sample the layers, encode and write each tile and halve it for its parent. The halves go
 * in order to a pyramid, whose lower tiles wait in a bounded queue that the same workers empty.
 * The ring of halves, the queue and the tile counters are shared between threads. At the end the
 * pyramid is finished first, then the queue is drained, and only then is the sink finished.
 */
#include "terrain/TerrainTiles.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <span>
#include <stdexcept>

#include "HeightTiles.h"
#include "raster/Pyramid.h"
#include "raster/ReliefMap.h"
#include "terrain/TerrainParts.h"
#include "tiles/TileId.h"
#include "tiles/TilePart.h"
#include "tiles/TileSink.h"

namespace korvale::terrain {

// Each doubling of the tile side covers the same ground resolution one zoom lower: zoom 12 at 256
// pixels becomes 11 at 512. It stops at zoom 0.
int NaturalZoomAt(int zoom256, int tileSize) noexcept
{
    int zoom = zoom256;
    for (int side = 256; side < tileSize && zoom > 0; side *= 2) --zoom;
    return zoom;
}

namespace {

// The comparisons are strict, so boxes that share only an edge do not meet.
bool Meets(const raster::GeoBox& a, const raster::GeoBox& b) noexcept
{
    return a.West < b.East && b.West < a.East && a.South < b.North && b.South < a.North;
}

raster::GeoBox Union(const std::vector<raster::GeoBox>& boxes)
{
    // The box starts inside out, so that the first box replaces its sides. An empty list returns
    // it that way, with West greater than East.
    raster::GeoBox u{180.0, 90.0, -180.0, -90.0};
    for (const raster::GeoBox& b : boxes) {
        u.West = std::min(u.West, b.West);
        u.South = std::min(u.South, b.South);
        u.East = std::max(u.East, b.East);
        u.North = std::max(u.North, b.North);
    }
    return u;
}

const char* EncodingName(raster::HeightEncoding encoding)
{
    switch (encoding) {
    case raster::HeightEncoding::Terrarium: return "terrarium";
    case raster::HeightEncoding::TerrainRgb: return "mapbox";
    case raster::HeightEncoding::Gsi: return "gsi";
    }
    return "terrarium";
}

// The pixel step between the points a projected layer's mapping is asked
// for; the pixels between are interpolated, as gdalwarp's approximating
// transformer does (over 16 pixels the mapping bends by far less than a
// millimetre at the zooms of DEMs).
constexpr int MappingStep = 16;

// The heights of a block of the zoom's pixels from one layer.
bool SampleLayer(const TerrainLayer& layer, int zoom, int tileSize, const raster::BlockRect& pixels, float* out,
                 std::ptrdiff_t stride)
{
    // A layer without a mapping is sampled directly in Mercator pixels. The rest of the function
    // maps a coarse grid of nodes, interpolates a point for each pixel and samples the lattice
    // there.
    if (!layer.ToLattice) return raster::SampleMercator(layer.Lattice, zoom, tileSize, pixels, out, stride);
    // The last pixel is always a node, so nothing is extrapolated: 40 pixels give nodes 0, 16, 32
    // and 39. A count of 1 gives node 0 alone.
    auto nodesOf = [](int count) {
        std::vector<int> nodes;
        for (int i = 0; i < count - 1; i += MappingStep) nodes.push_back(i);
        nodes.push_back(count - 1);
        return nodes;
    };
    const std::vector<int> nodeColumns = nodesOf(pixels.Columns), nodeRows = nodesOf(pixels.Rows);
    const std::size_t across = nodeColumns.size();
    std::vector<double> nx(across * nodeRows.size()), ny(nx.size());
    for (std::size_t r = 0; r < nodeRows.size(); ++r)
        for (std::size_t c = 0; c < across; ++c) {
            // The half pixel moves the point from the pixel's corner to its centre.
            nx[r * across + c] = raster::LongitudeOfPixelX(pixels.Column + nodeColumns[c] + 0.5, zoom, tileSize);
            ny[r * across + c] = raster::LatitudeOfPixelY(pixels.Row + nodeRows[r] + 0.5, zoom, tileSize);
        }
    // The mapping works in place: longitudes and latitudes go in, and lattice coordinates are read
    // from the same arrays below.
    layer.ToLattice(nx.size(), nx.data(), ny.data());
    const std::size_t n = static_cast<std::size_t>(pixels.Columns) * static_cast<std::size_t>(pixels.Rows);
    std::vector<double> x(n), y(n);
    std::size_t nodeRow = 0;
    for (int r = 0; r < pixels.Rows; ++r) {
        while (nodeRow + 2 < nodeRows.size() && nodeRows[nodeRow + 1] <= r) ++nodeRow;
        // With nodes 0, 16, 32 and 39, row 20 lies between 16 and 32 and gets fy = 4 / 16 = 0.25,
        // while row 39 stays in the last span and gets 7 / 7 = 1. For a single row both nodes are
        // the same, and the minimum span of 1 avoids a division by zero.
        const int rowSpan = std::max(nodeRows[std::min(nodeRow + 1, nodeRows.size() - 1)] - nodeRows[nodeRow], 1);
        const double fy = std::min(1.0, static_cast<double>(r - nodeRows[nodeRow]) / rowSpan);
        const std::size_t below = std::min(nodeRow + 1, nodeRows.size() - 1);
        // The columns start again in each row, so the search for their node does too.
        std::size_t nodeColumn = 0;
        for (int c = 0; c < pixels.Columns; ++c) {
            while (nodeColumn + 2 < across && nodeColumns[nodeColumn + 1] <= c) ++nodeColumn;
            const std::size_t right = std::min(nodeColumn + 1, across - 1);
            const int columnSpan = std::max(nodeColumns[right] - nodeColumns[nodeColumn], 1);
            const double fx = std::min(1.0, static_cast<double>(c - nodeColumns[nodeColumn]) / columnSpan);
            auto blend = [&](const std::vector<double>& v) {
                const double top = v[nodeRow * across + nodeColumn] * (1.0 - fx) + v[nodeRow * across + right] * fx;
                const double bottom = v[below * across + nodeColumn] * (1.0 - fx) + v[below * across + right] * fx;
                return top * (1.0 - fy) + bottom * fy;
            };
            const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(pixels.Columns) + static_cast<std::size_t>(c);
            x[i] = blend(nx);
            y[i] = blend(ny);
        }
    }
    // The points are sampled into a packed buffer and copied row by row, because the caller's rows
    // may lie further apart than the block is wide.
    std::vector<float> heights(n);
    const bool any = raster::SampleAtPoints(layer.Lattice, x, y, heights.data());
    for (int r = 0; r < pixels.Rows; ++r)
        std::copy_n(heights.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(pixels.Columns), pixels.Columns,
                    out + r * stride);
    return any;
}

// A block's heights from the layers, the first that has a value winning at
// each pixel.
bool SampleLayers(const std::vector<TerrainLayer>& layers, const std::vector<raster::GeoBox>& bounds, int zoom,
                  int tileSize, const raster::BlockRect& pixels, float* out, std::ptrdiff_t stride)
{
    // Rows count southwards, so the south edge comes from the row after the last and the north
    // edge from the first.
    const raster::GeoBox box{raster::LongitudeOfPixelX(pixels.Column, zoom, tileSize),
                             raster::LatitudeOfPixelY(pixels.Row + pixels.Rows, zoom, tileSize),
                             raster::LongitudeOfPixelX(pixels.Column + pixels.Columns, zoom, tileSize),
                             raster::LatitudeOfPixelY(pixels.Row, zoom, tileSize)};
    bool any = false;
    std::vector<float> more;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        // Layers that cannot touch the block are passed over. If none touches it, the result is
        // false and out is left unwritten.
        if (!Meets(bounds[l], box)) continue;
        // Until a layer has given a value there is nothing to preserve, so each one samples
        // straight into out.
        if (!any) {
            any = SampleLayer(layers[l], zoom, tileSize, pixels, out, stride);
            continue;
        }
        bool holes = false;
        for (int r = 0; r < pixels.Rows && !holes; ++r)
            holes = std::any_of(out + r * stride, out + r * stride + pixels.Columns, [](float v) { return !HasValue(v); });
        // Once every pixel has a value, later layers can add nothing, since an earlier layer wins.
        if (!holes) break;
        // Later layers go through a buffer of their own, so that only holes are filled. It is
        // reset for each layer, so no height of the one before remains.
        more.assign(static_cast<std::size_t>(pixels.Columns) * static_cast<std::size_t>(pixels.Rows), dem::NoData);
        if (!SampleLayer(layers[l], zoom, tileSize, pixels, more.data(), pixels.Columns)) continue;
        for (int r = 0; r < pixels.Rows; ++r)
            for (int c = 0; c < pixels.Columns; ++c) {
                float& v = out[r * stride + c];
                if (!HasValue(v)) v = more[static_cast<std::size_t>(r) * static_cast<std::size_t>(pixels.Columns) + static_cast<std::size_t>(c)];
            }
    }
    return any;
}

// The planes of a relief map's pixels the pyramid halves: the byte, or the
// red, green and blue of an RGBA map, NoData where a pixel has no value.
int PlanesOf(const raster::ReliefSettings& relief) { return raster::FormOf(relief).Bands == 4 ? 3 : 1; }

// Interleaved cells become planes laid one after the other: with 65536 pixels, the green of pixel
// 5 lands at 65536 + 5. A pixel with alpha 0 becomes NoData in all three planes at once, so the
// first plane is enough to test for a value.
void PlanesOfCells(const raster::ReliefSettings& relief, const std::uint8_t* cells, std::size_t pixels, float* planes)
{
    const raster::MapForm form = raster::FormOf(relief);
    if (form.Bands == 4) {
        for (std::size_t i = 0; i < pixels; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                planes[k * pixels + i] = cells[4 * i + 3] == 0 ? dem::NoData : static_cast<float>(cells[4 * i + k]);
        return;
    }
    const std::uint8_t none = static_cast<std::uint8_t>(form.NoData);
    for (std::size_t i = 0; i < pixels; ++i) planes[i] = cells[i] == none ? dem::NoData : static_cast<float>(cells[i]);
}

// The RGBA picture of a relief tile's planes: each mean rounded half up.
std::string EncodeReliefPlanes(const TerrainSettings& settings, std::span<const float> planes)
{
    const int count = PlanesOf(*settings.Relief);
    const std::size_t pixels = planes.size() / static_cast<std::size_t>(count);
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* out = rgba.data() + 4 * i;
        // A pixel without a value becomes fully transparent black.
        if (!HasValue(planes[i])) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            // A map of one plane repeats its value in red, green and blue.
            const float v = planes[(count == 3 ? k : 0) * pixels + i];
            // 127.5 becomes 128. The cap at 255 keeps the conversion to a byte in range.
            out[k] = static_cast<std::uint8_t>(std::min(255.0f, std::floor(v + 0.5f)));
        }
        out[3] = 255;
    }
    return tiles::EncodeTile(settings.Format, {rgba.data(), settings.TileSize, settings.TileSize, 4, 0});
}

// The picture of a tile: a relief map's planes, or heights.
std::string EncodePicture(const TerrainSettings& settings, std::span<const float> values)
{
    return settings.Relief ? EncodeReliefPlanes(settings, values) : EncodeHeights(settings, values);
}

// The lower zooms' tiles waiting to be encoded. At most Capacity wait: one
// more is encoded by the thread that hands it in, so the queue never grows
// past its bound, and every worker takes one as it starts a block.
class LowerZooms {
public:
    LowerZooms(std::size_t capacity, std::function<void(const raster::TileId&, std::span<const float>)> encode)
        : m_capacity(capacity), m_encode(std::move(encode))
    {
    }

    // The heights are copied when the tile has to wait, so the caller's span need only last for
    // this call.
    void Submit(const raster::TileId& tile, std::span<const float> heights)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_waiting.size() < m_capacity) {
                m_waiting.push_back({tile, std::vector<float>(heights.begin(), heights.end())});
                return;
            }
        }
        // The lock is released before encoding, so other threads can queue and take tiles
        // meanwhile.
        m_encode(tile, heights);
    }

    // Takes the oldest tile and encodes it outside the lock. False means that the queue was empty
    // at that moment, not that no more tiles will come.
    bool RunOne()
    {
        Job job;
        {
            const std::lock_guard lock(m_mutex);
            if (m_waiting.empty()) return false;
            job = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        m_encode(job.Tile, job.Heights);
        return true;
    }

private:
    struct Job {
        raster::TileId Tile;
        std::vector<float> Heights;
    };
    std::size_t m_capacity;
    // Called by several threads at once, so whatever it touches must allow that.
    std::function<void(const raster::TileId&, std::span<const float>)> m_encode;
    // Guards m_waiting alone; the capacity and the callback do not change after construction.
    std::mutex m_mutex;
    std::deque<Job> m_waiting;
};

// The halves of the top zoom's tiles, each made on the worker that made its
// tile and taken by the pyramid when the tile's turn comes. The pipeline
// starts block i only once block i - InFlight has had its turn, so a ring of
// InFlight halves, block i's in place i mod InFlight, is never overwritten
// before it is taken.
struct TopHalves {
    TopHalves(std::size_t inFlight, std::size_t size) : Halves(inFlight, std::vector<float>(size)), Made(inFlight, 0) {}
    std::vector<std::vector<float>> Halves;
    // A char for each slot rather than vector<bool>, whose neighbouring flags share storage:
    // workers setting different slots would then race.
    std::vector<char> Made;  // the block had a value: its half is there
};

// Overlapping footprints yield the same tile more than once; sorting brings the copies together
// for unique to drop. The sorted order is also what the shard cut, the binary search in
// WriteTerrainTiles and the pyramid work from.
std::vector<raster::TileId> TopTiles(const std::vector<TerrainLayer>& layers, int zoom)
{
    std::vector<raster::TileId> tiles;
    for (const TerrainLayer& layer : layers)
        for (const raster::GeoBox& box : layer.Footprints) {
            const raster::TileRange range = raster::TilesCovering(box, zoom);
            for (int y = range.MinY; y <= range.MaxY; ++y)
                for (int x = range.MinX; x <= range.MaxX; ++x) tiles.push_back({zoom, x, y});
        }
    std::sort(tiles.begin(), tiles.end(),
              [](const raster::TileId& a, const raster::TileId& b) { return raster::QuadtreeKey(a) < raster::QuadtreeKey(b); });
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}

}  // namespace

std::string EncodeHeights(const TerrainSettings& settings, std::span<const float> heights)
{
    // The Gsi encoding is written without alpha even when NoDataAlpha is set.
    const bool alpha = settings.NoDataAlpha && settings.Encoding != raster::HeightEncoding::Gsi;
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels(heights.size() * static_cast<std::size_t>(channels));
    if (alpha)
        raster::EncodeRgba(settings.Encoding, heights, pixels.data());
    else
        raster::EncodeRgb(settings.Encoding, heights, pixels.data());
    return tiles::EncodeTile(settings.Format, {pixels.data(), settings.TileSize, settings.TileSize, channels, 0});
}

// A negative MaxZoom asks for the finest natural zoom among the layers, but at least MinZoom:
// natural zooms 12 and 14 at 512 pixels give 13. A MaxZoom given explicitly is not raised, so one
// below MinZoom is refused.
std::pair<int, int> ZoomsOf(const std::vector<TerrainLayer>& layers, const TerrainSettings& settings)
{
    int top = settings.MaxZoom;
    if (top < 0) {
        top = 0;
        for (const TerrainLayer& layer : layers) top = std::max(top, NaturalZoomAt(layer.NaturalZoom, settings.TileSize));
        top = std::max(top, settings.MinZoom);
    }
    if (settings.MinZoom < 0 || settings.MinZoom > top || top > tiles::MaxTileZoom)
        throw std::invalid_argument("zooms from " + std::to_string(settings.MinZoom) + " to " + std::to_string(top) +
                                    ": they run from 0 to " + std::to_string(tiles::MaxTileZoom) + ", the lower first");
    return {settings.MinZoom, top};
}

// The union is cut to the longitudes of the world and to the latitudes the Mercator square
// reaches.
raster::GeoBox BoundsOf(const std::vector<TerrainLayer>& layers)
{
    std::vector<raster::GeoBox> all;
    for (const TerrainLayer& layer : layers) all.insert(all.end(), layer.Footprints.begin(), layer.Footprints.end());
    raster::GeoBox u = Union(all);
    u.West = std::max(u.West, -180.0);
    u.East = std::min(u.East, 180.0);
    u.South = std::max(u.South, -raster::MercatorMaxLatitude);
    u.North = std::min(u.North, raster::MercatorMaxLatitude);
    return u;
}

// Adds up the buffers WriteTerrainTiles can hold at once, and must follow its queue and ring
// sizes. The scratch comes to 32 bytes a pixel for each worker, or 2 MiB at 256 pixels. The
// pyramid counts one tile for each zoom below the top: zooms 5 to 10 of heights at 256 pixels take
// 5 * 262144 bytes. A half has a quarter of its tile's pixels.
std::size_t TerrainMemory(const TerrainSettings& settings, int minZoom, int maxZoom)
{
    raster::Pipeline p;
    std::size_t planes = 1;
    if (settings.Relief) {
        raster::ReliefSettings relief = *settings.Relief;
        relief.SlopeFloat = false;
        p.Kernel = raster::ReliefKernel(relief);
        planes = static_cast<std::size_t>(PlanesOf(relief));
    } else {
        p.Kernel = settings.Kernel;
    }
    p.Workers = settings.Workers;
    const std::size_t tilePixels = static_cast<std::size_t>(settings.TileSize) * static_cast<std::size_t>(settings.TileSize);
    const std::size_t tileFloats = tilePixels * sizeof(float);
    const std::size_t workers = static_cast<std::size_t>(std::max(settings.Workers, 1));
    const std::size_t inFlight = 2 * workers;
    // Per worker while it samples: a second layer's heights, the points of a
    // projected layer (two doubles a pixel) and their heights; while it
    // encodes: the picture (4 bytes a pixel) and its file, no larger.
    const std::size_t scratch = workers * (tileFloats * 2 + tilePixels * 16 + tilePixels * 8);
    return raster::PipelineMemory(p, settings.TileSize, settings.TileSize) + scratch + workers * planes * tileFloats +
           static_cast<std::size_t>(maxZoom - minZoom) * planes * tileFloats +  // the pyramid's parents
           inFlight * planes * tileFloats +                                    // lower zooms waiting
           inFlight * planes * tileFloats / 4 +                                // top tiles' halves
           inFlight * tilePixels * 4;                                 // encoded tiles in flight
}

// Refuses unusable settings before any output is opened. A cancelled run returns an empty report
// and leaves the sink unfinished.
TerrainReport WriteTerrainTiles(const std::vector<TerrainLayer>& layers, const TerrainSettings& settings,
                                const std::filesystem::path& path)
{
    if (settings.TileSize != 256 && settings.TileSize != 512)
        throw std::invalid_argument("a tile size of " + std::to_string(settings.TileSize) + " pixels: 256 or 512");
    std::vector<raster::GeoBox> bounds;
    for (const TerrainLayer& layer : layers) {
        if (layer.Footprints.empty()) throw std::invalid_argument(layer.Name + ": a layer without a footprint");
        bounds.push_back(Union(layer.Footprints));
    }
    if (layers.empty()) throw std::invalid_argument("no grid to make tiles of");
    std::optional<raster::ReliefSettings> relief = settings.Relief;
    // PlanesOfCells reads byte cells, so a slope map in floats is ruled out here, on a copy of the
    // caller's settings.
    if (relief) relief->SlopeFloat = false;
    // The join halves and encodes heights only, so a relief map cannot be cut into parts.
    if (relief && settings.Part)
        throw std::invalid_argument("a part of a tile set is of heights: relief tiles are made by one run");
    // The kernel's cells are read back as floats in Encode and Sink, which holds only for cells of
    // 4 bytes.
    if (!relief && (settings.Kernel.BytesPerCell != 4 || settings.Kernel.Halo != 0))
        throw std::invalid_argument("terrain tiles take a kernel of heights (4 bytes a cell, no halo)");
    const std::pair<int, int> zooms = ZoomsOf(layers, settings);
    const int minZoom = zooms.first, maxZoom = zooms.second;  // named, so that lambdas may capture them
    const int size = settings.TileSize;

    tiles::TileSetInfo info = settings.Info;
    info.Encoding = relief ? "" : EncodingName(settings.Encoding);
    info.MinZoom = minZoom;
    info.MaxZoom = maxZoom;
    const raster::GeoBox box = BoundsOf(layers);
    info.Bounds = {box.West, box.South, box.East, box.North};
    info.CenterLongitude = (box.West + box.East) / 2;
    info.CenterLatitude = (box.South + box.North) / 2;
    // The zoom at which the data's width fills about one tile.
    const double width = std::max(box.East - box.West, 1e-9);
    // A width of 10 degrees gives log2(36), about 5.2, hence zoom 5, kept within the set's zooms.
    // The least width above keeps the division finite for a footprint of no width.
    info.CenterZoom = std::clamp(static_cast<int>(std::floor(std::log2(360.0 / width))), minZoom, maxZoom);
    std::vector<raster::TileId> top = TopTiles(layers, maxZoom);

    // A part makes the tiles of its share from the shard zoom up and keeps
    // their heights there, of which the join makes the zooms below.
    std::unique_ptr<tiles::TileSink> sink;
    // Borrowed from the writer that sink owns, and null when no heights have to be kept for a
    // join.
    tiles::TilePartWriter* heightsOut = nullptr;
    int lowest = minZoom;
    if (settings.Part) {
        // The shard zoom and the run's hash are taken from the whole list of top tiles, before it
        // is cut to this part's share. Otherwise the parts would disagree and the join would
        // refuse them.
        const int shardZoom = ShardZoomOf(top, minZoom, maxZoom, settings.Part->N);
        tiles::TilePartHeader header;
        header.Run = RunOfParts(settings, info, top, shardZoom, settings.Part->N);
        header.K = settings.Part->K;
        header.N = settings.Part->N;
        header.ShardZoom = shardZoom;
        header.TileSize = size;
        header.Format = settings.Format;
        header.Encoding = settings.Encoding;
        header.NoDataAlpha = settings.NoDataAlpha;
        header.Info = info;
        std::unique_ptr<tiles::TilePartWriter> writer = tiles::OpenTilePart(path, header);
        // With the cut at the lowest zoom, the join has no zoom left to make and needs no heights.
        if (minZoom < shardZoom) heightsOut = writer.get();
        sink = std::move(writer);
        top = TopTilesOfPart(top, shardZoom, *settings.Part);
        lowest = shardZoom;
    } else {
        sink = tiles::OpenTileSink(path, settings.Format, info);
    }

    TerrainReport report;
    report.MinZoom = minZoom;
    report.MaxZoom = maxZoom;
    report.Tiles.assign(static_cast<std::size_t>(maxZoom - minZoom + 1), 0);
    report.Bound = TerrainMemory(settings, minZoom, maxZoom);
    if (settings.Part) report.ShardZoom = lowest;
    // Tiles go to the sink from the workers that made them, several at once.
    std::vector<std::atomic<std::size_t>> written(report.Tiles.size());
    // Workers call this concurrently, which is why the counters are atomic; they are copied into
    // the report at the end.
    auto add = [&](const raster::TileId& tile, std::string_view bytes) {
        sink->Add(tile, bytes);
        ++written[static_cast<std::size_t>(tile.Zoom - minZoom)];
    };
    LowerZooms lower(2 * static_cast<std::size_t>(std::max(settings.Workers, 1)),
                     [&](const raster::TileId& tile, std::span<const float> heights) {
                         add(tile, EncodePicture(settings, heights));
                     });
    std::unique_ptr<raster::TilePyramid> pyramid;
    if (lowest < maxZoom)
        pyramid = std::make_unique<raster::TilePyramid>(
            maxZoom, lowest, size,
            [&](const raster::TileId& tile, std::span<const float> heights) {
                // Top tiles were already written by their workers, and a tile without a single
                // value is not written at all.
                if (tile.Zoom >= maxZoom || !std::any_of(heights.begin(), heights.end(), HasValue)) return;
                // Heights at the cut are stored here, in the pyramid's order. The queue's encoding
                // may finish in another order.
                if (heightsOut && tile.Zoom == lowest) heightsOut->AddHeights(tile, heights);
                lower.Submit(tile, heights);
            },
            relief ? PlanesOf(*relief) : 1);
    const std::size_t inFlight = 2 * static_cast<std::size_t>(std::max(settings.Workers, 1));
    // Without a pyramid the ring is empty, and both made and the sink return before they touch it.
    TopHalves halves(pyramid ? inFlight : 0, pyramid ? pyramid->HalfSize() : 0);
    // Finds a tile's place in the sorted list, which is also its block's index, so that the worker
    // and the sink agree on the slot. The tile must be in the list.
    auto indexOf = [&](const raster::TileId& tile) {
        const std::uint64_t key = raster::QuadtreeKey(tile);
        return static_cast<std::size_t>(std::lower_bound(top.begin(), top.end(), key, [](const raster::TileId& t, std::uint64_t k) {
                                            return raster::QuadtreeKey(t) < k;
                                        }) -
                                        top.begin());
    };

    report.Sampled = top.size();
    raster::Pipeline p;
    p.Columns = p.Rows = raster::WorldPixels(maxZoom, size);
    p.Blocks = raster::TileBlocks(top, size);
    p.Source = [&](const raster::BlockRect& window, float* heights, std::ptrdiff_t stride) {
        // Each block sampled also clears one waiting lower tile. In a full quadtree the lower
        // tiles number about a third of the top ones, so the queue tends to stay short.
        lower.RunOne();
        return SampleLayers(layers, bounds, maxZoom, size, window, heights, stride);
    };
    p.Spacing = raster::MercatorSpacing(maxZoom, size);
    const std::size_t pixels = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    p.Kernel = relief ? raster::ReliefKernel(*relief) : settings.Kernel;
    // A top tile is encoded, written and halved for its parent on its worker;
    // only the halves' hand-over to the pyramid keeps the tiles' order.
    auto made = [&](const raster::BlockRect& block, std::span<const float> values, std::string_view bytes) {
        // Blocks are whole tiles, so column 2560 at 512 pixels is tile column 5.
        const raster::TileId tile{maxZoom, block.Column / size, block.Row / size};
        add(tile, bytes);
        if (!pyramid) return;
        const std::size_t slot = indexOf(tile) % inFlight;
        raster::HalfOfTile(values, size, relief ? PlanesOf(*relief) : 1, halves.Halves[slot].data());
        // Set only after the half is complete, as the sink takes a flagged slot to be ready.
        halves.Made[slot] = 1;
    };
    if (relief) {
        p.Encode = [&](const raster::BlockRect& block, const std::uint8_t* cells, std::ptrdiff_t) {
            std::vector<float> planes(pixels * static_cast<std::size_t>(PlanesOf(*relief)));
            PlanesOfCells(*relief, cells, pixels, planes.data());
            // A map has no value where only the halo had heights: no tile there.
            if (std::none_of(planes.begin(), planes.begin() + static_cast<std::ptrdiff_t>(pixels), HasValue))
                return std::string();
            made(block, planes, EncodeReliefPlanes(settings, planes));
            // The tile has already gone to the sink in made, so the pipeline is given no bytes to
            // carry.
            return std::string();
        };
    } else {
        p.Encode = [&](const raster::BlockRect& block, const std::uint8_t* cells, std::ptrdiff_t) {
            const std::span<const float> heights{reinterpret_cast<const float*>(cells), pixels};
            made(block, heights, EncodeHeights(settings, heights));
            return std::string();
        };
    }
    const std::vector<raster::TileId>& order = top;
    p.Sink = [&](const raster::BlockOut& out) {
        if (!out.Cells) return;
        // A part's heights at its cut go in the tiles' order: the join halves them so.
        if (heightsOut && lowest == maxZoom) {
            const std::span<const float> heights{reinterpret_cast<const float*>(out.Cells), pixels};
            if (std::any_of(heights.begin(), heights.end(), HasValue)) heightsOut->AddHeights(order[out.Index], heights);
        }
        if (!pyramid) return;
        const std::size_t slot = out.Index % inFlight;
        // A relief block whose map came out empty made no half, so there is nothing to push.
        if (!halves.Made[slot]) return;
        // Cleared for the next block in this slot: with 8 in flight, block 11 uses the slot of
        // block 3 and must not inherit its flag.
        halves.Made[slot] = 0;
        pyramid->PushHalf(order[out.Index], halves.Halves[slot]);
    };
    p.Workers = std::max(settings.Workers, 1);
    // Must equal the ring's size, or a block could overwrite a half that has not been taken yet.
    p.InFlight = static_cast<int>(inFlight);
    p.Run = settings.Run;
    p.Cancel = settings.Cancel;
    raster::RunPipeline(p);
    if (settings.Cancel && settings.Cancel->load()) return {};
    // Finishing can still submit lower tiles, so it comes before the final drain.
    if (pyramid) pyramid->Finish();
    const raster::Executor run = settings.Run ? settings.Run : raster::SerialExecutor();
    // Nothing submits tiles any more, so an empty queue is now final and each worker can stop when
    // it sees one.
    run(static_cast<std::size_t>(p.Workers), [&](std::size_t) {
        while (lower.RunOne()) {
        }
    });
    if (settings.Cancel && settings.Cancel->load()) return {};
    // Reached only after every tile has been added, the drained ones included.
    sink->Finish();
    for (std::size_t z = 0; z < written.size(); ++z) report.Tiles[z] = written[z].load();
    return report;
}

}  // namespace korvale::terrain
