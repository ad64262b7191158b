// Loading one mesh file into a slot of the store: the header is decoded, one
// zone chosen for the block, the corners projected, the eight info lines
// written and the points allocated; then the grid is converted row by row from
// south to north, so a caller can redraw and keep its window alive in between.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Error.h"
#include "block/BlockLoad.h"
#include "block/MeshStore.h"
#include "mesh/MeshFormat.h"
#include "mesh/MeshSheet.h"

namespace korvale::mesh {

/// One load of a mesh file into slot `slot` of a store. The file is read once,
/// by Read, into buffers of the load's own (the header and RowCount data
/// lines, each cut to 1,011 bytes), so nothing that happens between two rows
/// can change what the load reads.
///
/// Lines end at CR LF, LF or CR. Rows run from the south: grid row i is data
/// line RowCount - i and becomes points i x 200 .. i x 200 + 199, west to east.
class MeshLoad final : public block::BlockLoad {
public:
    /// Claims the slot under path (ClaimSlot: empty, no points, until
    /// Start). slot must be 0..MaxMeshTabs-1. shift moves the sheet's Tokyo
    /// latitudes and longitudes to JGD2011's for the scene's one frame
    /// (BlockGeo); without one the sheet is placed on its Tokyo coordinates.
    MeshLoad(block::MeshStore& store, int slot, std::string path, block::DatumShift shift = {});

    /// SheetReadBound and the store's bytes of the largest sheet (MaxRowCount
    /// rows of MeshColumns): the file is not looked at.
    std::uint64_t MemoryNeed() override;
    /// Reads the header line and the RowCount data lines that follow it
    /// (ReadMeshRecords: never from a FIFO or a device), and takes the datum
    /// shift of the sheet's area (on this thread, as it may load the GIS
    /// module). Throws base::Error when the file cannot be opened or read,
    /// holds no line, or when StopReading asked it to end.
    void Read() override;
    void StopReading() noexcept override { m_stop = true; }

    /// Prepares the slot (reading the file first if Read has not run): zone
    /// (SelectZone of the south-west corner, for the whole block), info lines
    /// 1 to 8, the steps, and the block added to the store (AddBlock:
    /// RowCount x 200 points, zeroed, the outline of the projected corners at
    /// y = 0 and the scene center). Throws base::Error when the file holds no
    /// line, or its RowCount is 0 or less (checked before any division or
    /// allocation; the info lines written until then stay, the slot stays
    /// empty).
    void Start() override;

    /// Converts the next grid row (south to north) into the slot (AddRow:
    /// ConvertedCounts grows by 200 once the row is complete). Throws base::Error naming
    /// the file and the line when the row's data line is missing from the
    /// file; the rows before it stay.
    bool ConvertNextRow() override;

    int RowCount() const override { return m_rowCount; }
    int RowsDone() const override { return m_rowsDone; }
    bool Finished() const override { return m_started && m_rowsDone == m_rowCount; }
    /// The zone of the block (1..19; 0 before Start or for NaN corners).
    int Zone() const { return m_zone; }
    const MeshHeader& Header() const { return m_header; }
    /// The info lines as CP932 bytes (region digits as they stand in the file).
    const std::vector<std::string>& InfoLines() const override { return m_infoLines; }
    const std::string& Path() const override { return m_path; }
    /// Where the record numbers show rows left out of the sheet (a real
    /// coastal sheet omits its all-sea rows), the Japanese text naming them
    /// (RowsLeftOutText); the load itself still follows the records present.
    /// Empty otherwise, and before Start.
    std::string Notice() const override;
    /// The rows of the records as the GIS reading places them (RowsOfSheet),
    /// known once Start has read the header.
    const SheetRows& Rows() const { return m_rows; }
    /// Degrees between grid rows and between grid columns.
    double LatitudeStep() const { return m_latitudeStep; }
    double LongitudeStep() const { return m_longitudeStep; }

private:
    block::MeshStore& m_store;
    int m_slot;
    std::string m_path;
    std::vector<std::string> m_lines;  // line 0 and the data lines that exist, each <= 1011 bytes
    MeshHeader m_header;
    SheetRows m_rows;
    std::vector<std::string> m_infoLines;
    int m_zone = 0;
    int m_rowCount = 0;
    int m_rowsDone = 0;
    bool m_read = false;
    bool m_started = false;
    std::atomic<bool> m_stop{false};
    double m_latitudeStep = 0.0;
    double m_longitudeStep = 0.0;
    std::array<double, MeshColumns> m_longitudes{};
    block::DatumShift m_shift;
    block::BlockGeo m_geo;  // with the shift once Read has taken it
};

}  // namespace korvale::mesh
