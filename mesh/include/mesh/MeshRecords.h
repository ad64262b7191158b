// Reading the records of a mesh file as far as they are needed: the header
// line and the RowCount data lines that follow it, each cut to 1,011 bytes.
#pragma once

#include <string>
#include <vector>

namespace korvale::mesh {

/// The lines of the file at path (UTF-8): line 0 the header, then at most
/// RowCount (of line 0, ReadMeshHeader) data lines, fewer where the file ends
/// first. Lines end at CR LF, LF or CR (the last one may lack its end); each
/// keeps only its first MeshRecordLength bytes, and nothing after the last
/// line wanted is read. Throws MeshError naming path when the file cannot be
/// opened or read, or holds no line at all.
std::vector<std::string> ReadMeshRecords(const std::string& path);

}  // namespace korvale::mesh
