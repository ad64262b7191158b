// Reading the records of a mesh file as far as they are needed: the header
// line and the RowCount data lines that follow it, each cut to 1,011 bytes.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace korvale::mesh {

/// The lines of the file at path (UTF-8): line 0 the header, then at most
/// RowCount (of line 0, ReadMeshHeader) data lines, fewer where the file ends
/// first. Lines end at CR LF, LF or CR (the last one may lack its end); each
/// keeps only its first MeshRecordLength bytes, and nothing after the last
/// line wanted is read. The file is opened through base::InputFile, so a FIFO or a
/// device is refused at once. Throws base::Error naming path when the file
/// cannot be opened or read, holds no line at all (NoLine), or when
/// *stopRequest became true while it was read (ReadStopped; it may be null).
std::vector<std::string> ReadMeshRecords(const std::string& path, const std::atomic<bool>* stopRequest = nullptr);

}  // namespace korvale::mesh
