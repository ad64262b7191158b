// What the catalogue lists: the files whose names mark them as elevation
// data, the order of names in a directory, and what a file's head says. The
// viewer's search and the converter use the same rules, so they find the same
// files in the same order.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "dem/XmlDem.h"
#include "mesh/MeshFormat.h"

namespace korvale::catalog {

/// The kinds of file the catalogue knows. Each has a name rule (KindOfName)
/// and a reading of its head (ReadCatalogueFields); a new kind adds both.
enum class FileKind {
    None,        // a name that marks nothing
    MeshSheet,   // a 50 m mesh sheet (.mem)
    DemTile,     // a GSI XML DEM tile
    DemArchive,  // a zip archive that may hold DEM tiles (its content decides)
};

/// The kind a file name (UTF-8, without its directory) marks; the first
/// rule that matches decides.
///   MeshSheet: the name contains ".mem" in any ASCII case ("A.MEM",
///   "x.mem.bak", "notes.memo"; not "x.me" or "x_mem").
///   DemTile: "FG-GML-*-DEM*.xml" in any ASCII case
///   ("FG-GML-5238-74-00-DEM5A-20161001.xml", "fg-gml-5339-45-dem10b.XML").
///   DemArchive: the name ends ".zip" in any ASCII case.
FileKind KindOfName(std::string_view name);

/// The kind a file's first bytes (dem::FileStartBytes of them) show,
/// whatever its name: DemArchive for a zip archive, DemTile for XML in any
/// encoding (the reader refuses the ones it does not read, naming them), None
/// for anything else (a mesh sheet begins with its block code).
FileKind KindOfContent(std::string_view head);

/// What a file whose name marks byName is read as: what its content shows
/// (KindOfContent), else what its name marks, else a mesh sheet. A file that
/// cannot be read is what its name marks, for its reader to say why.
FileKind KindOfFile(const std::filesystem::path& path, FileKind byName);

/// Whether a kind's entries are DEM tiles (read with GridLoad).
constexpr bool IsDemKind(FileKind kind) { return kind == FileKind::DemTile || kind == FileKind::DemArchive; }

/// The order of the names of one directory (UTF-8): byte by byte (bytes
/// unsigned) with ASCII letters upper-cased, much as NTFS lists a directory,
/// exact names breaking ties so the order is total ("A.MEM" before "a.mem"
/// before "b.mem" before "_.mem").
bool NameBefore(std::string_view a, std::string_view b);

/// Reads the head of a mesh sheet and decodes the fields the catalogue shows.
/// The file is opened through base::InputFile, so a FIFO or a device is
/// refused at once. Throws base::Error.
mesh::CatalogueFields ReadCatalogueFields(const std::filesystem::path& path, FileKind kind);

/// One entry of the catalogue.
struct CatalogueEntry {
    /// ブロック and 地域名 as CP932 bytes: a sheet's block code and region
    /// name; a tile's mesh code and "type date" (dem::CatalogueText).
    mesh::CatalogueFields Fields;
    /// Where a DEM tile is; File alone (the path itself) for a mesh sheet.
    dem::DemTilePath Tile;
    /// What the file is read as (KindOfFile): a name's kind, unless its
    /// content shows another.
    FileKind Kind = FileKind::None;
};

/// The entries of a file whose name marks kind, read as KindOfFile says: one for a mesh sheet
/// (ReadCatalogueFields), one per DEM tile of an XML file or a zip (and the
/// zips inside it), in the archive's order, read from each tile's metadata
/// alone (dem::DemArchive::List: no tuple list is read). An XML file or
/// entry that is no DEM or is broken gives no entry, and so does a zip that
/// holds no tile. A file that cannot be read at all (it cannot be opened, is
/// no regular file, is a zip that breaks, does not fit in memory) gives none
/// either, and its error goes to *unread when that is given, for the caller
/// to tell. A FIFO or a device is refused at once, for either kind.
std::vector<CatalogueEntry> ReadCatalogueEntries(const std::filesystem::path& path, FileKind kind,
                                                 std::optional<base::Error>* unread = nullptr);

}  // namespace korvale::catalog
