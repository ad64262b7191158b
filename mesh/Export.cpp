#include "mesh/Export.h"

#include <algorithm>
#include <cstring>

#include "dem/Ascii.h"
#include "mesh/Listing.h"
#include "mesh/TextFormat.h"

namespace korvale::mesh {

namespace {

// One buffer formatted in place: room is made before each line, so the
// formatters write straight into it without a string per value.
class ExportBuffer {
public:
    explicit ExportBuffer(std::size_t estimate) : m_bytes(estimate, '\0') {}

    char* Room(std::size_t size)
    {
        if (static_cast<std::size_t>(m_bytes.size() - m_used) < size)
            m_bytes.resize(std::max(m_bytes.size() * 2, m_used + size));
        return m_bytes.data() + m_used;
    }
    void Commit(const char* end) { m_used = static_cast<std::size_t>(end - m_bytes.data()); }
    void Append(std::string_view text)
    {
        char* p = Room(text.size());
        std::memcpy(p, text.data(), text.size());
        Commit(p + text.size());
    }
    std::string Take()
    {
        m_bytes.resize(m_used);
        return std::move(m_bytes);
    }

private:
    std::string m_bytes;
    std::size_t m_used = 0;
};

char* EndLine(char* p)
{
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// A listing or CSV line of grid coordinates is about 60 bytes.
constexpr std::size_t TypicalLineBytes = 64;

constexpr std::size_t CsvLineRoom = 2 * 11 + 4 + 3 * MaxFloatFixed8Chars + 2;

}  // namespace

std::string OutputName(std::string_view path, std::string_view extension)
{
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\");
#else
    // A backslash is an ordinary character of a POSIX file name.
    const auto slash = path.rfind('/');
#endif
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    for (char& c : name) c = dem::LowerAscii(c);
    name += extension;
    return name;
}

// Calls line(q, row, column) for every point of the block in store order.
template <class Line>
void ForEachPoint(const BlockView& block, Line&& line)
{
    int q = 0;
    for (int row = 0; row < block.Rows && q < block.PointCount; ++row) {
        const int end = std::min(block.RowStart(row + 1), block.PointCount);
        for (; q < end; ++q) line(q, row, block.ColumnOf(q, row));
    }
}

std::string TextExportBytes(const std::vector<std::string>& infoLines, const BlockView& block)
{
    std::size_t infoBytes = 0;
    for (const auto& line : infoLines) infoBytes += line.size() + 2;
    const auto count = static_cast<std::size_t>(std::max(block.PointCount, 0));
    ExportBuffer buffer(infoBytes + count * TypicalLineBytes);
    for (const auto& line : infoLines) {
        buffer.Append(line);
        buffer.Append("\r\n");
    }
    ForEachPoint(block, [&](int q, int row, int column) {
        char* p = buffer.Room(ListingLineRoom + 2);
        p = WriteListingLine(p, block.Points[q], block.Rows - row, column + 1);
        buffer.Commit(EndLine(p));
    });
    return buffer.Take();
}

std::string CsvExportBytes(const BlockView& block)
{
    const auto count = static_cast<std::size_t>(std::max(block.PointCount, 0));
    ExportBuffer buffer(count * TypicalLineBytes);
    ForEachPoint(block, [&](int q, int row, int column) {
        const MeshPoint& point = block.Points[q];
        char* p = buffer.Room(CsvLineRoom);
        p = WriteZeroPadded(p, row, 5);
        *p++ = ',';
        p = WriteZeroPadded(p, column, 5);
        *p++ = ',';
        // "%09.8f" never pads a finite value; see WriteListingLine.
        p = WriteFloatFixed8(p, point.z, 9);
        *p++ = ',';
        p = WriteFloatFixed8(p, point.x, 9);
        *p++ = ',';
        p = WriteFloatFixed8(p, point.y, 9);
        buffer.Commit(EndLine(p));
    });
    return buffer.Take();
}

void WriteTextExport(const std::filesystem::path& target, const std::vector<std::string>& infoLines,
                     const BlockView& block)
{
    WriteFileAtomically(target, TextExportBytes(infoLines, block));
}

void WriteCsvExport(const std::filesystem::path& target, const BlockView& block)
{
    WriteFileAtomically(target, CsvExportBytes(block));
}

}  // namespace korvale::mesh
