// GSI's XML DEMs (基盤地図情報 数値標高モデル): one tile's XML read into a
// DemGrid, and the tiles of a file or a zip archive (zips inside zips too)
// listed from their metadata alone, all read without unpacking to disk.
//
// The metadata is parsed with expat, namespaces resolved; the tuple list, which
// is nearly all of a file, is scanned by hand. The lattice of a 5 m or 10 m
// tile is its mesh code's (the envelope's nine decimals are only checked
// against it); a 1 m tile's is its envelope's, snapped to whole ticks. Cells
// are areas with the value at the center, cell size = extent / count. Cells
// before the start point and after a short list are NoData with class None.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "dem/DemGrid.h"
#include "dem/Products.h"

namespace korvale::dem {

/// What an error of the reader says of a file, or an entry of an archive,
/// that was not read as a DEM tile. The reader's errors are base::Error about
/// the name DisplayName gives (what() is "NAME: reason").
enum class DemErrorKind : std::uint8_t {
    NotDem,   // readable, but no GSI DEM: another product, an archive without DEM tiles
    Invalid,  // unreadable, or a DEM (or archive) that breaks the format
};

/// NotDem for an error whose message is NotDemTile, Invalid for any other.
DemErrorKind KindOf(const base::Error& error) noexcept;

/// Where an entry of a tile's path lies in its archive, as the listing found
/// it: the entry's index in the archive's central directory (from 0), and,
/// when other entries of that archive have its name too, which of them it is
/// (1 the first, 2 the next, ...; 0 when the name is its own).
struct DemEntryPlace {
    std::uint64_t Index = 0;
    std::uint32_t Repeat = 0;

    friend bool operator==(const DemEntryPlace&, const DemEntryPlace&) = default;
};

/// Where a tile's bytes are: a file on disk, or an entry of a zip archive
/// that is that file, or of a zip inside it (Entries outermost first, each an
/// entry name as its archive holds it, "/" between folders).
struct DemTilePath {
    std::filesystem::path File;
    std::vector<std::string> Entries;  // empty for an XML file itself
    /// One for each of Entries, as the listing found them; empty for a path
    /// made from names alone, whose entries are found by name (the first of a
    /// name). An entry is read by its index while its archive holds that name
    /// there, else by its name.
    std::vector<DemEntryPlace> Places = {};

