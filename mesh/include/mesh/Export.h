// The two export files of a loaded block: the text export (the tab's info
// lines and listing, CP932, CR LF after every line) and the CSV export (one
// line per point, rows from the south), written so that a failed write never
// leaves a truncated or half-replaced file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/MeshLoader.h"
#include "mesh/MeshStore.h"

namespace korvale::mesh {

/// The export file name of a loaded path: its file name (after the last '/',
/// or on Windows also '\\') with ASCII letters in lower case and without its
/// last extension (from the last dot on), followed by extension (".txt" or
/// ".csv"). "/data/A.MEM" gives "a.txt", "x.mem.bak" gives "x.mem.txt"; on
/// Windows "C:\\Data\\A.MEM" gives "a.txt", elsewhere "c:\\data\\a.txt".
std::string OutputName(std::string_view path, std::string_view extension);

/// The text export: each info line as held, then the listing line of every
/// point of the block (ListingLineOfPoint), each followed by CR LF.
std::string TextExportBytes(const std::vector<std::string>& infoLines, const BlockView& block);

/// The CSV export: "%05d,%05d,%09.8f,%09.8f,%09.8f" of grid row (from the
/// south), grid column (from the west), both from 0, then z, x and y,
/// followed by CR LF, for every point of the block in store order, every row
/// of the block included.
std::string CsvExportBytes(const BlockView& block);

/// Replaces target with the bytes, whole or not at all: they go into a new
/// temporary file in target's directory, which is closed and then renamed
/// over target. On any failure the temporary file is removed, target is left
/// as it was, and MeshError names target and the reason.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

/// TextExportBytes written with WriteFileAtomically.
void WriteTextExport(const std::filesystem::path& target, const std::vector<std::string>& infoLines,
                     const BlockView& block);

/// CsvExportBytes written with WriteFileAtomically.
void WriteCsvExport(const std::filesystem::path& target, const BlockView& block);

}  // namespace korvale::mesh
