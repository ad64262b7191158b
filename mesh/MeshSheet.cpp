/*
 * Builds a georeferenced height grid from the records of one mesh file. ReadMeshSheet splits the
 * file and passes the lines to SheetOfRecords, which checks the header, has RowsOfSheet assign a
 * grid row to each record, sets the corners in degrees and in ticks, and fills the heights if they
 * are asked for. The row assignment also notes which sheet rows have no record, and
 * RowsLeftOutText words that list as a message.
 */
#include "mesh/MeshSheet.h"

#include <algorithm>

#include "base/Error.h"
#include "dem/MeshCode.h"
#include "mesh/MeshRecords.h"

namespace korvale::mesh {

namespace {

// Compared with the raw field, before the division by 10.
constexpr long SeaField = -9999;

// GDAL's angle of a DDDMMSS number: the parts by integer division, summed in
// double in this order.
double GdalAngle(std::int32_t dms)
{
    // 1393015 splits into 139, 30 and 15, which gives about 139.50417 degrees.
    const int degrees = dms / 10000;
    const int minutes = (dms / 100) % 100;
    const int seconds = dms % 100;
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

// The same angle in ticks, exactly.
std::int64_t TicksOfDms(std::int32_t dms)
{
    // Integer arithmetic throughout, so nothing is rounded: 1393015 is 502215 seconds.
    const std::int64_t seconds = std::int64_t{dms / 10000} * 3600 + (dms / 100) % 100 * 60 + dms % 100;
    return seconds * dem::TicksPerArcSecond;
}

std::string Text(long value) { return std::to_string(value); }

}  // namespace

// Record numbers are used only if all present records agree: each carries the header's block code,
// and the numbers rise strictly within 1..NorthSouthCount. A single mismatch drops the numbers for
// the whole sheet, so the two ways of placing rows never mix.
SheetRows RowsOfSheet(const MeshHeader& header, std::span<const std::string> dataRecords)
{
    // A negative RowCount counts as 0, and records beyond RowCount are ignored.
    const std::size_t present =
        std::min(dataRecords.size(), static_cast<std::size_t>(std::max<std::int32_t>(header.RowCount, 0)));
    dataRecords = dataRecords.first(present);

    SheetRows rows;
    const long sheetRows = header.NorthSouthCount;
    std::vector<int> numbers;
    numbers.reserve(present);
    bool proven = sheetRows >= 1 && present >= 1;
    for (const std::string& record : dataRecords) {
        if (!proven) break;
        const RecordKey key = ReadRecordKey(record);
        // Starting from 0 makes the first number at least 1; the strict comparison below also
        // refuses duplicates.
        const long previous = numbers.empty() ? 0 : numbers.back();
        proven = key.BlockCode == header.BlockCode && key.Number > previous && key.Number <= sheetRows;
        numbers.push_back(static_cast<int>(key.Number));
    }

    rows.ByRecordNumber = proven;
    // Without proof the records are taken as consecutive rows from the north, the grid is as high
    // as their count, and no row is reported missing.
    if (!proven) {
        rows.Rows = static_cast<int>(present);
        rows.RowOfRecord.resize(present);
        for (std::size_t i = 0; i < present; ++i) rows.RowOfRecord[i] = static_cast<int>(i);
        return rows;
    }
    rows.Rows = static_cast<int>(sheetRows);
    rows.RowOfRecord.reserve(present);
    int expected = 1;
    // With 5 sheet rows and records 1, 2 and 4, the grid rows are 0, 1 and 3. The gap before 4
    // reports 3, and the loop after this one reports 5.
    for (const int number : numbers) {
        for (; expected < number; ++expected) rows.MissingRecords.push_back(expected);
        rows.RowOfRecord.push_back(number - 1);
        expected = number + 1;
    }
    for (; expected <= rows.Rows; ++expected) rows.MissingRecords.push_back(expected);
    return rows;
}

std::string RowsLeftOutText(const SheetRows& rows, base::Language language)
{
    const std::vector<int>& missing = rows.MissingRecords;
    if (missing.empty()) return {};
    std::string list;
    // Runs of consecutive numbers are joined: 3, 4, 5, 9 becomes "3-5, 9".
    for (std::size_t i = 0; i < missing.size();) {
        std::size_t last = i;
        while (last + 1 < missing.size() && missing[last + 1] == missing[last] + 1) ++last;
        if (!list.empty()) list += ", ";
        list += Text(missing[i]);
        if (last > i) {
            list += '-';
            list += Text(missing[last]);
        }
        i = last + 1;
    }
    return base::MessageText(base::MessageId::RowsLeftOut, language,
                       {Text(rows.Rows), list, Text(static_cast<long>(rows.RowOfRecord.size()))});
}

MeshSheet SheetOfRecords(const std::string& path, const std::string& header,
                         std::span<const std::string> dataRecords, const SheetReadOptions& options)
{
    const MeshHeader h = ReadMeshHeader(header);
    // This comes before the cast to size_t below, where a negative count would turn into a huge
    // one.
    if (h.RowCount <= 0 || h.RowCount > MaxRowCount)
        throw base::Error(path, base::MessageId::RecordCountOutOfRange, {Text(h.RowCount), Text(MaxRowCount)});
    if (dataRecords.size() < static_cast<std::size_t>(h.RowCount))
        throw base::Error(path, base::MessageId::RecordsMissing,
                        {Text(h.RowCount), Text(static_cast<long>(dataRecords.size()))});

    MeshSheet sheet;
    sheet.Rows = RowsOfSheet(h, dataRecords);
    dem::DemGrid& grid = sheet.Grid;
    grid.Product = dem::DemProduct::Mem50;
    grid.Datum = dem::DemDatum::Tokyo;
    grid.Code = h.BlockCode;
    grid.Columns = MeshColumns;
    grid.Rows = sheet.Rows.Rows;

    const double west = GdalAngle(h.LowerLeftLongitudeDms), east = GdalAngle(h.UpperRightLongitudeDms);
    const double south = GdalAngle(h.LowerLeftLatitudeDms), north = GdalAngle(h.UpperRightLatitudeDms);
    // Both extents must be positive, so that the column and row steps are too.
    if (!(east > west && north > south))
        throw base::Error(path, base::MessageId::NoArea,
                        {Text(h.LowerLeftLatitudeDms), Text(h.LowerLeftLongitudeDms), Text(h.UpperRightLatitudeDms),
                         Text(h.UpperRightLongitudeDms)});
    // As GDAL's geotransform: origin at the outer north-west corner, rows southward.
    grid.Geo.West = west;
    grid.Geo.North = north;
    grid.Geo.ColumnStep = (east - west) / grid.Columns;
    // The row count includes rows left out, so the step stays that of the full sheet. It is at
    // least 1 here, because RowCount and the number of records have been checked.
    grid.Geo.RowStep = (north - south) / grid.Rows;

    dem::MeshArea area;
    area.South = TicksOfDms(h.LowerLeftLatitudeDms);
    area.West = TicksOfDms(h.LowerLeftLongitudeDms);
    area.Height = TicksOfDms(h.UpperRightLatitudeDms) - area.South;
    area.Width = TicksOfDms(h.UpperRightLongitudeDms) - area.West;
    grid.Ticks = dem::LatticeOfArea(area, grid.Columns, grid.Rows);

    // Callers that want only the placement get the sheet with its heights unfilled.
    if (!options.Heights) return sheet;
    // Rows without a record become 0 only with SeaHeights::Zero. With Keep they are NoData, while
    // sea cells hold -999.9, so the two stay distinct.
    const float leftOut = options.Sea == SeaHeights::Zero ? 0.0f : dem::NoData;
    const float sea = options.Sea == SeaHeights::Zero   ? 0.0f
                      : options.Sea == SeaHeights::Keep ? static_cast<float>(SeaField) / 10.0f
                                                        : dem::NoData;
    // The whole grid is filled first, because the loop below writes only rows that have a record.
    grid.Heights.assign(grid.CellCount(), leftOut);
    for (std::size_t i = 0; i < sheet.Rows.RowOfRecord.size(); ++i) {
        const auto fields = ReadRowHeights(dataRecords[i]);
        // The row comes from RowOfRecord, not from i, since the two differ after a gap. A field of
        // 12345 is stored as 1234.5.
        float* row = grid.Heights.data() + grid.IndexOf(sheet.Rows.RowOfRecord[i], 0);
        for (std::size_t k = 0; k < fields.size(); ++k)
            row[k] = fields[k] == SeaField ? sea : static_cast<float>(fields[k]) / 10.0f;
    }
    return sheet;
}

MeshSheet ReadMeshSheet(const std::string& path, const SheetReadOptions& options)
{
    // ReadMeshRecords throws when there is no line, so front() has a header to return.
    const std::vector<std::string> lines = ReadMeshRecords(path);
    return SheetOfRecords(path, lines.front(), std::span<const std::string>(lines).subspan(1), options);
}

}  // namespace korvale::mesh
