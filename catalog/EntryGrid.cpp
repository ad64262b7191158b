/*
 * Bounds and performs the read of one entry's grid, the kind choosing between the sheet reader and
 * the tile reader.
 */
#include "catalog/EntryGrid.h"

#include "base/Error.h"
#include "base/Utf8Path.h"
#include "mesh/MeshSheet.h"

namespace korvale::catalog {

std::uint64_t EntryReadBound(FileKind kind, const dem::DemTileInfo& tile)
{
    return IsDemKind(kind) ? dem::ReadMemoryBound(tile) : mesh::SheetReadBound;
}

dem::DemGrid ReadEntryGrid(FileKind kind, const dem::DemTilePath& entry, dem::SeaHeights sea,
                           const TileReading& read)
{
    // With no entries inside an archive this is the file's path, so it also serves to open a
    // sheet.
    const std::string name = dem::DisplayName(entry);
    return base::MemoryGuarded(name, [&] {
        if (!IsDemKind(kind)) return mesh::ReadMeshSheet(name, {sea}).Grid;
        dem::DemGrid grid = read ? read(entry) : dem::ReadDemTile(entry);
        dem::SetTileSea(grid, sea);
        return grid;
    });
}

}  // namespace korvale::catalog
