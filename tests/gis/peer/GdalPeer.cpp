/*
 * Gives tests outside results and small fixtures: GDAL reads rasters in-process through its C API,
 * while projinfo, cs2cs and memgen run as child programs in a directory the caller or a TempDir
 * supplies. ProjSearchPath asks projinfo for its directories, and ProjDataEntry joins them into
 * one PROJ_DATA setting. WriteShiftGrid builds an NTv2 grid file byte by byte. A tool that fails
 * surfaces as std::runtime_error carrying its own error text.
 */
#include "gdalpeer/GdalPeer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// A missing item comes back from GDAL as null, which must not reach std::string, so it becomes an
// empty string.
std::string Item(GDALDatasetH dataset, const char* name, const char* domain)
{
    const char* value = GDALGetMetadataItem(dataset, name, domain);
    return value ? value : "";
}

constexpr bool LittleEndianHost = std::endian::native == std::endian::little;

}  // namespace

GdalRaster ReadWithGdal(const std::filesystem::path& file, const char* driver, bool values)
{
    RegisterOnce();
    // The quiet handler keeps GDAL's messages off stderr but still records the last one for fail
    // to quote; the reset clears any older message. Each push needs its pop on both the normal and
    // the failing way out.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
    // GDAL expects a null-terminated list of allowed drivers. With a null driver no list is
    // passed, and GDAL tries all it has registered.
    const char* const drivers[] = {driver, nullptr};
    GDALDatasetH dataset = GDALOpenEx(file.string().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                      driver ? drivers : nullptr, nullptr, nullptr);
    // The message is composed first, because closing the dataset may replace GDAL's last error. It
    // always throws, so the code after a call to it can rely on success.
    auto fail = [&](const std::string& what) {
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
        // Zero stands for no code, and atoi also yields it for a code that is not a number.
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
        // Widened before multiplying, so a large raster does not overflow int.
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
    // Runs projinfo once per process and keeps the answer; if the initialiser throws, the next
    // call tries again.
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

// An empty path must give an empty list, not a list of one empty entry.
std::string ProjDataEntry(const std::filesystem::path& first)
{
    return ProjDataEntry(first.empty() ? std::vector<std::filesystem::path>{} : std::vector{first});
}

// The given directories go ahead of PROJ's own, keeping their order. Paths /a and /b give
// PROJ_DATA=/a, the separator, then /b.
std::string ProjDataEntry(const std::vector<std::filesystem::path>& first)
{
    std::vector<std::string> paths;
    for (const std::filesystem::path& path : first) paths.push_back(path.string());
    for (const std::string& path : ProjSearchPath()) paths.push_back(path);
    std::string entry = "PROJ_DATA=";
    for (const std::string& path : paths) {
        if (entry.back() != '=') entry += PathSeparator;
        entry += path;
    }
    return entry;
}

std::vector<LatLon> Cs2cs(const std::string& from, const std::string& to, const std::vector<LatLon>& points,
                          const std::string& projData)
{
    // Numbers as the C locale writes and reads them: the suites run under a comma-decimal one.
    std::string input;
    for (const LatLon& p : points) {
        // The first number ends by offset 30 and the space by 31; the second ends by 62 and the
        // newline by 63. A shortest-form double takes at most 24 characters, so both fit.
        char line[64];
        char* end = std::to_chars(line, line + 30, p.Latitude).ptr;
        *end++ = ' ';
        end = std::to_chars(end, line + 62, p.Longitude).ptr;
        *end++ = '\n';
        input.append(line, end);
    }
    const TempDir dir;
    WriteFileBytes(dir / "in.txt", input);
    // Nine decimals of a degree resolve about 0.1 mm on the ground.
    const RunResult run = RunPeer("cs2cs", {"-d", "9", from, to, "in.txt"}, dir.Path(), {projData});
    if (run.Status != 0) throw std::runtime_error("cs2cs failed: " + run.Err);
    // "LATITUDE<tab>LONGITUDE HEIGHT" per point
    std::vector<LatLon> out;
    for (const std::string& line : SplitLines(run.Out)) {
        LatLon p{};
        const char* text = line.c_str();
        const char* const stop = text + line.size();
        // The result is not tested here: on a line starting with an asterisk, next stays at the
        // start and the longitude parse below fails on the same character.
        const char* next = std::from_chars(text, stop, p.Latitude).ptr;
        while (next < stop && (*next == ' ' || *next == '\t')) ++next;
        if (std::from_chars(next, stop, p.Longitude).ec != std::errc())
            throw std::runtime_error("cs2cs gave no point: " + line);
        out.push_back(p);
    }
    // Callers can pair results with inputs by index only if the counts match.
    if (out.size() != points.size()) throw std::runtime_error("cs2cs gave " + std::to_string(out.size()) + " points");
    return out;
}

// Writes one subgrid with the same shift at every node. Bounds are in degrees, the step and shifts
// in arc seconds, and dLongitude is positive east.
void WriteShiftGrid(const std::filesystem::path& file, double west, double south, double east, double north,
                    double stepSeconds, float dLatitude, float dLongitude)
{
    // NTv2: records of an 8-byte name and 8 bytes of value, little-endian;
    // longitudes in seconds positive west, nodes south to north, each row east to west.
    std::string bytes;
    const auto raw = [&](const void* data, std::size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        unsigned char le[8];
        // Reverses the bytes on a big-endian host; size may not exceed the 8 bytes of le.
        for (std::size_t i = 0; i < size; ++i) le[i] = p[LittleEndianHost ? i : size - 1 - i];
        bytes.append(reinterpret_cast<const char*>(le), size);
    };
    // Pads with spaces or cuts to exactly 8 characters, so END gains five spaces.
    const auto name = [&](const char* key) { bytes += (std::string(key) + "        ").substr(0, 8); };
    const auto integer = [&](const char* key, std::int32_t v) {
        name(key);
        raw(&v, 4);
        // Fills the 4-byte integer up to the 8-byte value field; without it every later record
        // would be misaligned.
        bytes.append(4, '\0');
    };
    const auto real = [&](const char* key, double v) {
        name(key);
        raw(&v, 8);
    };
    const auto text = [&](const char* key, const char* v) {
        name(key);
        name(v);
    };
    // Both edges carry nodes, hence the extra one: 1 degree at 1800 seconds is 2 steps and 3 rows.
    // Rounding absorbs floating-point error, so the span should be a whole number of steps.
    const int rows = static_cast<int>(std::lround((north - south) * 3600 / stepSeconds)) + 1;
    const int columns = static_cast<int>(std::lround((east - west) * 3600 / stepSeconds)) + 1;
    // The two header counts must match the records written: 11 up to MINOR_T, then 11 from
    // SUB_NAME to GS_COUNT.
    integer("NUM_OREC", 11);
    integer("NUM_SREC", 11);
    integer("NUM_FILE", 1);
    text("GS_TYPE", "SECONDS");
    text("VERSION", "NTv2.0");
    text("SYSTEM_F", "JGD2000");
    text("SYSTEM_T", "JGD2011");
    real("MAJOR_F", 6378137.0);
    real("MINOR_F", 6356752.314);
    real("MAJOR_T", 6378137.0);
    real("MINOR_T", 6356752.314);
    text("SUB_NAME", "TEST");
    text("PARENT", "NONE");
    text("CREATED", "");
    text("UPDATED", "");
    real("S_LAT", south * 3600);
    real("N_LAT", north * 3600);
    // Negated for positive west: 138 degrees east becomes -496800.
    real("E_LONG", -east * 3600);
    real("W_LONG", -west * 3600);
    real("LAT_INC", stepSeconds);
    real("LONG_INC", stepSeconds);
    integer("GS_COUNT", rows * columns);
    const float node[4] = {dLatitude, -dLongitude, 0.0f, 0.0f};  // shifts, then their accuracies
    for (int i = 0; i < rows * columns; ++i)
        for (const float value : node) raw(&value, 4);
    name("END");
    bytes.append(8, '\0');
    WriteFileBytes(file, bytes);
}

// The output name is relative to dir, where the program runs, so the returned path is dir / name.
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
    // True for equal values or adjacent floats, in either order; a NaN on either side gives false.
    return a == b || std::nextafter(a, b) == b;
}

}  // namespace korvale::test
