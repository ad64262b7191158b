// The whole conversion of a mesh file from its bytes, as the batch converter
// does it: the bytes become a file, MeshLoad reads it (header, every row,
// the info lines) into a store slot that serves one file after another, and
// both exports are formatted. A file that does not convert must say so with
// korvale::base::Error. Anything else that escapes, a crash, a sanitizer report, a
// converted block with points missing, or an export whose lines do not all
// end in CR LF or do not number one per point (plus the info lines in the
// text export) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "block/Export.h"
#include "block/MeshStore.h"
#include "geo/GeoConv.h"
#include "mesh/MeshLoader.h"

namespace {

using namespace korvale::block;

using namespace korvale::mesh;

std::filesystem::path g_file;
std::unique_ptr<MeshStore> g_store;

void RemoveFile()
{
    std::error_code ec;
    std::filesystem::remove(g_file, ec);
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_convert: %s\n", what);
    std::abort();
}

// The lines of an export, each of which must end in CR LF.
std::size_t CrLfLines(const std::string& bytes)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) Fail("a CR without LF");
        if (bytes[i] != '\n') continue;
        if (i == 0 || bytes[i - 1] != '\r') Fail("an LF without CR");
        ++lines;
    }
    if (!bytes.empty() && bytes.back() != '\n') Fail("an export that does not end in CR LF");
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A file in memory where there is such a file system: the real read path
    // at little cost per input.
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const auto dir = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    g_file = dir / ("korvale-fuzz-convert-" + std::to_string(getpid()) + ".mem");
    std::atexit(RemoveFile);
    g_store = std::make_unique<MeshStore>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) Fail("cannot write the input file");
    }
    try {
        MeshLoad load(*g_store, 0, g_file.string());
        load.Start();
        while (load.ConvertNextRow()) {
        }
        const BlockView block = ViewOfSlot(*g_store, 0);
        const int pointCount = block.PointCount;
        if (!load.Finished() || pointCount != load.RowCount() * MeshColumns ||
            g_store->PointCounts[0] != pointCount)
            Fail("a load that ended without error did not convert every point");
        const std::string text = TextExportBytes(load.InfoLines(), block);
        const std::string csv = CsvExportBytes(block);
        if (CrLfLines(text) != load.InfoLines().size() + static_cast<std::size_t>(pointCount))
            Fail("the text export has not one line per info line and point");
        if (CrLfLines(csv) != static_cast<std::size_t>(pointCount)) Fail("the CSV export has not one line per point");
    } catch (const korvale::base::Error&) {
        // Not convertible, and told so: what the converter reports.
    }
    return 0;
}
