// Loading one GSI XML DEM tile into a slot of the store, as a .mem sheet is
// loaded: the tile is read into a DemGrid, one zone chosen for the block, the
// corners projected and the eight info lines written; then the grid is
// converted row by row from south to north. Only cells with a height become
// points, so rows with nodata cells are shorter.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "block/BlockLoad.h"
#include "block/MeshStore.h"
#include "dem/DemGrid.h"
#include "dem/XmlDem.h"

namespace korvale::block {

/// One load of a DEM tile (a file, or an entry of a zip) into slot `slot`.
///
/// Points lie at the cell centres, projected into the plane rectangular
/// coordinates of one zone (SelectZone of the tile's south-west corner, the
/// rule of the .mem sheets) on GRS80 with k0 = 0.9999, so they are the
/// coordinates of EPSG:6668 + zone (JGD2011, JGD2024) or EPSG:2442 + zone
/// (JGD2000), km x 100; heights are metres x 0.1 (scene units of 10 m), as
/// the .mem sheets' are. A cell whose height is the grid's NoData (not listed,
/// データなし, or sea written -9999) is no point: it is not stored, listed,
/// drawn or picked; only the sea's surface (海水面) of them is drawn, at sea
/// level as a sheet's sea is (MeshStore::SeaPoints).
///
/// Grid row 0 is the southernmost, so a listing line names its cell by the
/// tile's own numbering: record number = row from the north (1 = the
/// northernmost, as in the XML), column number = column from the west (1 =
/// the westernmost).
///
/// The info lines, CP932, in the style of a .mem sheet's:
///   1 datum and zone: "日本測地系2011基準点[9]" (2000, 2011 or 2024)
///   2 empty
///   3 "地図から見た左下 緯度:[035.15:00] 経度:[138.30:00]" the south-west
///     corner, degrees (3 digits).minutes:seconds (2 digits; a fraction of a
///     second follows only where the corner has one, "04.5")
///   4 "地図から見た右上 緯度:[...] 経度:[...] " the north-east corner, likewise
///   5 "直行座標系左下 緯度:[%12.8f] 経度:[%12.8f]" the south-west corner's
///     northing and easting, km x 100
///   6 "直行座標系右上 緯度:[...] 経度:[...]" the north-east corner's
///   7 "移動  緯度:[%12.8f] 経度:[%12.8f]" the cell size, degrees
///   8 the column header of the listing
class GridLoad final : public BlockLoad {
public:
    /// How the tile is read: ReadGridTile when empty; a reader of an archive
    /// kept open for the tiles after it (the converter's) otherwise.
    using Reading = std::function<dem::DemGrid(const dem::DemTilePath&, const std::atomic<bool>* stopRequest)>;

    /// Claims the slot under DisplayName(tile) (ClaimSlot: empty until
    /// Start). slot must be 0..MaxMeshTabs-1.
    GridLoad(MeshStore& store, int slot, dem::DemTilePath tile, Reading read = {});

    /// From the tile's metadata (its file or archive listed, dem::DemArchive):
    /// dem::ReadMemoryBound and StoreBytes of its cells; the reader's fixed
    /// buffers alone when the listing does not hold the tile (Read then says
    /// why).
    std::uint64_t MemoryNeed() override;
    /// Reads the tile (an XML file through base::InputFile, an archive
    /// through the DEM reader: a FIFO or a device is refused at once either
    /// way). Throws base::Error naming the file, or the entry as DisplayName
    /// gives it: the reader's errors and InputFile's.
    void Read() override;
    void StopReading() noexcept override { m_stop = true; }

    /// Prepares the slot (reading the tile first if Read has not run): zone,
    /// info lines, and the block added to the store (AddBlock: every cell
    /// with a height a point, the rows and columns of each given now, the
    /// outline and the scene center). Throws base::Error (NoHeights,
    /// TooManyPoints), the slot left empty.
    void Start() override;

    /// Converts the next grid row, south to north, into the slot; a row of
    /// nodata cells alone converts to no point.
    bool ConvertNextRow() override;

    int RowCount() const override { return m_started ? m_grid.Rows : 0; }
    int RowsDone() const override { return m_rowsDone; }
    bool Finished() const override { return m_started && m_rowsDone == m_grid.Rows; }
    const std::vector<std::string>& InfoLines() const override { return m_infoLines; }
    const std::string& Path() const override { return m_path; }

    /// The zone of the block (1..19; 0 before Start).
    int Zone() const { return m_zone; }
    /// The tile as read (Heights and Classes until the load is destroyed).
    const dem::DemGrid& Grid() const { return m_grid; }

private:
    MeshStore& m_store;
    int m_slot;
    dem::DemTilePath m_tile;
    Reading m_reading;
    std::string m_path;
    dem::DemGrid m_grid;
    std::vector<std::string> m_infoLines;
    std::vector<double> m_longitudes;  // of each column's centre
    // One row's cells with a height: longitudes, plane coordinates, scene heights.
    std::vector<double> m_rowLongitudes, m_northing, m_easting;
    std::vector<float> m_rowHeights;
    // Its sea cells without a height, likewise.
    std::vector<double> m_seaLongitudes, m_seaNorthing, m_seaEasting;
    int m_zone = 0;
    int m_rowsDone = 0;
    bool m_read = false;
    bool m_started = false;
    std::atomic<bool> m_stop{false};
};

/// The tile read as GridLoad reads it. Throws base::Error as GridLoad::Read does.
dem::DemGrid ReadGridTile(const dem::DemTilePath& tile, const std::atomic<bool>* stopRequest = nullptr);

}  // namespace korvale::block
