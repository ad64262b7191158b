// Loading the GIS module at run time (dlopen, LoadLibrary): programs link this
// small loader, which needs no GDAL, and pay for GDAL only when they ask for
// a GIS output.
#pragma once

#include <filesystem>
#include <string>

#include "base/Error.h"
#include "gis/Gis.h"

namespace korvale::gis {

/// The module's file name on this platform ("libkorvale_gis.so",
/// "korvale_gis.dll", ...).
std::string GisModuleFileName();

/// The directory of the running executable.
std::filesystem::path ExecutableDirectory();

/// The module in directory (by default beside the executable), loaded once
/// per process and never unloaded; later calls return the same interface
/// whatever directory they name. Thread-safe. Throws base::Error about no
/// path when it cannot be loaded, its message naming the library file and
/// why (GisModuleMissing: missing, or a library it needs missing;
/// GisNoProgramDirectory; GisModuleVersion: another interface).
GisModule& LoadGisModule(const std::filesystem::path& directory = ExecutableDirectory());

}  // namespace korvale::gis
