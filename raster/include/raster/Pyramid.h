// Pyramids of heights: each level below another the mean, in metres, of the
// 2 x 2 cells above it that have a value, NoData where none has. One rule
// for the overview levels of a COG and for the lower zooms of web terrain
// tiles (heights are averaged before they are encoded, never the RGB).
// Where the sides halve exactly it is GDAL's AVERAGE overview (gdaladdo, the
// COG driver), to the bit: the sum is taken in double, north-west, north-east,
// south-west, south-east, and divided by the count once.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "raster/WebMercator.h"

namespace korvale::raster {

/// The side of the level below a side of n cells: an odd last cell is
/// averaged with the cells it has.
inline int HalfSide(int n) noexcept { return (n + 1) / 2; }

/// Writes the level below a block of columns x rows heights (rows of
/// srcStride floats) into HalfSide(columns) x HalfSide(rows) cells (rows of
/// dstStride floats). A cell without a value is NoData or NaN; the result
/// has NoData where none of its cells has a value.
void HalveByMean(const float* src, int columns, int rows, std::ptrdiff_t srcStride, float* dst,
                 std::ptrdiff_t dstStride) noexcept;

/// The overview levels of a lattice streamed row by row, north first: it
/// keeps one row per level, so a level's rows come out as soon as the two
/// rows above them are in. Levels 1..levels are handed to the sink, each
/// row once, in order within a level.
class RowPyramid {
public:
    using Sink = std::function<void(int level, int row, std::span<const float> heights)>;

    RowPyramid(int columns, int rows, int levels, Sink sink);

    /// The next row of level 0 (columns heights). Rows past the last are ignored.
    void Push(std::span<const float> row);

private:
    void PushAt(int level, std::span<const float> row);

    struct Level {
        int Columns = 0;
        int Rows = 0;
        int RowsIn = 0;             // rows received at this level
        std::vector<float> Pending; // the even row and its partner
        std::vector<float> Half;    // the row made of the two
    };
    std::vector<Level> m_levels;
    Sink m_sink;
};

/// The lower zooms of web terrain tiles built from the tiles of the top
/// zoom. Each tile pushed is halved into its quarter of its parent at once;
/// a parent is complete, and handed to the sink, when a tile of another
/// parent arrives or at Finish, then halved in turn into its own parent, down
/// to the lowest zoom. Tiles that never arrive leave their quarter NoData;
/// a parent is handed out once any of its tiles arrived, even when none of
/// its cells has a value (a caller that writes no empty tiles skips it).
///
/// Order: the tiles of each parent, at every zoom, must come one after
/// another, as in quadtree order (QuadtreeKey below) or a Hilbert curve.
/// Then one parent per zoom is held at a time, so the memory is (top -
/// lowest zoom) tiles of TileSize^2 floats, and the tiles come out in a
/// fixed order for a fixed input order.
class TilePyramid {
public:
    using Sink = std::function<void(const TileId& tile, std::span<const float> heights)>;

    /// tileSize even; lowestZoom at most topZoom. planes: the values a pixel
    /// has, each halved on its own (1 for heights; 3 for the colours of a
    /// picture), a tile holding them one plane after another.
    TilePyramid(int topZoom, int lowestZoom, int tileSize, Sink sink, int planes = 1);

    /// A tile of the top zoom: planes x tileSize^2 values, rows north first.
    void Push(const TileId& tile, std::span<const float> heights);

    /// A tile of the top zoom given as its half (HalfOfTile), made by the
    /// caller beforehand, on any thread: only the copy into its parent is
    /// left, so that the tiles' ordered hand-over stays short. The same as
    /// Push of the tile itself.
    void PushHalf(const TileId& tile, std::span<const float> half);

    /// The values a top tile's half holds: planes x (tileSize / 2)^2.
    std::size_t HalfSize() const noexcept;

    /// Hands out every parent still held, deepest first.
    void Finish();

private:
    void Add(const TileId& tile, std::span<const float> heights);
    float* OpenQuarter(const TileId& tile, int plane);
    void Flush(int zoom);

    struct Parent {
        bool Open = false;
        TileId Tile;
        std::vector<float> Heights;
    };
    int m_topZoom, m_lowestZoom, m_tileSize, m_planes;
    std::vector<Parent> m_parents;  // by zoom - lowestZoom
    Sink m_sink;
};

/// Halves a tile of tileSize x tileSize values a plane (planes one after
/// another) into (tileSize / 2)^2 values a plane, rows of tileSize / 2: the
/// quarter of its parent it makes, as TilePyramid makes it.
void HalfOfTile(std::span<const float> tile, int tileSize, int planes, float* half) noexcept;

/// A key that sorts tiles of one zoom in quadtree (Z) order: the bits of y
/// and x interleaved, y's above x's.
std::uint64_t QuadtreeKey(const TileId& tile) noexcept;

}  // namespace korvale::raster
