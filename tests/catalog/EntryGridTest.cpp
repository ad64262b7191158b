// The grid of an entry for the GIS outputs: a sheet as the sheet's reader
// reads it, a tile through a reader of an open archive as afresh, the sea set
// as asked, and a fault said naming the entry.
#include "catalog/EntryGrid.h"

#include <string>

#include <gtest/gtest.h>

#include "base/Error.h"
#include "mesh/MeshSheet.h"
#include "support/DemPeers.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace korvale::catalog {
namespace {

using korvale::test::TempDir;

// Shows that handing over a reader changes nothing in the heights and that the sea setting touches
// only sea cells read without a height. The same tile is read plainly, by path alone, and through
// a reader for each setting.
TEST(ReadEntryGrid, ATileAsReadAfreshOrThroughItsArchiveItsSeaAsAsked)
{
    TempDir dir;
    korvale::test::Demgen(dir.Path(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00",
                                       "--sea", "0.4", "-o", "sea.zip"});
    const dem::DemListing listing = dem::ListDemTiles(dir / "sea.zip");
    ASSERT_EQ(listing.Tiles.size(), 1u);
    const dem::DemTilePath& tile = listing.Tiles[0].Path;
    const dem::DemArchive archive(dir / "sea.zip");
    // Declared after the archive, so it is destroyed before it.
    dem::DemTileReader reader(archive);

    const dem::DemGrid asRead = dem::ReadDemTile(tile);
    std::size_t seaWithoutHeight = 0;
    for (std::size_t i = 0; i < asRead.Heights.size(); ++i)
        seaWithoutHeight += asRead.Classes[i] == dem::CellClass::Sea && asRead.Heights[i] == dem::NoData ? 1 : 0;
    // Without a bare sea cell all three settings would expect the same heights, and the loop below
    // would prove nothing.
    ASSERT_GT(seaWithoutHeight, 0u);

    for (const dem::SeaHeights sea : {dem::SeaHeights::NoData, dem::SeaHeights::Zero, dem::SeaHeights::Keep}) {
        SCOPED_TRACE(static_cast<int>(sea));
        const dem::DemGrid afresh = ReadEntryGrid(FileKind::DemArchive, tile, sea);
        // The optional last argument does the reading in place of a fresh open; here each round
        // reuses the one reader.
        const dem::DemGrid through = ReadEntryGrid(FileKind::DemArchive, tile, sea, [&](const dem::DemTilePath& p) {
            return reader.Read(p);
        });
        EXPECT_EQ(through.Heights, afresh.Heights);
        for (std::size_t i = 0; i < asRead.Heights.size(); ++i) {
            const bool bare = asRead.Classes[i] == dem::CellClass::Sea && asRead.Heights[i] == dem::NoData;
            // A sea cell read as NoData is expected as 0.0 under Zero and stays NoData under the
            // other two. A sea cell with a height of its own keeps it under all three.
            const float expected = bare && sea == dem::SeaHeights::Zero ? 0.0f : asRead.Heights[i];
            ASSERT_EQ(afresh.Heights[i], expected) << i;
        }
    }
}

TEST(ReadEntryGrid, ASheetAsItsReaderReadsItAndAFaultNamesTheEntry)
{
    TempDir dir;
    const auto file = dir / "533925.mem";
    // The sheet is made by memgen in the temporary folder; a failed run stops the test here,
    // before the reads that need the file.
    ASSERT_EQ(korvale::test::RunProgram("memgen", {"--code", "533925", "--rows", "200", "--seed", "29", "--sea", "0.3",
                                                   "-o", file.string()},
                                        dir.Path())
                  .Status,
              0);
    for (const dem::SeaHeights sea : {dem::SeaHeights::NoData, dem::SeaHeights::Zero, dem::SeaHeights::Keep}) {
        // A sheet is a file of its own, so its path carries no entry names.
        const dem::DemGrid grid = ReadEntryGrid(FileKind::MeshSheet, {file, {}}, sea);
        EXPECT_EQ(grid.Heights, mesh::ReadMeshSheet(file.string(), {sea}).Grid.Heights) << static_cast<int>(sea);
    }
    // Nothing writes this zip, so opening it must fail. The error's path is then the zip alone,
    // without the entry.
    const dem::DemTilePath missing{dir / "FG-GML-5238-74-DEM5A.zip", {"FG-GML-5238-74-00-DEM5A-20161001.xml"}};
    try {
        ReadEntryGrid(FileKind::DemArchive, missing, dem::SeaHeights::NoData);
        // Reached only when the read throws nothing, which would otherwise pass unnoticed.
        ADD_FAILURE() << "read";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.Path(), (dir / "FG-GML-5238-74-DEM5A.zip").string());
        EXPECT_EQ(e.Id(), base::MessageId::CannotOpen);
    }
}

}  // namespace
}  // namespace korvale::catalog
