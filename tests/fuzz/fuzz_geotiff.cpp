// The GeoTIFF path from a file's bytes, as the converter's --tif and --cog
// take it: bytes that open with '<' (or a byte order mark) are an XML DEM
// tile read by the dem reader, any others a mesh file read by ReadMeshSheet;
// the grid then goes through the GIS module, loaded at run time as the
// programs load it, into a GeoTIFF in a private directory. The input's length
// picks what sea becomes in a mesh sheet (length % 3) and the format
// (GeoTIFF, or COG when length % 6 >= 3), so both are explored.
//
// A reader may refuse the bytes with its own error (base::Error, korvale::base::Error).
// Anything else is a finding: a crash, a sanitizer report, an exception of
// another type, a grid from our own readers that the module does not write,
// an output that is no TIFF, or any file left beside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/Error.h"
#include "dem/XmlDem.h"
#include "gis/GisLoader.h"
#include "mesh/MeshSheet.h"

namespace {

namespace fs = std::filesystem;
using namespace korvale;

fs::path g_dir;
fs::path g_input;
fs::path g_output;
gis::GisModule* g_gis = nullptr;

// A larger grid than a 10 m tile (843,750 cells) is what the XML reader's
// own harness covers; writing it here would spend seconds on one input.
constexpr std::size_t MaxCellsWritten = std::size_t{1} << 20;

void RemoveDirectory()
{
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_geotiff: %s\n", what.c_str());
    std::abort();
}

bool LooksLikeXml(std::string_view bytes)
{
    return bytes.starts_with('<') || bytes.starts_with("\xEF\xBB\xBF");
}

void Write(const dem::DemGrid& grid, gis::FileFormat format)
{
    if (grid.CellCount() > MaxCellsWritten) return;
    gis::WriteOptions options;
    options.Format = format;
    const gis::Outcome outcome = g_gis->WriteGrid(grid, g_output.string(), options);
    if (!outcome.Ok()) Fail("a grid our reader gave was not written: " + outcome.Error);
    std::ifstream in(g_output, std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    const std::string_view head(magic, sizeof magic);
    if (head != std::string_view("II*\0", 4) && head != std::string_view("II+\0", 4) &&
        head != std::string_view("MM\0*", 4) && head != std::string_view("MM\0+", 4))
        Fail("the output is no TIFF");
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(g_dir, ec)) {
        if (entry.path() != g_output && entry.path() != g_input)
            Fail("a file left beside the output: " + entry.path().filename().string());
    }
    fs::remove(g_output, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    g_dir = base / ("korvale-fuzz-geotiff-" + std::to_string(getpid()));
    fs::create_directories(g_dir);
    std::atexit(RemoveDirectory);
    g_input = g_dir / "sheet.mem";
    g_output = g_dir / "sheet.tif";
    try {
        g_gis = &gis::LoadGisModule(KORVALE_GIS_MODULE_DIR);
    } catch (const base::Error& e) {
        Fail(e.what());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const gis::FileFormat format = size % 6 >= 3 ? gis::FileFormat::Cog : gis::FileFormat::GeoTiff;
    if (LooksLikeXml(bytes)) {
        dem::DemGrid grid;
        try {
            grid = dem::ReadDemXml(bytes, "FG-GML-5238-74-00-DEM5A-20161001.xml");
        } catch (const korvale::base::Error&) {
            return 0;
        }
        Write(grid, format);
        return 0;
    }
    {
        std::ofstream out(g_input, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(size));
        if (!out) Fail("cannot write the input file");
    }
    static constexpr dem::SeaHeights Seas[] = {dem::SeaHeights::NoData, dem::SeaHeights::Zero,
                                                dem::SeaHeights::Keep};
    mesh::MeshSheet sheet;
    try {
        sheet = mesh::ReadMeshSheet(g_input.string(), {Seas[size % 3]});
    } catch (const base::Error&) {
        return 0;
    }
    Write(sheet.Grid, format);
    return 0;
}
