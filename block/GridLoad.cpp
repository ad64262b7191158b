/*
 * Turns one elevation tile into a block of the mesh store, row by row. The constructor claims the
 * slot; Start reads the tile unless Read has already done so, writes the header lines, checks the
 * number of heights and adds a block whose points are still to be converted. ConvertNextRow then
 * projects one row per call until it returns false. Positions stay in whole ticks up to the final
 * division, so the corners and the cell centres come from the same exact numbers.
 */
#include "block/GridLoad.h"

#include <cassert>
#include <cmath>

#include "base/Cp932.h"
#include "base/InputFile.h"
#include "block/LoadParts.h"
#include "block/MemoryNeed.h"
#include "dem/MeshCode.h"
#include "geo/GeoConv.h"

namespace korvale::block {

namespace {

// An exact lattice value in ticks as the nearest double of degrees; half
// ticks (cell centres of odd steps) stay exact by doubling both sides.
double DegreesOfHalfTicks(std::int64_t halfTicks)
{
    // Whole numbers are divided once, so there is a single rounding; adding up steps in doubles
    // would let the error grow from row to row.
    return static_cast<double>(halfTicks) / static_cast<double>(2 * dem::TicksPerDegree);
}

// "緯度:[DDD.MM:SS]" of a corner in ticks; a fraction of a second follows
// the seconds only where there is one ("04.5").
std::string CornerText(const std::string& open, std::int64_t ticks)
{
    const bool negative = ticks < 0;
    // The sign comes off first because % keeps the sign of its left side: minutes and seconds of a
    // southern or western corner would otherwise turn negative.
    const std::int64_t t = negative ? -ticks : ticks;
    const std::int64_t ticksPerMinute = 60 * dem::TicksPerArcSecond;
    const std::int64_t degrees = t / dem::TicksPerDegree;
    const std::int64_t minutes = t % dem::TicksPerDegree / ticksPerMinute;
    const std::int64_t secondTicks = t % ticksPerMinute;
    std::string text = open + (negative ? "-" : "");
    auto padded = [](std::int64_t v, std::size_t width) {
        std::string digits = std::to_string(v);
        return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
    };
    // 35 degrees, 30 minutes and 4 seconds read 035.30:04; the opening bracket comes with the text
    // in open.
    text += padded(degrees, 3) + "." + padded(minutes, 2) + ":" + padded(secondTicks / dem::TicksPerArcSecond, 2);
    if (std::int64_t fraction = secondTicks % dem::TicksPerArcSecond; fraction != 0) {
        std::string digits = padded(fraction, 5);  // 36000 ticks: five decimals hold every fraction
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text + "]";
}

std::string DatumName(dem::DemDatum datum)
{
    switch (datum) {
    case dem::DemDatum::Tokyo: return "日本測地系";
    case dem::DemDatum::Jgd2000: return "日本測地系2000";
    case dem::DemDatum::Jgd2011: return "日本測地系2011";
    case dem::DemDatum::Jgd2024: return "日本測地系2024";
    }
    // Reached only by a value outside the cases above; the datum line then starts without a name.
    return {};
}

// The lattice in ticks: the grid's own where exact, else its doubles rounded
// to whole ticks (only for the corners' digits and the cell centres).
dem::LatticeTicks TicksOf(const dem::DemGrid& g)
{
    if (g.Ticks.Exact) return g.Ticks;
    const auto ticks = [](double degrees) {
        return static_cast<std::int64_t>(std::llround(degrees * static_cast<double>(dem::TicksPerDegree)));
    };
    return {true, ticks(g.Geo.West), ticks(g.Geo.North), ticks(g.Geo.ColumnStep), ticks(g.Geo.RowStep)};
}

// A cell of the sea's surface without a height: drawn at sea level.
bool IsSeaCell(const dem::DemGrid& g, std::size_t index)
{
    // Classes is read without a bounds check, so the caller must already know that it is as long
    // as Heights.
    return g.Heights[index] == dem::NoData && g.Classes[index] == dem::CellClass::Sea;
}

bool HasSeaCells(const dem::DemGrid& g)
{
    // A grid whose classes do not match its heights in number counts as having no sea.
    if (g.Classes.size() != g.Heights.size()) return false;
    for (std::size_t i = 0; i < g.Heights.size(); ++i)
        if (IsSeaCell(g, i)) return true;
    return false;
}

// The lattice of the cell centres, rows from the south.
BlockGeo GeoOf(const dem::DemGrid& g, const dem::LatticeTicks& t, int zone)
{
    BlockGeo geo;
    geo.Known = true;
    geo.Datum = g.Datum;
    geo.Zone = zone;
    const std::int64_t south = t.North - g.Rows * t.RowStep;
    // A centre lies half a step inside the edge. With south = 100 and RowStep = 5 this is 205 half
    // ticks, or 102.5 ticks, which whole ticks could not hold.
    geo.SouthLatitude = DegreesOfHalfTicks(2 * south + t.RowStep);
    geo.LatitudeStep = DegreesOfHalfTicks(2 * t.RowStep);
    geo.WestLongitude = DegreesOfHalfTicks(2 * t.West + t.ColumnStep);
    geo.LongitudeStep = DegreesOfHalfTicks(2 * t.ColumnStep);
    return geo;
}

}  // namespace

dem::DemGrid ReadGridTile(const dem::DemTilePath& tile, const std::atomic<bool>* stopRequest)
{
    const std::string name = dem::DisplayName(tile);
    // A FIFO or a device put where the file was is refused at once.
    return base::MemoryGuarded(name, [&] { return dem::ReadDemTile(tile, stopRequest); });
}

// m_path is made from m_tile because the parameter has been moved from by then; members are
// initialised in declaration order, so m_tile has to be declared ahead of m_path.
GridLoad::GridLoad(MeshStore& store, int slot, dem::DemTilePath tile, Reading read)
    : m_store(store), m_slot(slot), m_tile(std::move(tile)), m_reading(std::move(read)), m_path(dem::DisplayName(m_tile))
{
    assert(slot >= 0 && slot < MaxMeshTabs);
    // Empties the slot at once, so what it held is gone even if this load fails later.
    ClaimSlot(m_store, m_slot, m_path);
}

// Adds the bound for reading to the bytes of the stored block, since m_grid is still held while
// the block fills. If no listed tile has the same entries, the bound for a default tile
// description is returned instead of an error.
std::uint64_t GridLoad::MemoryNeed()
{
    const dem::DemListing listing = base::MemoryGuarded(m_path, [&] { return dem::DemArchive(m_tile.File).List(); });
    for (const dem::DemTileInfo& tile : listing.Tiles)
        if (tile.Path.Entries == m_tile.Entries) return dem::ReadMemoryBound(tile) + StoreBytes(tile.Rows, tile.Columns);
    return dem::ReadMemoryBound({});
}

void GridLoad::Read()
{
    // If reading throws, m_read stays false and the next Start reads again.
    m_grid = m_reading ? base::MemoryGuarded(m_path, [&] { return m_reading(m_tile, &m_stop); }) : ReadGridTile(m_tile, &m_stop);
    m_read = true;
}

void GridLoad::Start()
{
    // Cleared before anything can throw: after a failed Start, ConvertNextRow returns false
    // instead of working on a half-prepared block.
    m_started = false;
    m_infoLines.clear();
    if (!m_read) Read();

    const InfoTexts& texts = InfoLineTexts();
    const dem::DemGrid& g = m_grid;
    const dem::LatticeTicks t = TicksOf(g);
    const std::int64_t south = t.North - g.Rows * t.RowStep;
    const std::int64_t east = t.West + g.Columns * t.ColumnStep;
    const double southDegrees = DegreesOfHalfTicks(2 * south);
    const double westDegrees = DegreesOfHalfTicks(2 * t.West);
    const double northDegrees = DegreesOfHalfTicks(2 * t.North);
    const double eastDegrees = DegreesOfHalfTicks(2 * east);

    // One zone, that of the south-west corner, serves the whole block.
    m_zone = geo::SelectZone(southDegrees, westDegrees);
    m_infoLines.push_back(base::Utf8ToCp932(DatumName(g.Datum)) + texts.ZoneSuffix + std::to_string(m_zone) + "]");
    m_infoLines.emplace_back();
    m_infoLines.push_back(texts.LowerLeftPrefix + CornerText(texts.LatitudeOpen, south) + " " +
                          CornerText(texts.LongitudeOpen, t.West));
    m_infoLines.push_back(texts.UpperRightPrefix + CornerText(texts.LatitudeOpen, t.North) + " " +
                          CornerText(texts.LongitudeOpen, east) + " ");
    double n1 = 0.0, e1 = 0.0, n2 = 0.0, e2 = 0.0;
    // Only the south-west and north-east corners are projected; BlockOnCorners spans the outline
    // between these two.
    geo::LatLonToPlane(southDegrees, westDegrees, n1, e1, m_zone, geo::Grs80(), geo::PlaneScale);
    geo::LatLonToPlane(northDegrees, eastDegrees, n2, e2, m_zone, geo::Grs80(), geo::PlaneScale);
    // Kilometres to scene units of 10 m.
    const PlaneCorners corners{n1 * 100.0, e1 * 100.0, n2 * 100.0, e2 * 100.0};
    AppendPlaneLines(m_infoLines, corners);
    m_infoLines.push_back(PairLine(texts.StepPrefix, g.Geo.RowStep, g.Geo.ColumnStep));

    // Rows from the south: grid row r is the tile's row Rows - 1 - r.
    std::size_t points = 0;
    for (const float h : g.Heights)
        if (h != dem::NoData) ++points;
    // Both refusals come before AddBlock, which only asserts the same limits. The slot then keeps
    // its name from the constructor but has no points.
    if (points == 0) throw base::Error(m_path, base::MessageId::NoHeights);
    if (points > static_cast<std::size_t>(MaxBlockPoints))
        throw base::Error(m_path, base::MessageId::TooManyPoints, {std::to_string(points), std::to_string(MaxBlockPoints)});
    base::MemoryGuarded(m_path, [&] {
        NewBlock block = BlockOnCorners(g.Rows, g.Columns, corners);
        block.Geo = GeoOf(g, t, m_zone);
        if (HasSeaCells(g)) {
            // The list has one entry more than there are rows, so row r runs from entry r up to
            // entry r + 1 even for the last row. Two sea cells in the southern row and one in the
            // next give 0, 2, 3.
            block.SeaRowStarts.reserve(static_cast<std::size_t>(g.Rows) + 1);
            for (int r = 0; r < g.Rows; ++r) {
                block.SeaRowStarts.push_back(static_cast<std::int32_t>(block.SeaColumns.size()));
                for (int c = 0; c < g.Columns; ++c)
                    if (IsSeaCell(g, g.IndexOf(g.Rows - 1 - r, c))) block.SeaColumns.push_back(c);
            }
            block.SeaRowStarts.push_back(static_cast<std::int32_t>(block.SeaColumns.size()));
        }
        // With a height in every cell both lists stay empty and row starts are found by
        // multiplication. For two rows of three cells, the middle one missing in the south and the
        // first in the north, RowStarts becomes 0, 2, 4 and PointColumns 0, 2, 1, 2.
        if (points != g.CellCount()) {
            block.RowStarts.reserve(static_cast<std::size_t>(g.Rows) + 1);
            block.PointColumns.reserve(points);
            for (int r = 0; r < g.Rows; ++r) {
                block.RowStarts.push_back(static_cast<std::int32_t>(block.PointColumns.size()));
                const float* heights = g.Heights.data() + g.IndexOf(g.Rows - 1 - r, 0);
                for (int c = 0; c < g.Columns; ++c)
                    if (heights[c] != dem::NoData) block.PointColumns.push_back(c);
            }
            block.RowStarts.push_back(static_cast<std::int32_t>(block.PointColumns.size()));
        }
        AddBlock(m_store, m_slot, std::move(block));
    });
    m_infoLines.push_back(texts.ColumnHeader);

    const auto columnCount = static_cast<std::size_t>(g.Columns);
    // Every buffer has room for a full row, so ConvertNextRow can fill any mix of points and sea
    // without allocating.
    m_longitudes.resize(columnCount);
    m_rowLongitudes.resize(columnCount);
    m_northing.resize(columnCount);
    m_easting.resize(columnCount);
    m_rowHeights.resize(columnCount);
    m_seaLongitudes.resize(columnCount);
    m_seaNorthing.resize(columnCount);
    m_seaEasting.resize(columnCount);
    for (int c = 0; c < g.Columns; ++c)
        m_longitudes[static_cast<std::size_t>(c)] = DegreesOfHalfTicks(2 * t.West + (2 * c + 1) * t.ColumnStep);

    m_rowsDone = 0;
    m_started = true;
}

// Returns true for each row it converts, the last one included; the call after that returns false.
// It writes into the block that Start added, so the slot must not be given to another block in
// between.
bool GridLoad::ConvertNextRow()
{
    if (!m_started || m_rowsDone >= m_grid.Rows) return false;
    const dem::DemGrid& g = m_grid;
    const dem::LatticeTicks t = TicksOf(g);
    const int r = m_rowsDone;
    const std::int64_t south = t.North - g.Rows * t.RowStep;
    const double latitude = DegreesOfHalfTicks(2 * south + (2 * r + 1) * t.RowStep);
    const float* heights = g.Heights.data() + g.IndexOf(g.Rows - 1 - r, 0);

    // The row's cells with a height, west to east; and its sea cells.
    int count = 0, sea = 0;
    // An empty list also covers classes that do not match the heights, so this test keeps
    // IsSeaCell from reading past the end of Classes.
    const bool withSea = !m_store.SeaRowStarts[static_cast<std::size_t>(m_slot)].empty();
    // This loop must pick the same cells in the same order as Start did: AddRow is given no counts
    // and takes as many values as the row starts say.
    for (int c = 0; c < g.Columns; ++c) {
        if (withSea && IsSeaCell(g, g.IndexOf(g.Rows - 1 - r, c))) {
            m_seaLongitudes[static_cast<std::size_t>(sea++)] = m_longitudes[static_cast<std::size_t>(c)];
            continue;
        }
        if (heights[c] == dem::NoData) continue;
        // Values are packed without gaps: heights in columns 0 and 2 land at places 0 and 1, and
        // PointColumns keeps the real columns.
        m_rowLongitudes[static_cast<std::size_t>(count)] = m_longitudes[static_cast<std::size_t>(c)];
        // Metres to units of 10 m, so 123.4 becomes 12.34; the product is formed in double and
        // rounded to float once.
        m_rowHeights[static_cast<std::size_t>(count)] = static_cast<float>(static_cast<double>(heights[c]) * 0.1);
        ++count;
    }
    geo::LatLonRowToPlane(latitude, m_rowLongitudes.data(), count, m_northing.data(), m_easting.data(), m_zone,
                          geo::Grs80(), geo::PlaneScale);
    if (sea > 0)
        geo::LatLonRowToPlane(latitude, m_seaLongitudes.data(), sea, m_seaNorthing.data(), m_seaEasting.data(), m_zone,
                              geo::Grs80(), geo::PlaneScale);
    AddRow(m_store, m_slot, r, m_northing.data(), m_easting.data(), m_rowHeights.data(), m_seaNorthing.data(),
           m_seaEasting.data());
    // Counted only after AddRow has returned, so the next call asks for the row that the store
    // expects next.
    ++m_rowsDone;
    return true;
}

}  // namespace korvale::block
