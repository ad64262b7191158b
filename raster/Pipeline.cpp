/*
 * Runs a kernel over a list of raster blocks on several workers and hands the results to a sink
 * one at a time, in list order. The kernel factories bundle a halo, a cell size and a run
 * function, and the block list factories turn an index into a rectangle. In RunPipeline a worker
 * claims the next index, waits until its slot in a ring is free, and prepares the block without
 * holding the mutex. Whichever worker then finds nobody emitting drains the finished blocks that
 * are next in order.
 */
#include "raster/Pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace korvale::raster {

// Runs the jobs in turn on the calling thread. Under RunPipeline the first job then works through
// the whole list and the later ones find nothing left to claim.
Executor SerialExecutor()
{
    return [](std::size_t n, const std::function<void(std::size_t)>& job) {
        for (std::size_t i = 0; i < n; ++i) job(i);
    };
}

namespace {

// Views a byte buffer as floats, so it must start on a float boundary. Strides arrive in bytes,
// and the callers divide them by 4 to count floats.
float* Floats(std::uint8_t* out) noexcept { return reinterpret_cast<float*>(out); }

}  // namespace

BlockKernel HillshadeKernel(const HillshadeParams& params)
{
    return {ReliefHalo, 1, [params](const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t stride) {
                Hillshade(in, params, out, stride);
            }};
}

BlockKernel MultiHillshadeKernel(const HillshadeParams& params)
{
    return {ReliefHalo, 1, [params](const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t stride) {
                MultiHillshade(in, params, out, stride);
            }};
}

BlockKernel SlopeDegreesKernel()
{
    return {ReliefHalo, 4, [](const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t stride) {
                SlopeDegrees(in, Floats(out), stride / 4);
            }};
}

BlockKernel SlopeByteKernel()
{
    return {ReliefHalo, 1,
            [](const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t stride) { SlopeByte(in, out, stride); }};
}

BlockKernel CsKernel(const CsParams& params)
{
    // CsRelief takes the byte buffer and the byte stride as they are, unlike the float kernels
    // here, which convert both.
    return {CsHalo(params), 4, [params](const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t stride) {
                CsRelief(in, params, out, stride);
            }};
}

BlockKernel OpennessKernel(const OpennessParams& params)
{
    // The halo equals the radius, the least that ForEachOpenness accepts.
    return {params.Radius, 1, [params](const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t stride) {
                OpennessByte(in, params, out, stride);
            }};
}

BlockKernel HeightsKernel()
{
    return {0, 4, [](const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t stride) {
                for (int r = 0; r < in.Rows; ++r) std::copy_n(in.At(r, 0), in.Columns, Floats(out) + r * (stride / 4));
            }};
}

BlockList RowMajorBlocks(int columns, int rows, int blockColumns, int blockRows)
{
    if (columns < 0 || rows < 0 || blockColumns < 1 || blockRows < 1)
        throw std::invalid_argument("RowMajorBlocks: a block of no cells or a lattice of negative size");
    // Rounds up: 1000 columns in blocks of 256 make 4 across, the last starting at 768 and trimmed
    // to 232 columns. An empty lattice gives a count of 0, so the division by `across` below is
    // not reached.
    const std::size_t across = static_cast<std::size_t>((columns + blockColumns - 1) / blockColumns);
    const std::size_t down = static_cast<std::size_t>((rows + blockRows - 1) / blockRows);
    return {across * down, [=](std::size_t i) {
                const int column = static_cast<int>(i % across) * blockColumns;
                const int row = static_cast<int>(i / across) * blockRows;
                return BlockRect{column, row, std::min(blockColumns, columns - column), std::min(blockRows, rows - row)};
            }};
}

BlockList TileBlocks(std::vector<TileId> tiles, int tileSize)
{
    // Read before the vector moves into the lambda, which leaves `tiles` without its elements.
    const std::size_t count = tiles.size();
    return {count, [tiles = std::move(tiles), tileSize](std::size_t i) {
                const TileId& t = tiles[i];
                return BlockRect{t.X * tileSize, t.Y * tileSize, tileSize, tileSize};
            }};
}

int WorldPixels(int zoom, int tileSize)
{
    // The clamp keeps the shift count valid before the zoom itself is checked. At a tile size of
    // 256, zoom 22 gives 2^30 pixels and passes, while zoom 23 gives 2^31, one more than an int
    // holds, and throws.
    const std::int64_t pixels = std::int64_t{tileSize} << std::clamp(zoom, 0, 40);
    if (zoom < 0 || tileSize < 1 || pixels > std::numeric_limits<int>::max())
        throw std::invalid_argument("WorldPixels: the world at this zoom has more pixels than a lattice holds");
    return static_cast<int>(pixels);
}

