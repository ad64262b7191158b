#include "block/Export.h"

#include <algorithm>
#include <cstring>

#include "base/Ascii.h"
#include "base/TextFormat.h"
#include "block/Listing.h"

namespace korvale::block {

namespace {

char* EndLine(char* p)
{
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

constexpr std::size_t TextLineRoom = ListingLineRoom + 2;
constexpr std::size_t CsvLineRoom = 2 * 11 + 4 + 3 * base::MaxFloatFixed8Chars + 2;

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
    for (char& c : name) c = base::LowerAscii(c);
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

// Room for the whole export: what the buffer held is dropped before a
// larger one is taken, so the two are never held at once.
void ExportBuffer::Reset(std::size_t room)
{
    m_used = 0;
    if (m_capacity >= room) return;
    Release();
    m_bytes.reset(new char[room]);
    m_capacity = room;
}

void ExportBuffer::Release() noexcept
{
    m_bytes.reset();
    m_capacity = 0;
    m_used = 0;
}

std::uint64_t TextExportRoom(std::uint64_t points) noexcept { return MaxInfoBytes + points * TextLineRoom; }

std::uint64_t CsvExportRoom(std::uint64_t points) noexcept { return points * CsvLineRoom; }

// Room is made before each line, so the formatters write straight into the
// buffer without a string per value.
char* ExportBuffer::Room(std::size_t size)
{
    if (m_capacity - m_used < size) {
        const std::size_t capacity = std::max(m_capacity * 2, m_used + size);
        // new char[] leaves the bytes as they are: each is written once, by the formatters.
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (m_used > 0) std::memcpy(bytes.get(), m_bytes.get(), m_used);
        m_bytes = std::move(bytes);
        m_capacity = capacity;
    }
    return m_bytes.get() + m_used;
}

void ExportBuffer::Append(std::string_view text)
{
    char* p = Room(text.size());
    std::memcpy(p, text.data(), text.size());
    Commit(p + text.size());
}

std::string_view ExportBuffer::TextExport(const std::vector<std::string>& infoLines, const BlockView& block)
{
    std::size_t infoBytes = 0;
    for (const auto& line : infoLines) infoBytes += line.size() + 2;
    const auto count = static_cast<std::size_t>(std::max(block.PointCount, 0));
    Reset(infoBytes + count * TextLineRoom);
    for (const auto& line : infoLines) {
        Append(line);
        Append("\r\n");
    }
    ForEachPoint(block, [&](int q, int row, int column) {
        char* p = Room(TextLineRoom);
        p = WriteListingLine(p, block.Points[q], block.Rows - row, column + 1);
        Commit(EndLine(p));
    });
    return Bytes();
}

std::string_view ExportBuffer::CsvExport(const BlockView& block)
{
    const auto count = static_cast<std::size_t>(std::max(block.PointCount, 0));
    Reset(count * CsvLineRoom);
    ForEachPoint(block, [&](int q, int row, int column) {
        const MeshPoint& point = block.Points[q];
        char* p = Room(CsvLineRoom);
        p = base::WriteZeroPadded(p, row, 5);
        *p++ = ',';
        p = base::WriteZeroPadded(p, column, 5);
        *p++ = ',';
        // "%09.8f" never pads a finite value; see WriteListingLine.
        p = base::WriteFloatFixed8(p, point.z, 9);
        *p++ = ',';
        p = base::WriteFloatFixed8(p, point.x, 9);
        *p++ = ',';
        p = base::WriteFloatFixed8(p, point.y, 9);
        Commit(EndLine(p));
    });
    return Bytes();
}

std::string TextExportBytes(const std::vector<std::string>& infoLines, const BlockView& block)
{
    ExportBuffer buffer;
    return std::string(buffer.TextExport(infoLines, block));
}

std::string CsvExportBytes(const BlockView& block)
{
    ExportBuffer buffer;
    return std::string(buffer.CsvExport(block));
}

void WriteTextExport(const std::filesystem::path& target, const std::vector<std::string>& infoLines,
                     const BlockView& block)
{
    ExportBuffer buffer;
    base::WriteFileAtomically(target, buffer.TextExport(infoLines, block));
}

void WriteCsvExport(const std::filesystem::path& target, const BlockView& block)
{
    ExportBuffer buffer;
    base::WriteFileAtomically(target, buffer.CsvExport(block));
}

}  // namespace korvale::block
