// The block pipeline: the same bytes in the same order whatever the number
// of threads, never more blocks held than allowed, and errors, cancellation
// and empty blocks handled as its header says.
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/Pipeline.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

const dem::GeoTransform Geographic{137.0, 1.0 / 9000.0, 35.5, 1.0 / 9000.0};

dem::DemGrid Grid()
{
    LandscapeOptions o;
    o.Columns = 230;
    o.Rows = 170;
    o.Seed = 17;
    o.Geo = Geographic;
    return Landscape(o);
}

// Every block's bytes in the order the sink got them, and what Encode made
// of them.
struct Recorded {
    std::vector<std::size_t> Order;
    std::vector<std::uint8_t> Bytes;
    std::string Encoded;
};

raster::Pipeline Base(const raster::GridMosaic& mosaic, Recorded& out, std::mutex& lock)
{
    raster::Pipeline p;
    p.Columns = mosaic.Columns();
    p.Rows = mosaic.Rows();
    p.Blocks = raster::RowMajorBlocks(p.Columns, p.Rows, 32, 24);
    p.Source = mosaic.Source();
    p.Spacing = raster::GeographicSpacing(mosaic.Geo());
    p.Kernel = raster::CsKernel({});
    p.Sink = [&](const raster::BlockOut& o) {
        const std::lock_guard guard(lock);
        out.Order.push_back(o.Index);
        if (o.Cells) out.Bytes.insert(out.Bytes.end(), o.Cells, o.Cells + o.Stride * o.Block.Rows);
        out.Encoded.append(o.Encoded);
    };
    return p;
}

TEST(PipelineTest, OneThreadAndEightGiveTheSameBytesInTheSameOrder)
{
    const dem::DemGrid grid = Grid();
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    std::mutex lock;
    Recorded one, eight;
    raster::RunPipeline(Base(mosaic, one, lock));
    raster::Pipeline p = Base(mosaic, eight, lock);
    p.Workers = 8;
    p.Run = ThreadExecutor(8);
    // Each block's own summary, made on the worker and handed out with it.
    p.Encode = [](const raster::BlockRect& b, const std::uint8_t* cells, std::ptrdiff_t stride) {
        unsigned sum = 0;
        for (std::ptrdiff_t i = 0; i < stride * b.Rows; ++i) sum = sum * 31 + cells[i];
        return std::to_string(b.Column) + "," + std::to_string(b.Row) + ":" + std::to_string(sum) + ";";
    };
    raster::RunPipeline(p);
    ASSERT_EQ(one.Order.size(), p.Blocks.Count);
    for (std::size_t i = 0; i < one.Order.size(); ++i) ASSERT_EQ(one.Order[i], i);
    EXPECT_EQ(one.Order, eight.Order);
    EXPECT_EQ(one.Bytes, eight.Bytes);
    // The summaries came in block order and summed the bytes the sink got.
    std::string expected;
    std::size_t at = 0;
    for (std::size_t i = 0; i < p.Blocks.Count; ++i) {
        const raster::BlockRect b = p.Blocks.At(i);
        const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(b.Columns) * 4 * b.Rows;
        expected += p.Encode(b, one.Bytes.data() + at, static_cast<std::ptrdiff_t>(b.Columns) * 4);
        at += static_cast<std::size_t>(bytes);
    }
    EXPECT_EQ(eight.Encoded, expected);
}

// A block counts as held from its source call until the sink returns it.
TEST(PipelineTest, NoMoreBlocksAreHeldThanAllowed)
{
    const dem::DemGrid grid = Grid();
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    for (const int inFlight : {1, 3}) {
        SCOPED_TRACE(inFlight);
        std::mutex lock;
        Recorded out;
        raster::Pipeline p = Base(mosaic, out, lock);
        p.Workers = 8;
        p.InFlight = inFlight;
        p.Run = ThreadExecutor(8);
        std::atomic<int> held{0}, most{0};
        const raster::WindowSource fill = p.Source;
        p.Source = [&](const raster::BlockRect& w, float* h, std::ptrdiff_t s) {
            const int now = ++held;
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            return fill(w, h, s);
        };
        const auto sink = p.Sink;
        p.Sink = [&](const raster::BlockOut& o) {
            sink(o);
            --held;
        };
        raster::RunPipeline(p);
        EXPECT_EQ(out.Order.size(), p.Blocks.Count);
        EXPECT_LE(most.load(), inFlight);
        EXPECT_GE(most.load(), 1);
    }
}