namespace {

// One block in flight: its window, the spacing of the window's rows and the
// kernel's output. The buffers keep their size from block to block.
struct Slot {
    std::vector<float> Window;
    std::vector<RowSpacing> Spacing;
    std::vector<std::uint8_t> Out;
    std::string Encoded;
    BlockRect Block;
    std::ptrdiff_t Stride = 0;
    std::size_t Index = 0;
    // Set when the source reports nothing for the window; the sink then gets a null pointer
    // instead of cells.
    bool Empty = true;
    // Set and cleared with the mutex held. While it is set, the slot's contents wait for the sink.
    bool Ready = false;
};

// Fills a slot from source to encoded output. It runs without the mutex, so the pipeline's source,
// spacing, kernel and encoder may be called from several workers at once.
void Prepare(const Pipeline& p, std::size_t index, Slot& s)
{
    const BlockRect block = p.Blocks.At(index);
    // The far edges are compared by subtraction, since adding column and width could overflow an
    // int.
    if (block.Columns < 1 || block.Rows < 1 || block.Column < 0 || block.Row < 0 ||
        block.Column > p.Columns - block.Columns || block.Row > p.Rows - block.Rows)
        throw std::invalid_argument("RunPipeline: a block that does not lie inside the lattice");
    const int halo = p.Kernel.Halo;
    const BlockRect window{block.Column - halo, block.Row - halo, block.Columns + 2 * halo, block.Rows + 2 * halo};
    // Cells the source leaves unwritten, such as a halo beyond the lattice, thus read as missing
    // and not as heights of the previous block.
    s.Window.assign(static_cast<std::size_t>(window.Columns) * static_cast<std::size_t>(window.Rows), dem::NoData);
    s.Block = block;
    s.Index = index;
    s.Stride = static_cast<std::ptrdiff_t>(block.Columns) * p.Kernel.BytesPerCell;
    s.Encoded.clear();
    s.Empty = !p.Source(window, s.Window.data(), window.Columns);
    if (s.Empty) return;
    s.Spacing.resize(static_cast<std::size_t>(window.Rows));
    // Halo rows need a spacing too, so the function is also asked for rows off the lattice: row -1
    // for a first block with a halo of 1.
    for (int r = 0; r < window.Rows; ++r)
        s.Spacing[static_cast<std::size_t>(r)] = p.Spacing ? p.Spacing(window.Row + r) : RowSpacing{};
    HeightWindow in;
    in.Heights = s.Window.data();
    in.Stride = window.Columns;
    in.Columns = block.Columns;
    in.Rows = block.Rows;
    in.Halo = halo;
    in.Spacing = s.Spacing.data();
    // Marks the lattice's real borders alone. At a seam between blocks the kernel reads the
    // neighbours' heights from the halo instead of extrapolating.
    in.Edges = {block.Row == 0, block.Row + block.Rows == p.Rows, block.Column == 0,
                block.Column + block.Columns == p.Columns};
    // A reused buffer keeps old bytes here, so the kernel has to write every cell of the block,
    // those without a value included.
    s.Out.resize(static_cast<std::size_t>(s.Stride) * static_cast<std::size_t>(block.Rows));
    p.Kernel.Run(in, s.Out.data(), s.Stride);
    if (p.Encode) s.Encoded = p.Encode(block, s.Out.data(), s.Stride);
}

}  // namespace

