#include "mesh/MeshLoader.h"

#include <algorithm>
#include <cassert>

#include "geo/GeoConv.h"
#include "mesh/Cp932.h"
#include "mesh/MeshRecords.h"
#include "mesh/MeshScene.h"
#include "mesh/TextFormat.h"

namespace korvale::mesh {

namespace {

// The fixed texts of the info lines, as CP932 bytes. They are joined piece by
// piece: a CP932 trail byte may equal '[' or ']', so no byte search is made
// in converted text.
struct InfoTexts {
    std::string ZonePrefix = Utf8ToCp932("日本測地系基準点[");
    std::string LowerLeftPrefix = Utf8ToCp932("地図から見た左下 ");
    std::string UpperRightPrefix = Utf8ToCp932("地図から見た右上 ");
    std::string LatitudeOpen = Utf8ToCp932("緯度:[");
    std::string LongitudeOpen = Utf8ToCp932("経度:[");
    std::string PlaneLowerLeftPrefix = Utf8ToCp932("直行座標系左下 緯度:[");
    std::string PlaneUpperRightPrefix = Utf8ToCp932("直行座標系右上 緯度:[");
    std::string StepPrefix = Utf8ToCp932("移動  緯度:[");
    std::string ThenLongitude = Utf8ToCp932("] 経度:[");
    std::string ColumnHeader = Utf8ToCp932(
        "ROW / COL  - [緯度                 経度                 高さ              ]");
};

const InfoTexts& Texts()
{
    static const InfoTexts texts;
    return texts;
}

// "緯度:[%s.%s:%s]" and "経度:[%s.%s:%s]": the digits as cut from the header.
std::string CornerText(const std::string& open, const AngleDigits& digits)
{
    return open + digits.Degrees + "." + digits.Minutes + ":" + digits.Seconds + "]";
}

// "...緯度:[%12.8f] 経度:[%12.8f]"
std::string PairLine(const std::string& prefix, double first, double second)
{
    std::string line = prefix;
    AppendFixed(line, first, 12, 8);
    line += Texts().ThenLongitude;
    AppendFixed(line, second, 12, 8);
    line += ']';
    return line;
}

}  // namespace

MeshLoad::MeshLoad(MeshStore& store, int slot, std::string path)
    : m_store(store), m_slot(slot), m_path(std::move(path))
{
    assert(slot >= 0 && slot < MaxMeshTabs);
    m_store.FileNames[m_slot] = m_path;
    m_store.PointCounts[m_slot] = 0;
    m_store.ConvertedCounts[m_slot] = 0;
}

void MeshLoad::Read()
{
    m_lines = ReadMeshRecords(m_path, &m_stop);
    m_read = true;
}

void MeshLoad::Start()
{
    m_started = false;
    m_infoLines.clear();
    m_rows = {};
    if (!m_read) Read();

    const InfoTexts& texts = Texts();
    m_header = ReadMeshHeader(m_lines.front());
    const MeshHeader& h = m_header;
    m_rows = RowsOfSheet(h, std::span<const std::string>(m_lines).subspan(1));

    // One zone, that of the south-west corner, serves the whole block.
    m_zone = geo::SelectZone(h.LowerLeftLatitude, h.LowerLeftLongitude);
    m_infoLines.push_back(texts.ZonePrefix + std::to_string(m_zone) + "]");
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
    n1 *= 100.0;
    e1 *= 100.0;
    n2 *= 100.0;
    e2 *= 100.0;
    m_infoLines.push_back(PairLine(texts.PlaneLowerLeftPrefix, n1, e1));
    m_infoLines.push_back(PairLine(texts.PlaneUpperRightPrefix, n2, e2));

    // North is toward negative z.
    auto corner = [](double x, double z) {
        return MeshPoint{static_cast<float>(x), 0.0f, static_cast<float>(z)};
    };
    m_store.Outlines[m_slot] = {corner(e1, -n1), corner(e1, -n2), corner(e2, -n2), corner(e2, -n1)};

    if (h.RowCount <= 0)
        throw MeshError(m_path, MessageId::RowCountOutOfRange,
                        {std::to_string(h.RowCount), std::to_string(MaxRowCount)});
    m_rowCount = h.RowCount;
    const int pointCount = m_rowCount * MeshColumns;

    m_latitudeStep = (h.UpperRightLatitude - h.LowerLeftLatitude) / m_rowCount;
    // The steps and grid angles are formed in long double. On MSVC and Apple
    // arm64 long double is double, so there they are formed in double and may
    // differ from other builds in the last bit in rare cases.
    m_longitudeStep =
        static_cast<double>((h.UpperRightLongitude - h.LowerLeftLongitude) * 0.005L);
    m_infoLines.push_back(PairLine(texts.StepPrefix, m_latitudeStep, m_longitudeStep));
    // Every row has the same columns.
    for (int k = 0; k < MeshColumns; ++k)
        m_longitudes[static_cast<std::size_t>(k)] =
            static_cast<double>(static_cast<long double>(k) * m_longitudeStep +
                                static_cast<long double>(h.LowerLeftLongitude));

    // Zeroed until converted: a point not yet converted lies at the origin.
    AllocateBlock(m_store, m_slot, m_rowCount, MeshColumns, pointCount, false);
    m_infoLines.push_back(texts.ColumnHeader);

    m_store.SceneCenterX = e1 + (e2 - e1) * 0.5;
    m_store.SceneCenterZ = -(n1 + (n2 - n1) * 0.5);
    m_rowsDone = 0;
    m_started = true;
}

std::string MeshLoad::Notice() const { return RowsLeftOutText(m_rows, Language::Japanese); }

bool MeshLoad::ConvertNextRow()
{
    if (!m_started || m_rowsDone >= m_rowCount) return false;
    const int i = m_rowsDone;
    // Row 0, the southernmost, is the file's last data line.
    const int line = m_rowCount - i;
    if (static_cast<std::size_t>(line) >= m_lines.size())
        throw MeshError(m_path, MessageId::LineMissing,
                        {std::to_string(line), std::to_string(m_rowCount), std::to_string(m_lines.size() - 1)});
    const auto heights = ReadRowHeights(m_lines[static_cast<std::size_t>(line)]);

    const double latitude =
        static_cast<double>(static_cast<long double>(i) * static_cast<long double>(m_latitudeStep) +
                            static_cast<long double>(m_header.LowerLeftLatitude));
    std::array<double, MeshColumns> northing{}, easting{};
    geo::LatLonRowToPlane(latitude, m_longitudes.data(), MeshColumns, northing.data(),
                          easting.data(), m_zone);

    const std::size_t first = static_cast<std::size_t>(i) * MeshColumns;
    MeshPoint* points = m_store.Points[m_slot].get() + first;
    std::uint8_t* colors = m_store.Colors[m_slot].get() + 3 * first;
    RowBox box;
    for (std::size_t k = 0; k < MeshColumns; ++k) {
        MeshPoint& p = points[k];
        p.z = static_cast<float>(-northing[k] * 100.0);
        p.x = static_cast<float>(easting[k] * 100.0);
        p.y = static_cast<float>(static_cast<long double>(heights[k]) * 0.01L);
        const Rgb rgb = ColorOfHeight(p.y);
        colors[3 * k] = rgb.R;
        colors[3 * k + 1] = rgb.G;
        colors[3 * k + 2] = rgb.B;
        if (k == 0) {
            box = RowBox{p, p};
        } else {
            box.Min = MeshPoint{std::min(box.Min.x, p.x), std::min(box.Min.y, p.y),
                                std::min(box.Min.z, p.z)};
            box.Max = MeshPoint{std::max(box.Max.x, p.x), std::max(box.Max.y, p.y),
                                std::max(box.Max.z, p.z)};
        }
    }
    m_store.RowBoxes[m_slot][static_cast<std::size_t>(i)] = box;
    // Only whole rows are drawn and picked.
    m_store.ConvertedCounts[m_slot] += MeshColumns;
    ++m_rowsDone;
    return true;
}

}  // namespace korvale::mesh
