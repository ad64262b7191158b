// Maps made from heights (relief maps) as GeoTIFFs and COGs: Byte or Float32,
// one band or RGBA, written strip by strip as the map's rows are made.
#pragma once

#include <memory>
#include <string>

#include "gis/Gis.h"

namespace korvale::gis {

/// GisModule::CreateMap, throwing base::Error instead of returning it.
std::unique_ptr<MapFile> CreateMapFile(const MapRaster& map, const std::string& target, const WriteOptions& options);

}  // namespace korvale::gis