void RunPipeline(const Pipeline& p)
{
    if (!p.Kernel.Run || p.Kernel.Halo < 0 || p.Kernel.BytesPerCell < 1 || p.Workers < 1 || !p.Source || !p.Sink ||
        (p.Blocks.Count > 0 && !p.Blocks.At) || (p.Kernel.Halo > 0 && !p.Spacing))
        throw std::invalid_argument("RunPipeline: a kernel, source, sink, spacing, block list or worker missing");
    const std::size_t count = p.Blocks.Count;
    if (count == 0) return;
    const std::size_t inFlight = static_cast<std::size_t>(p.InFlight > 0 ? p.InFlight : 2 * p.Workers);
    std::vector<Slot> slots(inFlight);

    // Guards the counters and flags below, the stored error and each slot's Ready.
    std::mutex mutex;
    std::condition_variable freed;
    std::size_t next = 0, emitted = 0;
    // No block at or past `limit` is started or handed out: a source or
    // kernel that fails lowers it to its block, so the blocks before still
    // go out, the same ones on any number of threads. `stop` ends the run
    // at once: cancellation, or a sink that failed.
    std::size_t limit = count;
    // One worker at a time holds `emitting`, so calls to the sink do not overlap.
    bool emitting = false, stop = false;
    std::exception_ptr error;
    std::size_t errorAt = std::numeric_limits<std::size_t>::max();
    // Keeps the error of the lowest block: if 7 fails and then 5, the limit drops to 5 and the
    // error of 5 is rethrown. It must be called from a catch block, where current_exception has
    // something to return.
    auto fail = [&](std::size_t index, bool atOnce) {  // with the mutex held
        if (index < errorAt) {
            errorAt = index;
            error = std::current_exception();
        }
        limit = std::min(limit, index);
        stop = stop || atOnce;
        freed.notify_all();
    };
    // The flag is polled between steps and does not interrupt a running kernel or sink. Cancelling
    // stores no error, so the run then returns normally.
    auto cancelled = [&] {  // with the mutex held
        if (!stop && p.Cancel && p.Cancel->load()) {
            stop = true;
            freed.notify_all();
        }
        return stop;
    };

    auto worker = [&](std::size_t) {
        std::unique_lock lock(mutex);
        while (!cancelled() && next < limit) {
            const std::size_t index = next++;
            // Block index - inFlight must have gone to the sink: its slot is ours.
            freed.wait(lock, [&] { return stop || index >= limit || index < emitted + inFlight; });
            if (cancelled() || index >= limit) break;
            // With 4 slots, block 6 uses slot 2 and may start once block 2 has gone out, when
            // emitted is 3 and 6 < 3 + 4.
            Slot& slot = slots[index % inFlight];
            lock.unlock();
            try {
                Prepare(p, index, slot);
            } catch (...) {
                lock.lock();
                fail(index, false);
                continue;
            }
            lock.lock();
            slot.Ready = true;
            // The worker that is emitting will pick this block up: it tests Ready and clears
            // `emitting` under the same lock, so no finished block is left behind between the two.
            if (emitting) continue;
            // Hand every block that is next in order to the sink, this one
            // and those other workers finished meanwhile.
            emitting = true;
            while (!cancelled() && emitted < limit) {
                Slot& ready = slots[emitted % inFlight];
                if (!ready.Ready || ready.Index != emitted) break;
                // The sink runs unlocked so that others can go on preparing. The slot cannot be
                // reused meanwhile, because `emitted` has not moved yet. Afterwards its buffer is
                // overwritten, so a sink must copy the cells it wants to keep.
                lock.unlock();
                try {
                    p.Sink({ready.Index, ready.Block, ready.Empty ? nullptr : ready.Out.data(), ready.Stride,
                            ready.Encoded});
                } catch (...) {
                    lock.lock();
                    fail(ready.Index, true);
                    break;
                }
                lock.lock();
                ready.Ready = false;
                ++emitted;
                freed.notify_all();
            }
            emitting = false;
        }
    };
    const Executor run = p.Run ? p.Run : SerialExecutor();
    // The executor must not return before its jobs have ended, because they work on this
    // function's locals by reference.
    run(static_cast<std::size_t>(p.Workers), worker);
    if (error) std::rethrow_exception(error);
}

// Estimates the bytes held by all slots at blocks of the given largest size. The default for
// InFlight repeats the one in RunPipeline and has to change with it. Encoded output is not
// counted.
std::size_t PipelineMemory(const Pipeline& p, int maxColumns, int maxRows) noexcept
{
    const std::size_t halo = static_cast<std::size_t>(std::max(p.Kernel.Halo, 0));
    const std::size_t columns = static_cast<std::size_t>(maxColumns), rows = static_cast<std::size_t>(maxRows);
    const std::size_t inFlight = static_cast<std::size_t>(p.InFlight > 0 ? p.InFlight : 2 * p.Workers);
    const std::size_t window = (columns + 2 * halo) * (rows + 2 * halo) * sizeof(float);
    const std::size_t spacing = (rows + 2 * halo) * sizeof(RowSpacing);
    const std::size_t out = columns * rows * static_cast<std::size_t>(std::max(p.Kernel.BytesPerCell, 0));
    return inFlight * (window + spacing + out);
}

}  // namespace korvale::raster
