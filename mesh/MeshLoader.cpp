#include "mesh/MeshLoader.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "geo/GeoConv.h"
#include "mesh/Cp932.h"
#include "mesh/MeshPath.h"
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

std::FILE* OpenForReading(const std::filesystem::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Splits a byte stream into lines ending at CR LF, LF or CR, keeping only the
// first MeshRecordLength bytes of each, and stops once it has `wanted` lines.
class LineReader {
public:
    // Once line 0 is complete, linesWanted tells from it how many lines to keep.
    LineReader(std::vector<std::string>& lines,
               std::function<std::size_t(const std::string& header)> linesWanted)
        : m_lines(lines), m_linesWanted(std::move(linesWanted))
    {
        m_current.reserve(MeshRecordLength);
    }

    bool Done() const { return m_lines.size() >= m_wanted; }

    void Feed(const char* data, std::size_t size)
    {
        const char* p = data;
        const char* const end = data + size;
        while (p < end && !Done()) {
            if (m_afterCr) {
                m_afterCr = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const char* stop = p;
            while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
            const std::size_t room = MeshRecordLength - m_current.size();
            m_current.append(p, std::min(room, static_cast<std::size_t>(stop - p)));
            m_open = m_open || stop > p;
            if (stop == end) return;
            m_afterCr = *stop == '\r';
            EndLine();
            p = stop + 1;
        }
    }

    // The last line may lack its line end.
    void Finish()
    {
        if (m_open && !Done()) EndLine();
    }

private:
    void EndLine()
    {
        m_lines.push_back(m_current);
        m_current.clear();
        m_open = false;
        if (m_lines.size() == 1) m_wanted = m_linesWanted(m_lines.front());
    }

    std::vector<std::string>& m_lines;
    std::function<std::size_t(const std::string&)> m_linesWanted;
    std::string m_current;
    std::size_t m_wanted = static_cast<std::size_t>(-1);
    bool m_afterCr = false;
    bool m_open = false;
};

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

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
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(PathOfMeshPath(m_path)));
    if (!file) throw MeshError(m_path, "cannot open the file: " + ErrnoText(errno ? errno : EIO));

    m_lines.clear();
    // Only the header and RowCount data lines are ever needed.
    LineReader reader(m_lines, [](const std::string& header) {
        const std::int32_t rows = ReadMeshHeader(header).RowCount;
        return 1 + static_cast<std::size_t>(std::max<std::int32_t>(rows, 0));
    });
    std::vector<char> buffer(1 << 16);
    while (!reader.Done()) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got > 0) reader.Feed(buffer.data(), got);
        if (got < buffer.size()) {
            if (std::ferror(file.get()))
                throw MeshError(m_path, "cannot read the file: " + ErrnoText(errno ? errno : EIO));
            break;
        }
    }
    reader.Finish();
    m_read = true;
}

void MeshLoad::Start()
{
    m_started = false;
    m_infoLines.clear();
    if (!m_read) Read();
    if (m_lines.empty()) throw MeshError(m_path, "the file holds no line, not even a header");

    const InfoTexts& texts = Texts();
    m_header = ReadMeshHeader(m_lines.front());
    const MeshHeader& h = m_header;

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
        throw MeshError(m_path, "the header announces " + std::to_string(h.RowCount) +
                                    " grid rows (at position 142); a block needs 1 to " +
                                    std::to_string(MaxRowCount));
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

bool MeshLoad::ConvertNextRow()
{
    if (!m_started || m_rowsDone >= m_rowCount) return false;
    const int i = m_rowsDone;
    // Row 0, the southernmost, is the file's last data line.
    const int line = m_rowCount - i;
    if (static_cast<std::size_t>(line) >= m_lines.size())
        throw MeshError(m_path, "line " + std::to_string(line) + " is missing: the header announces " +
                                    std::to_string(m_rowCount) + " data lines, the file holds " +
                                    std::to_string(m_lines.size() - 1));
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
