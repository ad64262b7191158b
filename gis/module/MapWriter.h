// Maps made from heights (relief maps) as GeoTIFFs and COGs: Byte or Float32,
// one band or RGBA, written strip by strip as the map's rows are made.
#pragma once

#include <string>

#include "ErrorTrap.h"
#include "gis/Gis.h"

namespace korvale::gis {

/// GisModule::WriteMap, throwing base::Error instead of returning it.
void WriteMapFile(const MapRaster& map, const std::string& target, const WriteOptions& options, ErrorTrap& trap);

}  // namespace korvale::gis