    friend bool operator==(const DemTilePath&, const DemTilePath&) = default;
};

/// The name errors and messages use, UTF-8: the file's path, then "/" and
/// each entry ("data/FG-GML-5238-74-DEM5A.zip/FG-GML-5238-74-00-DEM5A-20161001.xml"),
/// an entry whose name its archive holds more than once with "#" and which
/// of them it is ("tiles.zip/FG-GML-5238-74-00-DEM5A-20161001.xml#2").
std::string DisplayName(const DemTilePath& path);

/// What a tile is, from the metadata before its tuple list.
struct DemTileInfo {
    DemTilePath Path;
    DemProduct Product = DemProduct::Dem5A;
    DemDatum Datum = DemDatum::Jgd2011;
    std::string Code;      // <mesh>, "52387400"
    std::string Date;      // "yyyy-mm-dd" from the file name (or <devDate>), empty when neither has one
    std::string TypeText;  // <type> as UTF-8, "5mメッシュ（標高）"
    int Columns = 0;
    int Rows = 0;
    /// The tile's lattice, as its grid will have it (DemGrid::Geo, Ticks).
    GeoTransform Geo;
    LatticeTicks Ticks;
    /// The tile's bytes: an entry's declared inflated size (which it cannot
    /// inflate past), a file's size when it was listed; 0 when not known.
    std::uint64_t Bytes = 0;
};

/// The catalogue's text for a tile: its type text and date with one blank
/// between ("5mメッシュ（標高） 2016-10-01"), the type text alone without a date.
std::string CatalogueText(const DemTileInfo& tile);

/// The largest grid read, in cells: 128 x 1024 x 1024 (a 10 m tile has
/// 843,750). A larger one is an error rather than an allocation of gigabytes.
inline constexpr std::size_t MaxDemCells = std::size_t{1} << 27;

/// A grid of up to this many cells (five 10 m or 1 m tiles) is read
/// whatever its tuple list holds. A larger one is read only when its list
/// fills at least 1 / SparseGridShare of it, and is not even allocated when
/// the tile's bytes are too few for that (MinTupleBytes a tuple); otherwise
/// it is refused, naming both counts. Real tiles that start late and end
/// early are all far smaller (a 10 m tile starting at 743 639, a 5 m tile of
/// one tuple), so a few bytes declaring a huge grid cost nothing.
inline constexpr std::size_t PresizedGridCells = std::size_t{1} << 22;
inline constexpr std::size_t SparseGridShare = 8;

/// The reader's bounds on what it holds whatever a file says: the bytes are
/// read through one buffer of XmlPieceBytes; the tuple list must start
/// within the first XmlHeadLimit bytes and the document end within
/// XmlTailLimit bytes after it (GSI's metadata is about 2.5 KB on either
/// side), which bounds what expat holds.
inline constexpr std::size_t XmlPieceBytes = std::size_t{1} << 20;
inline constexpr std::uint64_t XmlHeadLimit = std::uint64_t{1} << 20;
inline constexpr std::uint64_t XmlTailLimit = std::uint64_t{1} << 20;

/// What a read holds besides the grid, at most: the piece buffer, both
/// parsers' buffers (each at most the head and a piece), an archive entry's
/// inflater and its input.
inline constexpr std::uint64_t ReaderFixedBytes = std::uint64_t{8} << 20;

/// The fewest bytes a tuple takes: a Shift_JIS class of three characters,
/// the comma, a digit, a blank.
inline constexpr std::uint64_t MinTupleBytes = 8;

/// The most memory a read of the tile takes, in bytes, from its metadata
/// alone, bounded by construction: its grid (5 bytes a cell, allocated once
/// at its final size; none when tile.Bytes cannot list enough of a grid over
/// PresizedGridCells for it to be read) and ReaderFixedBytes. A 10 m tile
/// needs about 12 MB, a 2 KB file declaring 16199 x 7999 cells its fixed
/// buffers alone. Whatever a file holds, a read takes no more.
std::uint64_t ReadMemoryBound(const DemTileInfo& tile);

/// Throws base::Error (BadDemTile, XmlGridBeyondBytes) naming the tile when
/// its grid is over PresizedGridCells and `bytes` are too few to list
/// 1 / SparseGridShare of it.
void CheckGridFitsBytes(const DemTileInfo& tile, std::uint64_t bytes, std::string_view name);

/// Where a tile's bytes come from, piece by piece: up to size bytes into
/// buffer, how many, 0 only at the end. It throws base::Error when the bytes
/// cannot be had.
using DemByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

/// One tile from its XML's bytes, taken piece by piece (the metadata through
/// expat, the tuple list scanned piece by piece, a tuple across two pieces
/// as well). name is what errors say (and its last part after '/' or '\\' is
/// the file name, which tells DEM5B from DEM5C and gives the date). Throws
/// base::Error: NotDem for XML that holds no GSI DEM (another GSI product,
/// any other document), Invalid for anything else that cannot be read:
/// malformed XML, an encoding other than UTF-8 or Shift_JIS (UTF-16 and the
/// others told by their bytes named), an unknown srsName, type or cell
/// class, a lattice the mesh code does not give, a height that is no number,
/// a tuple list longer than the grid from its start point, a second tuple
/// list, a grid much larger than its list (PresizedGridCells), a head or
/// tail beyond its limit. size: how many bytes the source holds (a file's
/// size, an entry's declared one), which decides whether a large grid can be
/// listed (CheckGridFitsBytes); the grid and one buffer are all it holds.
DemGrid ReadDemXmlFrom(const DemByteSource& source, std::uint64_t size, std::string_view name);

/// ReadDemXmlFrom over the bytes in memory.
DemGrid ReadDemXml(std::string_view bytes, std::string_view name);

/// The same checks of the metadata as ReadDemXml, reading only as far as the
/// start of the tuple list; Path.File is name, Bytes the size of bytes.
/// Throws as ReadDemXml does.
DemTileInfo ReadDemXmlInfo(std::string_view bytes, std::string_view name);

namespace detail {
class ArchiveLevels;
}

/// Every tile of a file, and what was skipped.
struct DemListing {
    std::vector<DemTileInfo> Tiles;
    /// Each XML entry that is no DEM or is broken, and each archive with no
    /// tile, in the order met.
    std::vector<base::Error> Skipped;
};

/// What an archive may inflate in all, the zips inside it and their entries
/// included, counted by what their directories declare (which no entry may
/// inflate past): ArchiveInflateFloor, or ArchiveInflateRatio times the
/// file's size when that is more. One beyond it is refused whole, naming the
/// file, before it is inflated. Real archives declare less than ten times
/// their size; a zip bomb, nested or not, declares a thousand times and more.
inline constexpr std::uint64_t ArchiveInflateFloor = std::uint64_t{1} << 30;
inline constexpr std::uint64_t ArchiveInflateRatio = 64;

/// The most an XML entry of an archive may declare: 4 GiB, above the largest
/// grid's tuple list.
inline constexpr std::uint64_t MaxTileEntryBytes = std::uint64_t{1} << 32;

/// A file opened for its DEM tiles: one XML tile, or a zip archive whose
/// entries are tiles (names ending ".xml", any case) and further zip archives
/// (".zip"); other entries are passed over. Whether the file is a zip is told
/// by its first bytes, not its name.
///
/// No call changes the file or writes anything beside it. An entry is read as
/// a stream, never whole: an XML entry piece by piece into the reader, a zip
/// inside a zip inflated into an unnamed temporary file, which the readers of
/// one DemArchive share while any of them reads from it and which goes with
/// the last of them. Every entry's size and CRC are checked as it ends. List
/// and Read may run on several threads at once; nothing takes a lock per
/// entry.
class DemArchive {
public:
    explicit DemArchive(std::filesystem::path file);
    ~DemArchive();
    DemArchive(const DemArchive&) = delete;
    DemArchive& operator=(const DemArchive&) = delete;

