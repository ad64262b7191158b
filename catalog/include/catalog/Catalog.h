// What the catalogue lists: the files whose names mark them as elevation
// data, the order of names in a directory, and what a file's head says. The
// viewer's search and the converter use the same rules, so they find the same
// files in the same order.
#pragma once

#include <filesystem>
#include <string_view>

#include "mesh/MeshFormat.h"

namespace korvale::catalog {

/// The kinds of file the catalogue knows. Each has a name rule (KindOfName)
/// and a reading of its head (ReadCatalogueFields); a new kind adds both.
enum class FileKind {
    None,       // a name that marks nothing
    MeshSheet,  // a 50 m mesh sheet (.mem)
};

/// The kind a file name (UTF-8, without its directory) marks; the first
/// rule that matches decides.
///   MeshSheet: the name contains ".mem" in any ASCII case ("A.MEM",
///   "x.mem.bak", "notes.memo"; not "x.me" or "x_mem").
FileKind KindOfName(std::string_view name);

/// The order of the names of one directory (UTF-8): byte by byte (bytes
/// unsigned) with ASCII letters upper-cased, much as NTFS lists a directory,
/// exact names breaking ties so the order is total ("A.MEM" before "a.mem"
/// before "b.mem" before "_.mem").
bool NameBefore(std::string_view a, std::string_view b);

/// Reads the head of a file of the given kind and decodes the fields the
/// catalogue shows. The file is opened through mesh::InputFile, so a FIFO or
/// a device is refused at once. Throws mesh::MeshError.
mesh::CatalogueFields ReadCatalogueFields(const std::filesystem::path& path, FileKind kind);

}  // namespace korvale::catalog
