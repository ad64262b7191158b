/*
 * Makes the synthetic heights the raster tests share and takes them two ways: through the raster
 * pipeline in memory, and out to GDAL's programs as a GeoTIFF. Landscape draws its random numbers
 * from one seeded generator, so the sequence of draws is part of the result. RunBlocks gathers the
 * pipeline's blocks into one byte image, and RunWhole is the same path with a single block.
 * WriteGeoTiff puts raw floats and a text header into the test's directory and has RunTool convert
 * them there.
 */
#include "RasterFixture.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/ThreadPool.h"
#include "gdalpeer/GdalPeer.h"

namespace korvale::test {

namespace {

// A small deterministic generator (numbers the same on every machine).
struct Lcg {
    std::uint64_t State;
    // Keeps the upper 53 bits of the state and divides by 2^53, which a double holds exactly, so
    // the result is at least 0 and always below 1.
    double Next()
    {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(State >> 11) / 9007199254740992.0;
    }
};

}  // namespace

dem::DemGrid Landscape(const LandscapeOptions& o)
{
    dem::DemGrid g;
    g.Columns = o.Columns;
    g.Rows = o.Rows;
    g.Geo = o.Geo;
    g.Heights.resize(g.CellCount());
    // The product is taken in 64 bits, so a 32-bit seed cannot overflow it; seed 0 starts from
    // state 1.
    Lcg random{o.Seed * 2654435761ull + 1};
    // Hills and hollows about 30 cells across, steepest near 35 degrees on
    // 10 m cells, on a gently tilted plain; the same shapes in cells on any
    // cell size, heights scaled to keep the slopes.
    struct Hill {
        double X, Y, Sigma, Height;
    };
    std::vector<Hill> hills;
    // About one in four is a hollow, 24 to 120 deep; the others rise 60 to 300. Sigma runs from 8
    // to 30 cells. One draw more or less here shifts the terrace and the roughness of every cell.
    for (int i = 0; i < 14; ++i)
        hills.push_back({random.Next() * o.Columns, random.Next() * o.Rows, 8.0 + 22.0 * random.Next(),
                         (random.Next() < 0.25 ? -0.4 : 1.0) * (60.0 + 240.0 * random.Next())});
    // Cells of 5 m give 0.5: half the height over half the distance, hence the same slope.
    const double scale = o.CellMetres / 10.0;
    const double terrace = 180.0 + 60.0 * random.Next();
    for (int r = 0; r < g.Rows; ++r) {
        for (int c = 0; c < g.Columns; ++c) {
            const double x = c + 0.5, y = r + 0.5;
            double h = 40.0 + 0.6 * x + 0.3 * y + 25.0 * std::sin(x / 9.0) * std::cos(y / 13.0);
            for (const Hill& hill : hills)
                h += hill.Height * std::exp(-((x - hill.X) * (x - hill.X) + (y - hill.Y) * (y - hill.Y)) /
                                            (2.0 * hill.Sigma * hill.Sigma));
            // A flat terrace cut into the hills on one side.
            if (x > 0.6 * o.Columns && y < 0.4 * o.Rows && h > terrace) h = terrace;
            // Scaled after the terrace is cut, whose level is in unscaled heights, but before the
            // roughness, which stays within 2.5 cm on any cell size.
            h *= scale;
            // Centimetres of roughness.
            h += 0.05 * (random.Next() - 0.5);
            g.Heights[g.IndexOf(r, c)] = static_cast<float>(h);
        }
    }
    // Runs after the last random draw, so the remaining cells have the same heights with or
    // without holes.
    if (o.Holes) {
        for (int r = 0; r < g.Rows; ++r)
            for (int c = 0; c < g.Columns; ++c) {
                // A coast in the south-west corner, reaching the west and south edges.
                const double coast = (g.Rows - r) + c * 0.7 + 6.0 * std::sin(c / 5.0);
                // With 150 rows the limit is 52.5: in column 0 the sea starts at row 98, where 150
                // - 98 = 52.
                bool sea = coast < 0.35 * g.Rows;
                // Three holes inside, one of a single cell.
                const double holes[3][3] = {{0.5, 0.3, 4.0}, {0.25, 0.7, 2.5}, {0.8, 0.6, 0.6}};
                // Each entry is the centre as fractions of the columns and rows, then a radius in
                // cells, tested against the cell's centre.
                for (const auto& hole : holes) {
                    const double dx = c + 0.5 - hole[0] * g.Columns, dy = r + 0.5 - hole[1] * g.Rows;
                    sea = sea || dx * dx + dy * dy < hole[2] * hole[2];
                }
                if (sea) g.Heights[g.IndexOf(r, c)] = dem::NoData;
            }
    }
    return g;
}

raster::Executor ThreadExecutor(int threads)
{
    // The count is captured by value because the executor outlives this call; each run makes a
    // pool of its own.
    return [threads](std::size_t n, const std::function<void(std::size_t)>& job) {
        base::ThreadPool(threads).Run(n, [&](std::size_t i, std::size_t) { job(i); });
    };
}

std::vector<std::uint8_t> RunBlocks(const raster::BlockKernel& kernel, const raster::GridMosaic& mosaic,
                                    const raster::SpacingOfRow& spacing, int blockColumns, int blockRows,
                                    int threads)
{
    const std::size_t rowBytes = static_cast<std::size_t>(mosaic.Columns()) * static_cast<std::size_t>(kernel.BytesPerCell);
    // Zero-filled, so a block that reaches the sink without cells reads as zeros.
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(mosaic.Rows()), 0);
    raster::Pipeline p;
    p.Columns = mosaic.Columns();
    p.Rows = mosaic.Rows();
    p.Blocks = raster::RowMajorBlocks(p.Columns, p.Rows, blockColumns, blockRows);
    p.Source = mosaic.Source();
    p.Spacing = spacing;
    p.Kernel = kernel;
    p.Workers = threads;
    p.Run = ThreadExecutor(threads);
    // In a 300-column image of one byte per cell, a block at row 48, column 64 starts at byte 48 *
    // 300 + 64 = 14464. The stride is also the length copied, so block rows must be packed without
    // padding.
    p.Sink = [&](const raster::BlockOut& o) {
        if (!o.Cells) return;
        const raster::BlockRect& b = o.Block;
        for (int r = 0; r < b.Rows; ++r)
            std::memcpy(out.data() + static_cast<std::size_t>(b.Row + r) * rowBytes +
                            static_cast<std::size_t>(b.Column) * static_cast<std::size_t>(kernel.BytesPerCell),
                        o.Cells + r * o.Stride, static_cast<std::size_t>(o.Stride));
    };
    raster::RunPipeline(p);
    return out;
}

