// The two export files of a loaded block: the text export (the tab's info
// lines and listing, CP932, CR LF after every line) and the CSV export (one
// line per point, rows from the south), each written whole or not at all
// (OutputFile.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/OutputFile.h"
#include "block/MeshStore.h"

namespace korvale::block {

/// The export file name of a loaded path: its file name (after the last '/',
/// or on Windows also '\\') with ASCII letters in lower case and without its
/// last extension (from the last dot on), followed by extension (".txt" or
/// ".csv"). "/data/A.MEM" gives "a.txt", "x.mem.bak" gives "x.mem.txt"; on
/// Windows "C:\\Data\\A.MEM" gives "a.txt", elsewhere "c:\\data\\a.txt".
std::string OutputName(std::string_view path, std::string_view extension);

/// Memory for forming exports, kept from one export to the next so that a
/// batch does not zero-fill and page-fault a fresh buffer per file: it grows
/// when an export needs more and is never cleared, each byte of an export is
/// written once. An export takes room for its longest possible lines at once
/// (no growth part way, so its memory is known beforehand: TextExportRoom,
/// CsvExportRoom); the pages a shorter export leaves unwritten cost nothing.
/// One per thread.
class ExportBuffer {
public:
    ExportBuffer() = default;
    ExportBuffer(const ExportBuffer&) = delete;
    ExportBuffer& operator=(const ExportBuffer&) = delete;

    /// TextExportBytes in the buffer's memory, valid until the next call.
    std::string_view TextExport(const std::vector<std::string>& infoLines, const BlockView& block);
    /// CsvExportBytes in the buffer's memory, valid until the next call.
    std::string_view CsvExport(const BlockView& block);
    /// The bytes it holds now.
    std::size_t Capacity() const noexcept { return m_capacity; }
    /// Gives its memory back.
    void Release() noexcept;

private:
    void Reset(std::size_t estimate);
    char* Room(std::size_t size);
    void Commit(const char* end) { m_used = static_cast<std::size_t>(end - m_bytes.get()); }
    void Append(std::string_view text);
    std::string_view Bytes() const { return {m_bytes.get(), m_used}; }

    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
};

/// The most an ExportBuffer holds for the exports of a block of `points`
/// points whose info lines take at most MaxInfoBytes.
inline constexpr std::size_t MaxInfoBytes = 4096;
std::uint64_t TextExportRoom(std::uint64_t points) noexcept;
std::uint64_t CsvExportRoom(std::uint64_t points) noexcept;

/// The text export: each info line as held, then the listing line of every
/// point of the block (ListingLineOfPoint), each followed by CR LF.
std::string TextExportBytes(const std::vector<std::string>& infoLines, const BlockView& block);

/// The CSV export: "%05d,%05d,%09.8f,%09.8f,%09.8f" of grid row (from the
/// south), grid column (from the west), both from 0, then z, x and y,
/// followed by CR LF, for every point of the block in store order, every row
/// of the block included.
std::string CsvExportBytes(const BlockView& block);

/// TextExportBytes written with WriteFileAtomically.
void WriteTextExport(const std::filesystem::path& target, const std::vector<std::string>& infoLines,
                     const BlockView& block);

/// CsvExportBytes written with WriteFileAtomically.
void WriteCsvExport(const std::filesystem::path& target, const BlockView& block);

}  // namespace korvale::block
