// The grid of a catalogue entry with its heights, as the GIS outputs take it:
// the one reading behind the viewer's "GeoTIFFで保存" and the converter's
// GeoTIFFs and mosaics, so that both write the same bytes for the same file.
#pragma once

#include <cstdint>
#include <functional>

#include "catalog/Catalog.h"
#include "dem/DemGrid.h"
#include "dem/Sea.h"
#include "dem/XmlDem.h"

namespace korvale::catalog {

/// How a tile is read: through an archive kept open for the tiles after it
/// (dem::DemTileReader, dem::DemArchive), or afresh (dem::ReadDemTile) when
/// empty.
using TileReading = std::function<dem::DemGrid(const dem::DemTilePath&)>;

/// The entry of the kind given: a sheet (a kind that is no DEM kind) read
/// from entry.File as mesh::ReadMeshSheet reads it; a tile read as `read`
/// says and its sea set by dem::SetTileSea. Sea as `sea` says, nodata for
/// the viewer's export. Throws base::Error naming the sheet or tile, also
/// OutOfMemory when it does not fit.
/// The most memory a read of the entry's grid takes, from what the listing
/// knows of it, bounded by construction: mesh::SheetReadBound for a sheet
/// (a kind that is no DEM kind), dem::ReadMemoryBound(tile) for a tile. What
/// a budget of the whole run reserves for the read before it starts.
std::uint64_t EntryReadBound(FileKind kind, const dem::DemTileInfo& tile);

dem::DemGrid ReadEntryGrid(FileKind kind, const dem::DemTilePath& entry, dem::SeaHeights sea,
                           const TileReading& read = {});

}  // namespace korvale::catalog
