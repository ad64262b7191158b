/*
 * Reads a raster through GDAL's C API into a plain struct and runs the PROJ and memgen programs,
 * giving the tests a second opinion to compare with. ReadWithGdal registers the drivers, opens the
 * file, copies out what it found and closes the dataset, so the caller holds no GDAL handle.
 * ProjDataEntry joins the directories from ProjSearchPath into one environment entry. A file that
 * cannot be opened or read, or a program that exits non-zero, is thrown as a runtime_error.
 */
#include "tests/gis/GdalPeer.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

namespace korvale::test {

namespace {

void RegisterOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

std::string Item(GDALDatasetH dataset, const char* name, const char* domain)
{
    const char* value = GDALGetMetadataItem(dataset, name, domain);
    return value ? value : "";
}


}  // namespace

GdalRaster ReadWithGdal(const std::filesystem::path& file, const char* driver, bool values)
{
    RegisterOnce();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Clears any earlier error, so that the text fail() adds belongs to this file.
    CPLErrorReset();
    const char* const drivers[] = {driver, nullptr};
    GDALDatasetH dataset = GDALOpenEx(file.string().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                      driver ? drivers : nullptr, nullptr, nullptr);
    auto fail = [&](const std::string& what) {
        // The message is built before the dataset is closed and the handler popped, since either
        // step may touch GDAL's last error. fail() throws, so the code after a call to it can rely
        // on an open dataset.
        const std::string message = what + " " + file.string() + ": " + CPLGetLastErrorMsg();
        if (dataset) GDALClose(dataset);
        CPLPopErrorHandler();
        throw std::runtime_error(message);
    };
    if (!dataset) fail("GDAL cannot open");
    GdalRaster raster;
    raster.Driver = GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
    raster.Columns = GDALGetRasterXSize(dataset);
    raster.Rows = GDALGetRasterYSize(dataset);
    GDALGetGeoTransform(dataset, raster.Geo.data());
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset)) {
        const char* code = OSRGetAuthorityCode(srs, nullptr);
        raster.Epsg = code ? std::atoi(code) : 0;
    }
    raster.Layout = Item(dataset, "LAYOUT", "IMAGE_STRUCTURE");
    raster.Compression = Item(dataset, "COMPRESSION", "IMAGE_STRUCTURE");
    raster.Predictor = Item(dataset, "PREDICTOR", "IMAGE_STRUCTURE");
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    int hasNoData = FALSE;
    raster.NoData = GDALGetRasterNoDataValue(band, &hasNoData);
    raster.HasNoData = hasNoData != FALSE;
    GDALGetBlockSize(band, &raster.BlockColumns, &raster.BlockRows);
    raster.Overviews = GDALGetOverviewCount(band);
    if (values) {
        // Widened before multiplying, as the product of two large int sides could overflow.
        raster.Values.resize(static_cast<std::size_t>(raster.Columns) * static_cast<std::size_t>(raster.Rows));
        if (GDALRasterIO(band, GF_Read, 0, 0, raster.Columns, raster.Rows, raster.Values.data(), raster.Columns,
                         raster.Rows, GDT_Float32, 0, 0) != CE_None)
            fail("GDAL cannot read");
    }
    GDALClose(dataset);
    CPLPopErrorHandler();
    return raster;
}

std::vector<std::string> ProjSearchPath(const std::filesystem::path& first)
{
    // projinfo runs on the first call and its answer is kept for the process; if it throws, the
    // static stays uninitialised and the next call tries again.
    static const std::vector<std::string> own = [] {
        const TempDir dir;
        const RunResult run = RunPeer("projinfo", {"--searchpaths"}, dir.Path());
        if (run.Status != 0) throw std::runtime_error("projinfo --searchpaths failed: " + run.Err);
        return SplitLines(run.Out);
    }();
    std::vector<std::string> paths;
    if (!first.empty()) paths.push_back(first.string());
    paths.insert(paths.end(), own.begin(), own.end());
    return paths;
}

std::string ProjDataEntry(const std::filesystem::path& first)
{
    std::string entry = "PROJ_DATA=";
    for (const std::string& path : ProjSearchPath(first)) {
        // The entry ends in '=' until the first path is added, so no separator leads the list.
        if (entry.back() != '=') entry += PathSeparator;
        entry += path;
    }
    return entry;
}

std::filesystem::path Memgen(const TempDir& dir, const std::string& name, const std::vector<std::string>& args)
{
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", name});
    const RunResult run = RunProgram("memgen", all, dir.Path());
    if (run.Status != 0) throw std::runtime_error("memgen failed: " + run.Err);
    return dir / name;
}

std::filesystem::path DatumDir() { return BinDir() / "datum"; }

bool WithinOneStep(float a, float b)
{
    // Equal, or b is the very next float from a in b's direction; a NaN on either side gives
    // false.
    return a == b || std::nextafter(a, b) == b;
}

}  // namespace korvale::test