    const std::filesystem::path& File() const noexcept { return m_file; }

    /// Every DEM tile in the file, from the metadata before each tuple list:
    /// only the first few kilobytes of each XML entry are inflated, so a zip
    /// of 100 tiles lists in a few milliseconds. Throws base::Error (Invalid)
    /// only when the file itself cannot be read, is a broken zip, or would
    /// inflate beyond what an archive may (ArchiveInflateFloor).
    DemListing List() const;

    /// One tile of this file, as List gave its path (path.File is not
    /// consulted). Throws base::Error as ReadDemXml does, and Invalid when the
    /// entry is not there, cannot be inflated or fails its size or CRC check
    /// (which is what a damaged entry is told as, whatever its bytes broke
    /// besides); ReadStopped when *stopRequest (which may be null) became true.
    DemGrid Read(const DemTilePath& path, const std::atomic<bool>* stopRequest = nullptr) const;

private:
    friend class DemTileReader;
    std::filesystem::path m_file;
    std::unique_ptr<detail::ArchiveLevels> m_levels;  // the zips open for reading, shared by the readers
};

/// One thread's reader of the tiles of one archive, one after another: the
/// archive is opened once (its central directory parsed once) and each zip
/// inside it inflated once for all the readers of the DemArchive, and kept
/// while this reader lives. Not for use on two threads at once; one per
/// thread, each over the same DemArchive, is.
class DemTileReader {
public:
    explicit DemTileReader(const DemArchive& archive);
    ~DemTileReader();
    DemTileReader(const DemTileReader&) = delete;
    DemTileReader& operator=(const DemTileReader&) = delete;

    const DemArchive& Archive() const noexcept { return m_archive; }
    /// The same as Archive().Read(path), with the same errors.
    DemGrid Read(const DemTilePath& path, const std::atomic<bool>* stopRequest = nullptr);

private:
    struct OpenZips;
    const DemArchive& m_archive;
    std::unique_ptr<OpenZips> m_open;
};

/// DemArchive(file).List().
DemListing ListDemTiles(const std::filesystem::path& file);

/// DemArchive(path.File).Read(path, stopRequest): a file named as a tile that
/// is a zip archive is refused as one (ZipNamedAsTile: its entries are the
/// tiles).
DemGrid ReadDemTile(const DemTilePath& path, const std::atomic<bool>* stopRequest = nullptr);

}  // namespace korvale::dem
