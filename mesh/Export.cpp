#include "mesh/Export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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

std::string PathText(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The file handle of the temporary file, closed once.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { Close(); }

    // Creates the file, failing if the name exists.
    bool Create(const std::filesystem::path& path)
    {
#ifdef _WIN32
        m_fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        return m_fd >= 0;
    }

    // Writes all bytes; false with errno set on failure.
    bool Write(std::string_view bytes)
    {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const std::size_t chunk = std::min<std::size_t>(left, std::size_t{1} << 30);
#ifdef _WIN32
            const int written = _write(m_fd, p, static_cast<unsigned>(chunk));
#else
            const ssize_t written = ::write(m_fd, p, chunk);
#endif
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (written == 0) {
                errno = EIO;
                return false;
            }
            p += written;
            left -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // Closes the file; false with errno set when the system reports an error.
    bool Close()
    {
        if (m_fd < 0) return true;
#ifdef _WIN32
        const int result = _close(m_fd);
#else
        const int result = ::close(m_fd);
#endif
        m_fd = -1;
        return result == 0;
    }

private:
    int m_fd = -1;
};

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
    for (char& c : name) c = LowerAscii(c);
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

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    const std::string targetText = PathText(target);
    const std::filesystem::path directory = target.parent_path();

    std::random_device entropy;
    std::filesystem::path temp;
    TempFile file;
    for (int attempt = 0;; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(entropy()));
        std::filesystem::path name(".");
        name += target.filename();
        name += suffix;
        temp = directory / name;
        if (file.Create(temp)) break;
        if (errno != EEXIST || attempt == 100)
            throw MeshError(targetText, "cannot create a file in its directory: " + ErrnoText(errno));
    }

    auto fail = [&](const std::string& what, int error) {
        file.Close();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw MeshError(targetText, what + ": " + ErrnoText(error));
    };
    if (!file.Write(bytes)) fail("cannot write the file", errno);
    if (!file.Close()) fail("cannot write the file", errno);

    // rename replaces an existing file in one step (on Windows too, through
    // MoveFileEx with replacement).
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw MeshError(targetText, "cannot replace the file: " + ec.message());
    }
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
