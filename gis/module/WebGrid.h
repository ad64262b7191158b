// The GIS module's part in web tiles: the web grid mapped into a CRS, and
// single-band rasters in any CRS read window by window (gis/Gis.h says how).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gis/Gis.h"

namespace korvale::gis {

/// GisModule::MappingOfWebGrid.
WebGridMapping MappingOfWebGrid(const std::string& crs, const std::vector<double>& box);

/// GisModule::MappingToWebGrid.
WebGridMapping MappingToWebGrid(const std::string& crs, const std::vector<double>& box);

/// GisModule::OpenDemRaster; throws base::Error.
std::unique_ptr<DemRaster> OpenDemRaster(const std::string& path);

}  // namespace korvale::gis
