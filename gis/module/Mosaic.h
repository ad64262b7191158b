// A mosaic of sheets written in strips of tiles: only the sheets that the
// current strip touches are held, each loaded once.
#pragma once

#include <string>
#include <vector>

#include "Datum.h"
#include "ErrorTrap.h"
#include "gis/Gis.h"

namespace korvale::gis {

/// GisModule::WriteMosaic, throwing base::Error instead of returning it.
void WriteMosaicFile(const std::vector<MosaicSheet>& sheets, const SheetLoader& load, const std::string& target,
                     const WriteOptions& options, ErrorTrap& trap, DatumReport& datum);

}  // namespace korvale::gis