TEST(PipelineTest, AnErrorStopsTheRunAndComesBackToTheCaller)
{
    const dem::DemGrid grid = Grid();
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    for (const bool inSink : {false, true}) {
        SCOPED_TRACE(inSink ? "in the sink" : "in the source");
        std::mutex lock;
        Recorded out;
        raster::Pipeline p = Base(mosaic, out, lock);
        p.Workers = 4;
        p.Run = ThreadExecutor(4);
        const raster::WindowSource fill = p.Source;
        if (inSink) {
            const auto sink = p.Sink;
            p.Sink = [&, sink](const raster::BlockOut& o) {
                if (o.Index == 5) throw std::runtime_error("disk full");
                sink(o);
            };
        } else {
            p.Source = [&, fill](const raster::BlockRect& w, float* h, std::ptrdiff_t s) {
                if (w.Column == p.Blocks.At(5).Column - 7 && w.Row == p.Blocks.At(5).Row - 7)
                    throw std::runtime_error("unreadable tile");
                return fill(w, h, s);
            };
        }
        try {
            raster::RunPipeline(p);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), inSink ? "disk full" : "unreadable tile");
        }
        // Blocks go to the sink in order, so nothing after the failed one does.
        EXPECT_EQ(out.Order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    }
}

TEST(PipelineTest, ACancelledRunHandsOutNoMoreBlocks)
{
    const dem::DemGrid grid = Grid();
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    std::mutex lock;
    Recorded out;
    raster::Pipeline p = Base(mosaic, out, lock);
    p.Workers = 4;
    p.Run = ThreadExecutor(4);
    std::atomic<bool> cancel{false};
    p.Cancel = &cancel;
    const auto sink = p.Sink;
    p.Sink = [&](const raster::BlockOut& o) {
        sink(o);
        if (o.Index == 2) cancel = true;
    };
    raster::RunPipeline(p);
    EXPECT_EQ(out.Order, (std::vector<std::size_t>{0, 1, 2}));
}

// A window the source leaves untouched is an empty block: the kernel does
// not run and the sink gets no cells.
TEST(PipelineTest, BlocksWithoutAnyInputComeOutEmpty)
{
    dem::DemGrid grid = Grid();
    // The grid fills only the lattice's west half.
    const raster::GridMosaic mosaic(grid.Geo, 2 * grid.Columns, grid.Rows, {{&grid, 0, 0}});
    std::mutex lock;
    Recorded out;
    raster::Pipeline p = Base(mosaic, out, lock);
    p.Blocks = raster::RowMajorBlocks(p.Columns, p.Rows, 100, 100);
    std::vector<bool> empty;
    p.Encode = [](const raster::BlockRect&, const std::uint8_t*, std::ptrdiff_t) { return std::string("cells"); };
    p.Sink = [&](const raster::BlockOut& o) {
        empty.push_back(o.Cells == nullptr);
        EXPECT_EQ(o.Encoded, o.Cells ? "cells" : "");
    };
    raster::RunPipeline(p);
    // Five blocks across: two in the grid, one astride its east edge, two
    // beyond it.
    EXPECT_EQ(empty, (std::vector<bool>{false, false, false, true, true, false, false, false, true, true}));
}

TEST(PipelineTest, ABlockOutsideTheLatticeIsRefused)
{
    const dem::DemGrid grid = Grid();
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    std::mutex lock;
    Recorded out;
    raster::Pipeline p = Base(mosaic, out, lock);
    p.Blocks = {1, [&](std::size_t) { return raster::BlockRect{grid.Columns - 10, 0, 20, 20}; }};
    EXPECT_THROW(raster::RunPipeline(p), std::invalid_argument);
    EXPECT_TRUE(out.Order.empty());
}

}  // namespace
}  // namespace korvale::test