std::vector<std::uint8_t> RunWhole(const raster::BlockKernel& kernel, const dem::DemGrid& grid,
                                   const raster::SpacingOfRow& spacing)
{
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    return RunBlocks(kernel, mosaic, spacing, grid.Columns, grid.Rows, 1);
}

std::string Number(double v)
{
    // 17 digits with sign, point and exponent fit easily in 64 characters. to_chars writes no
    // terminator, so the string is built from the end pointer.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17).ptr;
    return std::string(buffer, end);
}

std::string RunTool(const TempDir& dir, const std::string& program, const std::vector<std::string>& args)
{
    const RunResult run = RunPeer(program, args, dir.Path(), {"LC_ALL=C"});
    if (run.Status != 0) throw std::runtime_error(program + " failed: " + run.Err);
    return run.Out;
}

std::filesystem::path WriteGeoTiff(const TempDir& dir, const std::string& name, const dem::DemGrid& grid,
                                   const std::string& srs)
{
    std::string raw(grid.Heights.size() * sizeof(float), '\0');
    std::memcpy(raw.data(), grid.Heights.data(), raw.size());
    WriteFileBytes(dir / (name + ".raw"), raw);
    // The floats are written in the machine's own byte order, and the header declares that order
    // instead of the bytes being swapped.
    const bool bigEndian = std::endian::native == std::endian::big;
    WriteFileBytes(dir / (name + ".hdr"), "ENVI\nsamples = " + std::to_string(grid.Columns) +
                                              "\nlines = " + std::to_string(grid.Rows) +
                                              "\nbands = 1\nheader offset = 0\ndata type = 4\ninterleave = bsq\n"
                                              "byte order = " + (bigEndian ? "1" : "0") + "\n");
    const dem::GeoTransform& geo = grid.Geo;
    const std::string tif = name + ".tif";
    // The corners are the outer edges of the cells: west -12000 with 300 columns of 10 gives east
    // -9000. -a_nodata only labels the file, so holes count as empty only while dem::NoData equals
    // that value.
    RunTool(dir, "gdal_translate",
            {"-q", "-of", "GTiff", "-a_srs", srs, "-a_nodata", "-9999", "-a_ullr", Number(geo.West), Number(geo.North),
             Number(geo.West + geo.ColumnStep * grid.Columns), Number(geo.North - geo.RowStep * grid.Rows),
             name + ".raw", tif});
    return dir / tif;
}

}  // namespace korvale::test
