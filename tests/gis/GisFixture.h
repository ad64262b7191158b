// What the GIS suites share: the module loaded through the loader as the
// programs load it, the bundled samples read as sheets, and a look at what a
// directory holds (no temporary file may stay behind).
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "gis/GisLoader.h"
#include "mesh/MeshSheet.h"
#include "support/TestSupport.h"

namespace korvale::test {

inline gis::GisModule& Gis() { return gis::LoadGisModule(BinDir()); }

inline gis::WriteOptions Options(gis::FileFormat format, const std::string& crs = {}, int threads = 1)
{
    gis::WriteOptions options;
    options.Format = format;
    options.Crs = crs;
    options.Threads = threads;
    return options;
}

inline std::filesystem::path Sample(const std::string& code) { return SourceDir() / "samples" / (code + ".mem"); }

inline dem::DemGrid SampleGrid(const std::string& code, dem::SeaHeights sea = dem::SeaHeights::NoData)
{
    return mesh::ReadMeshSheet(Sample(code).string(), {sea}).Grid;
}

/// The names of the entries of dir, hidden ones included.
inline std::set<std::string> EntriesOf(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace korvale::test
