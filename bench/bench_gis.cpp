// One 200 x 200 sheet written as a tiled, DEFLATE-compressed GeoTIFF: through
// the GIS module (WriteGrid) against GDAL alone writing the same bytes from a
// dataset already in memory. Between them, GDAL alone with each step the
// module adds per sheet: the dataset over the grid and its CRS made afresh,
// then the temporary file beside the target renamed over it. Reading the
// sheet (ReadMeshSheet) is there for scale. Loading GDAL itself (about 48 ms)
// is paid once per process and is not in these figures.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include "gis/GisLoader.h"
#include "memgen/Sheet.h"
#include "mesh/MeshSheet.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Fixture {
    fs::path Dir = fs::temp_directory_path() / "korvale-bench-gis";
    std::string SheetPath;
    korvale::dem::DemGrid Grid;
    korvale::gis::GisModule* Module = nullptr;
    OGRSpatialReference Srs;
    CPLStringList Options;

    Fixture()
    {
        fs::create_directories(Dir);
        korvale::memgen::SheetOptions sheet;
        sheet.Code = "533945";
        sheet.Seed = 29;
        sheet.SeaPartsPerMillion = 200000;
        SheetPath = (Dir / "533945.mem").string();
        std::ofstream(SheetPath, std::ios::binary) << korvale::memgen::MeshFileBytes(sheet);
        Grid = korvale::mesh::ReadMeshSheet(SheetPath).Grid;
        Module = &korvale::gis::LoadGisModule(KORVALE_GIS_DIR);
        Srs.importFromEPSG(4301);
        Srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        // The module's creation options for a GeoTIFF of one sheet.
        Options.SetNameValue("COMPRESS", "DEFLATE");
        Options.SetNameValue("NUM_THREADS", "1");
        Options.SetNameValue("BIGTIFF", "IF_SAFER");
        Options.SetNameValue("PREDICTOR", "3");
        Options.SetNameValue("TILED", "YES");
        Options.SetNameValue("BLOCKXSIZE", "208");
        Options.SetNameValue("BLOCKYSIZE", "208");
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // GDAL's MEM dataset over the grid's heights, with its CRS and nodata.
    GDALDatasetH Dataset(const OGRSpatialReference& srs) const
    {
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", Grid.Columns, Grid.Rows, 0, GDT_Float32, nullptr);
        char pointer[64] = "DATAPOINTER=";
        CPLPrintPointer(pointer + 12, const_cast<float*>(Grid.Heights.data()), 50);
        char* band[] = {pointer, nullptr};
        GDALAddBand(ds, GDT_Float32, band);
        double transform[6] = {Grid.Geo.West, Grid.Geo.ColumnStep, 0, Grid.Geo.North, 0, -Grid.Geo.RowStep};
        GDALSetGeoTransform(ds, transform);
        GDALSetSpatialRef(ds, OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&srs)));
        GDALSetRasterNoDataValue(GDALGetRasterBand(ds, 1), -9999.0);
        return ds;
    }

    // As the module writes a GeoTIFF: created and filled, not copied.
    void Copy(GDALDatasetH source, const std::string& target) const
    {
        GDALDatasetH out = GDALCreate(GDALGetDriverByName("GTiff"), target.c_str(), Grid.Columns, Grid.Rows, 1,
                                      GDT_Float32, Options.List());
        double transform[6];
        GDALGetGeoTransform(source, transform);
        GDALSetGeoTransform(out, transform);
        GDALSetSpatialRef(out, GDALGetSpatialRef(source));
        GDALSetRasterNoDataValue(GDALGetRasterBand(out, 1), -9999.0);
        if (GDALDatasetCopyWholeRaster(source, out, nullptr, nullptr, nullptr) != CE_None) std::abort();
        GDALClose(out);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    static const bool checked = [] {
        // Both ways must write the same bytes, or the comparison means nothing.
        const std::string module = (fixture.Dir / "module.tif").string();
        const std::string alone = (fixture.Dir / "alone.tif").string();
        if (!fixture.Module->WriteGrid(fixture.Grid, module, {}).Ok()) std::abort();
        GDALDatasetH ds = fixture.Dataset(fixture.Srs);
        fixture.Copy(ds, alone);
        GDALClose(ds);
        if (Bytes(module) != Bytes(alone)) {
            std::fprintf(stderr, "bench_gis: the module and GDAL alone wrote different bytes\n");
            std::abort();
        }
        return true;
    }();
    (void)checked;
    return fixture;
}

void BM_ReadSheet(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(korvale::mesh::ReadMeshSheet(f.SheetPath));
}
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond);

void BM_GdalAloneFromMemory(benchmark::State& state)
{
    Fixture& f = Shared();
    GDALDatasetH ds = f.Dataset(f.Srs);
    const std::string target = (f.Dir / "alone.tif").string();
    for (auto _ : state) f.Copy(ds, target);
    GDALClose(ds);
}
BENCHMARK(BM_GdalAloneFromMemory)->Unit(benchmark::kMillisecond);

void BM_GdalAlonePlusDataset(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string target = (f.Dir / "alone.tif").string();
    for (auto _ : state) {
        OGRSpatialReference srs;
        srs.importFromEPSG(4301);
        srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        GDALDatasetH ds = f.Dataset(srs);
        f.Copy(ds, target);
        GDALClose(ds);
    }
}
BENCHMARK(BM_GdalAlonePlusDataset)->Unit(benchmark::kMillisecond);

void BM_GdalAlonePlusDatasetAndRename(benchmark::State& state)
{
    Fixture& f = Shared();
    const fs::path temp = f.Dir / ".alone.tif.tmp", target = f.Dir / "alone.tif";
    for (auto _ : state) {
        OGRSpatialReference srs;
        srs.importFromEPSG(4301);
        srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        GDALDatasetH ds = f.Dataset(srs);
        std::ofstream(temp, std::ios::binary).close();  // the name reserved first, as the module does
        f.Copy(ds, temp.string());
        fs::rename(temp, target);
        GDALClose(ds);
    }
}
BENCHMARK(BM_GdalAlonePlusDatasetAndRename)->Unit(benchmark::kMillisecond);

void BM_ModuleWriteGrid(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string target = (f.Dir / "module.tif").string();
    for (auto _ : state)
        if (!f.Module->WriteGrid(f.Grid, target, {}).Ok()) state.SkipWithError("WriteGrid failed");
}
BENCHMARK(BM_ModuleWriteGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
