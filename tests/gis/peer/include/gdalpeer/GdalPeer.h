// GDAL and PROJ as the peers the GIS tests compare with: GDAL's own reading of
// a file (its API in the test process) and GDAL's and PROJ's programs run as
// the user runs them, with an explicit search path for PROJ.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace korvale::test {

/// A raster as GDAL reads it: band 1 as Float32 and what describes it.
struct GdalRaster {
    std::string Driver;
    int Columns = 0, Rows = 0;
    std::array<double, 6> Geo{};
    std::vector<float> Values;  // row 0 the northernmost; empty when not read
    bool HasNoData = false;
    double NoData = 0.0;
    int Epsg = 0;  // of the CRS, 0 when it has none
    std::string Layout, Compression, Predictor;  // IMAGE_STRUCTURE metadata
    int BlockColumns = 0, BlockRows = 0;
    int Overviews = 0;

    float At(int row, int column) const
    {
        return Values[static_cast<std::size_t>(row) * static_cast<std::size_t>(Columns) +
                      static_cast<std::size_t>(column)];
    }
};

/// GDAL's reading of file, with only `driver` tried when given (GDAL's
/// "JDEM" for a mesh sheet); values false leaves Values empty (GDAL opens a
/// sheet with rows left out but cannot read it). Throws std::runtime_error
/// with GDAL's message when GDAL cannot.
GdalRaster ReadWithGdal(const std::filesystem::path& file, const char* driver = nullptr, bool values = true);

/// FIRST (when given), then PROJ's own search path (`projinfo --searchpaths`).
std::vector<std::string> ProjSearchPath(const std::filesystem::path& first = {});
/// "PROJ_DATA=" and that path, for a peer that should find the datum grid in
/// FIRST; without FIRST, PROJ's own path alone.
std::string ProjDataEntry(const std::filesystem::path& first = {});
/// The same with several directories ahead of PROJ's own, in their order.
std::string ProjDataEntry(const std::vector<std::filesystem::path>& first);

/// A point as cs2cs takes and gives one in a geographic CRS.
struct LatLon {
    double Latitude, Longitude;
};
/// cs2cs's answers for the points from one geographic CRS to another
/// ("EPSG:4301"), run with projData ("PROJ_DATA=...") as its search path.
std::vector<LatLon> Cs2cs(const std::string& from, const std::string& to, const std::vector<LatLon>& points,
                          const std::string& projData);

/// Writes an NTv2 grid (the format PROJ's hgridshift reads from its name)
/// that moves every point from west to east and south to north (degrees;
/// nodes every stepSeconds) by the same dLatitude and dLongitude arc-seconds,
/// east positive.
void WriteShiftGrid(const std::filesystem::path& file, double west, double south, double east, double north,
                    double stepSeconds, float dLatitude, float dLongitude);

/// Writes dir/name with the built memgen (its arguments after -o's value).
std::filesystem::path Memgen(const TempDir& dir, const std::string& name, const std::vector<std::string>& args);

/// Where the built programs keep the datum grid (BinDir()/datum).
std::filesystem::path DatumDir();

/// Floats one step apart or equal.
bool WithinOneStep(float a, float b);

}  // namespace korvale::test
