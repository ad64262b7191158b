/*
 * Splits a file into records at LF, CR or CR LF, reading it in pieces of 64 KiB and keeping at
 * most MeshRecordLength bytes of each line. The first line, decoded as the header, sets how many
 * lines are wanted, and reading ends once they are held. A line or a CR LF pair may straddle two
 * pieces, so the open line and the CR flag live outside the read loop.
 */
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <cstring>

#include "base/Error.h"
#include "base/InputFile.h"
#include "base/Utf8Path.h"
#include "mesh/MeshFormat.h"

namespace korvale::mesh {

namespace {

// The first line end (CR or LF) in [from, end), or end.
const char* LineEnd(const char* from, const char* end)
{
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    const char* limit = lf ? lf : end;
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(limit - from)));
    return cr ? cr : limit;
}

}  // namespace

std::vector<std::string> ReadMeshRecords(const std::string& path, const std::atomic<bool>* stopRequest)
{
    base::InputFile file(base::PathOfUtf8(path));

    std::vector<std::string> lines;
    std::size_t wanted = static_cast<std::size_t>(-1);  // known once the header is complete
    std::string line;
    bool lineOpen = false;  // bytes of a line without its end seen
    bool afterCr = false;   // an LF right after a CR ends nothing
    std::vector<char> buffer(1 << 16);
    while (lines.size() < wanted) {
        if (stopRequest && *stopRequest) throw base::Error(path, base::MessageId::ReadStopped);
        const std::size_t got = file.Read(buffer.data(), buffer.size());
        const char* p = buffer.data();
        const char* const end = p + got;
        while (p < end && lines.size() < wanted) {
            if (afterCr) {
                afterCr = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const char* stop = LineEnd(p, end);
            // Once the line is full, room is 0 and its remaining bytes are passed over up to the
            // line end.
            const std::size_t room = MeshRecordLength - std::min(MeshRecordLength, line.size());
            line.append(p, std::min(room, static_cast<std::size_t>(stop - p)));
            lineOpen = lineOpen || stop > p;
            if (stop == end) break;
            afterCr = *stop == '\r';
            lines.push_back(std::move(line));
            line.clear();
            lineOpen = false;
            // A RowCount of 3 makes 4 lines wanted; zero or a negative one makes 1, so only the
            // header is returned.
            if (lines.size() == 1)
                wanted = 1 + static_cast<std::size_t>(std::max<std::int32_t>(ReadMeshHeader(lines[0]).RowCount, 0));
            p = stop + 1;
        }
        if (got < buffer.size()) break;
    }
    // A last line without a line end still counts, while a file that ends in one gains no empty
    // record.
    if (lineOpen && lines.size() < wanted) lines.push_back(std::move(line));
    if (lines.empty()) throw base::Error(path, base::MessageId::NoLine);
    return lines;
}

}  // namespace korvale::mesh
