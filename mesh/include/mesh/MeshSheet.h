// A mesh file read as what it is on the ground, for the GIS outputs: a
// DemGrid of the whole sheet, each record in the row its record number names
// where the file proves rows were left out (real coastal sheets omit all-sea
// rows), placed exactly where GDAL's reader of the format places the sheet.
// The listing, the CSV and the 3D view keep following the record layout
// (MeshLoader.h); both read the records through MeshFormat.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Messages.h"
#include "dem/DemGrid.h"
#include "dem/Sea.h"
#include "mesh/MeshFormat.h"

namespace korvale::mesh {

/// Where the data records of a file go.
struct SheetRows {
    /// True when the records prove their rows: the header's north-south count
    /// (position 26) is 1 or more, there is a data record, and every data
    /// record's number is 1 to that count, larger than the number before it,
    /// and its block code equals the header's. Otherwise the records fill the
    /// rows in file order.
    bool ByRecordNumber = false;
    /// Rows of the sheet: the north-south count by record number, RowCount
    /// (the records present) otherwise.
    int Rows = 0;
    /// The row, counted from the north, of each data record in file order.
    std::vector<int> RowOfRecord;
    /// The record numbers of the rows the file shows to be left out,
    /// ascending; empty unless ByRecordNumber.
    std::vector<int> MissingRecords;
};

/// The rows of the data records that follow the header (at most RowCount of
/// them are looked at, as the listing reads no more). For the GIS reading and
/// for the listing's warning about rows left out.
SheetRows RowsOfSheet(const MeshHeader& header, std::span<const std::string> dataRecords);

/// What the user is told of the rows that the record numbers show to be left
/// out ("... records 1-3, 198; ..."): runs of consecutive numbers as "a-b",
/// joined by ", ". Empty when rows.MissingRecords is.
std::string RowsLeftOutText(const SheetRows& rows, base::Language language);

/// What a sheet's sea (-9999) becomes: NoData; Zero, 0 m, and rows left out
/// of a coastal sheet (all sea) are 0 m too; Keep, -999.9 m, the height the
/// field reads (GDAL's reading), rows left out NoData.
using dem::SeaHeights;

struct SheetReadOptions {
    SeaHeights Sea = SeaHeights::NoData;
    /// False: the grid's lattice and size only, Heights left empty (to plan
    /// a mosaic before its sheets are read again one by one).
    bool Heights = true;
};

/// A sheet read for the GIS outputs.
struct MeshSheet {
    dem::DemGrid Grid;
    SheetRows Rows;
};

/// The grid of a sheet from its header record and data records. Columns:
/// 200 (MeshColumns), west to east. Rows as RowsOfSheet says, row 0 the
/// northernmost; cells of rows left out are NoData (0 m with Zero). Heights
/// are the fields in tenths of a metre as the nearest float to field / 10
/// (GDAL's reading, field x 0.1f, is one float step off that in about a fifth
/// of the cells); sea as options.Sea says.
///
/// The lattice is GDAL's: each corner DDDMMSS read as one number, D + M / 60.0
/// + S / 3600.0 in double; the outer north-west corner is (south-west
/// longitude, north-east latitude) and the steps are span / 200 and span /
/// Rows, so a sheet whose counts at positions 23 and 26 read 200 and Rows
/// lands on GDAL's geotransform to the bit. Ticks hold the same corners
/// exactly (whole arc-seconds), Exact when the spans divide into whole ticks.
/// Product Mem50, datum Tokyo, Code the header's block code, Classes empty.
///
/// Throws base::Error naming path when RowCount is not 1 to 999, fewer data
/// records than RowCount are given, or the corners enclose no area (the
/// north-east corner not north and east of the south-west one).
MeshSheet SheetOfRecords(const std::string& path, const std::string& header,
                         std::span<const std::string> dataRecords, const SheetReadOptions& options = {});

/// Reads the file at path (UTF-8) as the listing does, the header and RowCount
/// data records each cut to 1,011 bytes, lines ending at CR LF, LF or CR,
/// and gives SheetOfRecords of them. Throws base::Error naming path as
/// ReadMeshRecords (MeshRecords.h) and SheetOfRecords do.
MeshSheet ReadMeshSheet(const std::string& path, const SheetReadOptions& options = {});

/// The most memory ReadMeshSheet takes, whatever the file: the header and at
/// most MaxRowCount records of MeshRecordLength bytes (with their strings'
/// upkeep), the grid of MeshColumns x MaxRowCount Float32 heights, room for
/// the rest.
inline constexpr std::uint64_t SheetReadBound =
    (MaxRowCount + 1) * (MeshRecordLength + 64) + std::uint64_t{MeshColumns} * MaxRowCount * 4 + (std::uint64_t{1} << 20);

}  // namespace korvale::mesh
