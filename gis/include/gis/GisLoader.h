// Loading the GIS module at run time (dlopen, LoadLibrary): programs link this
// small loader, which needs no GDAL, and pay for GDAL only when they ask for
// a GIS output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/Error.h"
#include "gis/Gis.h"

namespace korvale::gis {

/// The module's file name on this platform ("libkorvale_gis.so",
/// "korvale_gis.dll", ...).
std::string GisModuleFileName();

/// The directory of the running executable.
std::filesystem::path ExecutableDirectory();

/// Where the module of the programs in directory may lie, in the order
/// looked at: directory itself (the build tree, Windows and macOS), then
/// where an installation puts it relative to the programs
/// (../lib/<multiarch>/korvale/ on Debian), when that is another place.
std::vector<std::filesystem::path> GisModuleDirectories(const std::filesystem::path& directory);

/// The module of the programs in directory (by default the executable's),
/// from the first of GisModuleDirectories that holds it, loaded once per
/// process and never unloaded; later calls return the same interface
/// whatever directory they name. Thread-safe. Throws base::Error about no
/// path when it cannot be loaded, its message naming the library file (every
/// place looked at, when none holds it) and why (GisModuleMissing: missing,
/// or a library it needs missing; GisNoProgramDirectory; GisModuleVersion:
/// another interface).
GisModule& LoadGisModule(const std::filesystem::path& directory = ExecutableDirectory());

/// Whether LoadGisModule has loaded the module in this process (from then on
/// every directory gives it).
bool GisModuleLoaded();

/// Moves n longitudes and latitudes (degrees) of datum to JGD2011's in place,
/// by the transformation a warp to JGD2011 takes over their box (for the
/// Tokyo datum GSI's grid), through the module of the programs in directory;
/// JGD2000, JGD2011 and JGD2024 stay as they are. False, moving nothing, when
/// the module cannot be loaded or maps a point nowhere. Any thread.
bool ShiftToJgd2011(const std::filesystem::path& directory, dem::DemDatum datum, std::size_t n, double* longitudes,
                    double* latitudes);

}  // namespace korvale::gis
