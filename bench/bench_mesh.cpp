// A 999-row mesh file, the largest a header can announce (199,800 points):
// the whole conversion (Start and every row), and each export written to a
// file against writing the same bytes from memory, so the formatting's own
// cost shows as the ratio of the two. snprintf per line is there for scale.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "block/Export.h"
#include "mesh/MeshLoader.h"

namespace {

using namespace korvale::block;
using namespace korvale::mesh;

// Shared builds one Fixture on first use: it writes a synthetic mesh file, loads it into slot 0
// and formats both exports once. The benchmarks then work from that block, and the saved bytes are
// both the payload of the from-memory writers and the size behind the byte rates. ConvertFile999
// alone reloads the file, into a store of its own, so the data the others share stays as it was.
constexpr int Rows = 999;

// A sheet south-west of Tokyo, rolling heights with some sea, CR LF lines.
std::string MeshFileText()
{
    std::string header(145, ' ');
    // Overwrites in place, so the header keeps its 145 characters as long as a field ends within
    // them; the last one, at 142, fills it exactly.
    auto put = [&](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
    put(0, "533946");
    put(29, "035"), put(32, "30"), put(34, "00");
    put(36, "139"), put(39, "30"), put(41, "00");
    put(43, "035"), put(46, "55"), put(48, "00");
    put(50, "139"), put(53, "37"), put(55, "30");
    put(58, "BENCH SHEET");
    // Must agree with Rows, the number of data lines written below.
    put(142, "999");
    std::string text = header + "\r\n";
    for (int line = 1; line <= Rows; ++line) {
        char field[16];
        std::snprintf(field, sizeof field, "%09d", line);
        text += field;
        for (int k = 0; k < MeshColumns; ++k) {
            const long h = (line * 131L + k * 977L) % 30000 - 2500;
            std::snprintf(field, sizeof field, "%5ld", h);
            text += field;
        }
        text += "\r\n";
    }
    return text;
}

struct Fixture {
    std::filesystem::path Dir;
    std::filesystem::path MeshPath;
    std::unique_ptr<MeshStore> Store = std::make_unique<MeshStore>();
    std::vector<std::string> InfoLines;
    std::string TextBytes, CsvBytes;

    Fixture()
    {
        Dir = std::filesystem::temp_directory_path() / "korvale-bench-mesh";
        std::filesystem::create_directories(Dir);
        MeshPath = Dir / "bench.mem";
        const std::string text = MeshFileText();
        // Binary mode keeps the CR LF pairs as they were built on every platform.
        std::FILE* file = std::fopen(MeshPath.string().c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        // The load lives only inside this constructor: the points stay behind in Store, and the
        // info lines are copied out before it goes.
        MeshLoad load(*Store, 0, MeshPath.string());
        load.Start();
        while (load.ConvertNextRow()) {
        }
        InfoLines = load.InfoLines();
        // Formatted after the last row is converted, since the exports read the finished block.
        TextBytes = TextExportBytes(InfoLines, Block());
        CsvBytes = CsvExportBytes(Block());
    }
    ~Fixture()
    {
        // The error_code overload doesn't throw, so a directory that can't be removed doesn't end
        // the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    const MeshPoint* Points() const { return Store->Points[0].get(); }
    int Count() const { return Store->ConvertedCounts[0]; }
    // Made anew on each call, so the timed export loops include the cost of forming the view.
    BlockView Block() const { return ViewOfSlot(*Store, 0); }
};

Fixture& Shared()
{
    // Built by whichever benchmark runs first, before its timed loop, and kept until the program
    // exits; a filtered run therefore works too, and repeated runs don't set up again.
    static Fixture fixture;
    return fixture;
}

void ConvertFile999(benchmark::State& state)
{
    Fixture& f = Shared();
    // Separate from the fixture's store, whose points the export benchmarks still need.
    MeshStore store;
    for (auto _ : state) {
        // A new load for each iteration, so its construction is timed along with Start and the
        // rows.
        MeshLoad load(store, 1, f.MeshPath.string());
        load.Start();
        while (load.ConvertNextRow()) {
        }
        benchmark::DoNotOptimize(store.Points[1].get());
    }
    state.SetItemsProcessed(state.iterations() * Rows * MeshColumns);
}
BENCHMARK(ConvertFile999)->Unit(benchmark::kMillisecond)->UseRealTime();

void TextExportBytes999(benchmark::State& state)
{
    Fixture& f = Shared();
    // Formatting alone, with no file involved; the result is built and freed in each iteration.
    for (auto _ : state) benchmark::DoNotOptimize(TextExportBytes(f.InfoLines, f.Block()));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.TextBytes.size()));
}
BENCHMARK(TextExportBytes999)->Unit(benchmark::kMillisecond)->UseRealTime();

void CsvExportBytes999(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(CsvExportBytes(f.Block()));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.CsvBytes.size()));
}
BENCHMARK(CsvExportBytes999)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteTextExport999(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) WriteTextExport(f.Dir / "bench.txt", f.InfoLines, f.Block());
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.TextBytes.size()));
}
BENCHMARK(WriteTextExport999)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes the bytes formatted by the fixture to the same path as WriteTextExport999, so the
// difference between the two times is the cost of formatting.
void WriteTextBytesFromMemory(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) korvale::base::WriteFileAtomically(f.Dir / "bench.txt", f.TextBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.TextBytes.size()));
}
BENCHMARK(WriteTextBytesFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteCsvExport999(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) WriteCsvExport(f.Dir / "bench.csv", f.Block());
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.CsvBytes.size()));
}
BENCHMARK(WriteCsvExport999)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteCsvBytesFromMemory(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) korvale::base::WriteFileAtomically(f.Dir / "bench.csv", f.CsvBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.CsvBytes.size()));
}
BENCHMARK(WriteCsvBytesFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes with plain fwrite into the target (no temporary, no rename).
void FwriteCsvBytes(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string path = (f.Dir / "plain.csv").string();
    for (auto _ : state) {
        // Opening with "wb" empties the file left by the previous iteration, so each one writes
        // the full length again.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(f.CsvBytes.data(), 1, f.CsvBytes.size(), file);
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(f.CsvBytes.size()));
}
BENCHMARK(FwriteCsvBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// For scale: the CSV formatted with one snprintf per line (in the "C" locale
// of a program that never called setlocale).
void SnprintfCsv999(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        std::string csv;
        // Reserving the known final size keeps regrowth out of the snprintf figure.
        csv.reserve(f.CsvBytes.size());
        char line[256];
        for (int q = 0; q < f.Count(); ++q) {
            const MeshPoint& p = f.Points()[q];
            // The index splits into row and column: with 200 columns, q = 401 gives 00002,00001.
            // The width of 9 never pads, because eight decimals, the point and one digit already
            // take ten characters.
            const int n = std::snprintf(line, sizeof line, "%05d,%05d,%09.8f,%09.8f,%09.8f\r\n", q / MeshColumns,
                                        q % MeshColumns, static_cast<double>(p.z), static_cast<double>(p.x),
                                        static_cast<double>(p.y));
            // The returned count leaves out the terminating null, so only the line's text is
            // appended.
            csv.append(line, static_cast<std::size_t>(n));
        }
        benchmark::DoNotOptimize(csv.data());
    }
}
BENCHMARK(SnprintfCsv999)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
