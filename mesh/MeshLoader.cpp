#include "mesh/MeshLoader.h"

#include <algorithm>
#include <cassert>

#include "block/LoadParts.h"
#include "block/MemoryNeed.h"
#include "block/MeshScene.h"
#include "geo/GeoConv.h"
#include "mesh/MeshRecords.h"

namespace korvale::mesh {

namespace {

// "緯度:[%s.%s:%s]" and "経度:[%s.%s:%s]": the digits as cut from the header.
std::string CornerText(const std::string& open, const AngleDigits& digits)
{
    return open + digits.Degrees + "." + digits.Minutes + ":" + digits.Seconds + "]";
}

// Grid row i lies at LowerLeft + i x the latitude step, column k at
// LowerLeft + k x the longitude step, as the points are projected.
block::BlockGeo LatticeOf(const MeshHeader& h, int zone)
{
    block::BlockGeo geo;
    geo.Known = true;
    geo.Datum = dem::DemDatum::Tokyo;
    geo.Zone = zone;
    geo.SouthLatitude = h.LowerLeftLatitude;
    geo.WestLongitude = h.LowerLeftLongitude;
    if (h.RowCount > 0) geo.LatitudeStep = (h.UpperRightLatitude - h.LowerLeftLatitude) / h.RowCount;
    geo.LongitudeStep = static_cast<double>((h.UpperRightLongitude - h.LowerLeftLongitude) * 0.005L);
    return geo;
}

}  // namespace

MeshLoad::MeshLoad(block::MeshStore& store, int slot, std::string path, block::DatumShift shift)
    : m_store(store), m_slot(slot), m_path(std::move(path)), m_shift(std::move(shift))
{
    assert(slot >= 0 && slot < block::MaxMeshTabs);
    block::ClaimSlot(m_store, m_slot, m_path);
}

std::uint64_t MeshLoad::MemoryNeed() { return SheetReadBound + block::StoreBytes(MaxRowCount, MeshColumns); }

void MeshLoad::Read()
{
    m_lines = ReadMeshRecords(m_path, &m_stop);
    m_read = true;
    // The header as Start decodes it; a sheet that Start refuses gets no use of it.
    const MeshHeader h = ReadMeshHeader(m_lines.front());
    m_geo = LatticeOf(h, geo::SelectZone(h.LowerLeftLatitude, h.LowerLeftLongitude));
    if (h.RowCount > 0 && h.RowCount <= MaxRowCount) block::AddTokyoShift(m_geo, h.RowCount, MeshColumns, m_shift);
}

void MeshLoad::Start()
{
    m_started = false;
    m_infoLines.clear();
    m_rows = {};
    if (!m_read) Read();

    const block::InfoTexts& texts = block::InfoLineTexts();
    m_header = ReadMeshHeader(m_lines.front());
    const MeshHeader& h = m_header;
    m_rows = RowsOfSheet(h, std::span<const std::string>(m_lines).subspan(1));

    // One zone, that of the south-west corner, serves the whole block.
    m_zone = geo::SelectZone(h.LowerLeftLatitude, h.LowerLeftLongitude);
    m_infoLines.push_back(texts.TokyoDatum + texts.ZoneSuffix + std::to_string(m_zone) + "]");
    m_infoLines.emplace_back();
    m_infoLines.push_back(texts.LowerLeftPrefix +
                          CornerText(texts.LatitudeOpen, h.LowerLeftLatitudeDigits) + " " +
                          CornerText(texts.LongitudeOpen, h.LowerLeftLongitudeDigits));
    double n1 = 0.0, e1 = 0.0;
    geo::LatLonToPlane(h.LowerLeftLatitude, h.LowerLeftLongitude, n1, e1, m_zone);
    m_infoLines.push_back(texts.UpperRightPrefix +
                          CornerText(texts.LatitudeOpen, h.UpperRightLatitudeDigits) + " " +
                          CornerText(texts.LongitudeOpen, h.UpperRightLongitudeDigits) + " ");
    double n2 = 0.0, e2 = 0.0;
    geo::LatLonToPlane(h.UpperRightLatitude, h.UpperRightLongitude, n2, e2, m_zone);
    // Kilometres to scene units of 10 m.
    const block::PlaneCorners corners{n1 * 100.0, e1 * 100.0, n2 * 100.0, e2 * 100.0};
    block::AppendPlaneLines(m_infoLines, corners);

    if (h.RowCount <= 0)
        throw base::Error(m_path, base::MessageId::RowCountOutOfRange,
                        {std::to_string(h.RowCount), std::to_string(MaxRowCount)});
    m_rowCount = h.RowCount;

    m_latitudeStep = (h.UpperRightLatitude - h.LowerLeftLatitude) / m_rowCount;
    // The steps and grid angles are formed in long double. On MSVC and Apple
    // arm64 long double is double, so there they are formed in double and may
    // differ from other builds in the last bit in rare cases.
    m_longitudeStep =
        static_cast<double>((h.UpperRightLongitude - h.LowerLeftLongitude) * 0.005L);
    m_infoLines.push_back(block::PairLine(texts.StepPrefix, m_latitudeStep, m_longitudeStep));
    // Every row has the same columns.
    for (int k = 0; k < MeshColumns; ++k)
        m_longitudes[static_cast<std::size_t>(k)] =
            static_cast<double>(static_cast<long double>(k) * m_longitudeStep +
                                static_cast<long double>(h.LowerLeftLongitude));

    // Zeroed until converted: a point not yet converted lies at the origin.
    block::NewBlock block = block::BlockOnCorners(m_rowCount, MeshColumns, corners);
    block.Geo = m_geo;
    block::AddBlock(m_store, m_slot, std::move(block));
    m_infoLines.push_back(texts.ColumnHeader);
    m_rowsDone = 0;
    m_started = true;
}

std::string MeshLoad::Notice() const
{
    std::string notice = RowsLeftOutText(m_rows, base::Language::Japanese);
    // Asked to place the sheet among the tiles, and it could not.
    if (m_started && m_shift && !m_geo.Placed()) {
        if (!notice.empty()) notice += "\n";
        notice += base::MessageText(base::MessageId::SheetNotShifted, base::Language::Japanese);
    }
    return notice;
}

bool MeshLoad::ConvertNextRow()
{
    if (!m_started || m_rowsDone >= m_rowCount) return false;
    const int i = m_rowsDone;
    // Row 0, the southernmost, is the file's last data line.
    const int line = m_rowCount - i;
    if (static_cast<std::size_t>(line) >= m_lines.size())
        throw base::Error(m_path, base::MessageId::LineMissing,
                        {std::to_string(line), std::to_string(m_rowCount), std::to_string(m_lines.size() - 1)});
    const auto heights = ReadRowHeights(m_lines[static_cast<std::size_t>(line)]);

    const double latitude =
        static_cast<double>(static_cast<long double>(i) * static_cast<long double>(m_latitudeStep) +
                            static_cast<long double>(m_header.LowerLeftLatitude));
    std::array<double, MeshColumns> northing{}, easting{};
    geo::LatLonRowToPlane(latitude, m_longitudes.data(), MeshColumns, northing.data(),
                          easting.data(), m_zone);

    std::array<float, MeshColumns> y{};
    for (std::size_t k = 0; k < MeshColumns; ++k)
        y[k] = static_cast<float>(static_cast<long double>(heights[k]) * 0.01L);
    block::AddRow(m_store, m_slot, i, northing.data(), easting.data(), y.data());
    ++m_rowsDone;
    return true;
}

}  // namespace korvale::mesh
