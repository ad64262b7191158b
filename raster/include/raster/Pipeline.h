// The block pipeline: an output lattice cut into blocks, each block's window
// (the block and its kernel's halo) filled by a source, run through a
// kernel, and handed to a sink in the order of the block list, whatever the
// number of threads, so the bytes written never depend on how many ran.
//
// At most InFlight blocks are held at any time: block i is started only
// after block i - InFlight has gone to the sink. Memory is bounded by
// construction at
//   InFlight x ((C + 2 H) (R + 2 H) x 4 bytes of window
//               + (R + 2 H) x 16 bytes of row spacing
//               + C R x BytesPerCell of output
//               + the kernel's own scratch and what Encode returns)
// for blocks of at most C x R cells and a halo of H: with 256 x 256 blocks,
// a halo of 7 and 16 blocks in flight, about 9 MB, and 27 MB more while CS
// maps run (their scratch is about 24 bytes a window cell).
//
// Threads come from the caller as an Executor, a function that runs job(i)
// for every i below n on threads of its own and returns when all are done:
// the project's thread pool (base::ThreadPool), or SerialExecutor(). The
// pipeline runs Workers jobs, each taking the next block as it finishes one;
// the source, kernel and sink must not wait on that same pool. The sink is
// called by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "raster/CsRelief.h"
#include "raster/GridSource.h"
#include "raster/Openness.h"
#include "raster/Relief.h"
#include "raster/WebMercator.h"
#include "raster/Window.h"

namespace korvale::raster {

/// Runs job(i) for every i below n, possibly at once, and returns when all
/// have returned. An exception from a job may be rethrown after all are done.
using Executor = std::function<void(std::size_t n, const std::function<void(std::size_t)>& job)>;

/// Runs the jobs one after another on the calling thread.
Executor SerialExecutor();

/// A kernel as the pipeline drives it: its halo, the bytes it writes per
/// cell, and the function that writes a block (rows of outStride bytes).
struct BlockKernel {
    int Halo = 0;
    int BytesPerCell = 0;
    std::function<void(const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t outStride)> Run;
};

BlockKernel HillshadeKernel(const HillshadeParams& params);
BlockKernel MultiHillshadeKernel(const HillshadeParams& params);
BlockKernel SlopeDegreesKernel();  // 4 bytes a cell: float
BlockKernel SlopeByteKernel();
BlockKernel CsKernel(const CsParams& params);  // 4 bytes a cell: RGBA
BlockKernel OpennessKernel(const OpennessParams& params);
/// The heights themselves (halo 0, 4 bytes a cell: float): web terrain
/// tiles and COG levels are heights.
BlockKernel HeightsKernel();

/// The blocks of a run in the order the sink receives them.
struct BlockList {
    std::size_t Count = 0;
    std::function<BlockRect(std::size_t)> At;
};

/// A lattice cut into blocks of blockColumns x blockRows (the last column
/// and row of blocks narrower), row by row, west to east.
BlockList RowMajorBlocks(int columns, int rows, int blockColumns, int blockRows);

/// A block as the sink receives it.
struct BlockOut {
    std::size_t Index = 0;
    BlockRect Block;
    /// The kernel's cells, rows of Stride bytes; null for an empty block.
    const std::uint8_t* Cells = nullptr;
    std::ptrdiff_t Stride = 0;
    /// What Encode made of the cells; empty without Encode or for an empty block.
    std::string_view Encoded;
};

/// The tiles of one zoom as blocks of its global pixels, in the order
/// given (quadtree order, QuadtreeKey, for a TilePyramid): tile (x, y) is
/// the block of tileSize x tileSize pixels from (x tileSize, y tileSize).
/// Such a run's lattice is the world at that zoom, WorldPixels each way.
BlockList TileBlocks(std::vector<TileId> tiles, int tileSize);

/// The pixels across the world at a zoom, as the int a lattice side is;
/// throws std::invalid_argument beyond it (zoom 23 at 256 pixels, 22 at 512).
int WorldPixels(int zoom, int tileSize);

struct Pipeline {
    /// The output lattice; every block lies inside it. Its outer edge is
    /// where the 3 x 3 kernels extrapolate (Neighbourhood rules).
    int Columns = 0;
    int Rows = 0;
    BlockList Blocks;
    /// Fills a window (which may reach beyond the lattice) already set to
    /// NoData; a window it leaves untouched (returns false) goes to the sink
    /// as an empty block without running the kernel.
    WindowSource Source;
    /// The ground spacing of any lattice row, for the kernel (needed by every
    /// kernel with a halo).
    SpacingOfRow Spacing;
    BlockKernel Kernel;
    /// Optional: turns a block's cells into bytes on the worker that made
    /// them, before the block waits for its turn at the sink (a tile's PNG
    /// or WebP, a COG tile's deflate), so the work runs on every thread and
    /// only the writing is in order. Not called for empty blocks.
    std::function<std::string(const BlockRect& block, const std::uint8_t* cells, std::ptrdiff_t stride)> Encode;
    /// Receives each block once, in the order of Blocks.
    std::function<void(const BlockOut& block)> Sink;
    int Workers = 1;
    /// Blocks held at once, at least 1; 0 means 2 x Workers.
    int InFlight = 0;
    /// Empty: SerialExecutor().
    Executor Run;
    /// When set, no block is started once it reads true and the sink gets no
    /// more blocks; RunPipeline then returns normally.
    const std::atomic<bool>* Cancel = nullptr;
};

/// Runs the pipeline. An exception from the source or kernel of a block
/// stops it there: the blocks before it still go to the sink (the same ones
/// on any number of threads), none after it. One from the sink stops it at
/// once. The exception is rethrown once every worker has returned; of
/// several, the one of the lowest block.
/// Throws std::invalid_argument for a block outside the lattice, a kernel
/// without a function, a missing source, sink or spacing, or Workers below 1.
void RunPipeline(const Pipeline& pipeline);

/// The bound above for blocks of at most maxColumns x maxRows cells, kernel
/// scratch not counted, bytes.
std::size_t PipelineMemory(const Pipeline& pipeline, int maxColumns, int maxRows) noexcept;

}  // namespace korvale::raster
