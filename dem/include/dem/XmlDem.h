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

#include <cstdint>
#include <filesystem>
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

/// Where a tile's bytes are: a file on disk, or an entry of a zip archive
/// that is that file, or of a zip inside it (Entries outermost first, each an
/// entry name as its archive holds it, "/" between folders).
struct DemTilePath {
    std::filesystem::path File;
    std::vector<std::string> Entries;  // empty for an XML file itself

    friend bool operator==(const DemTilePath&, const DemTilePath&) = default;
};

/// The name errors and messages use, UTF-8: the file's path, then "/" and
/// each entry ("data/FG-GML-5238-74-DEM5A.zip/FG-GML-5238-74-00-DEM5A-20161001.xml").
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
};

/// The catalogue's text for a tile: its type text and date with one blank
/// between ("5mメッシュ（標高） 2016-10-01"), the type text alone without a date.
std::string CatalogueText(const DemTileInfo& tile);

/// The largest grid read, in cells: 128 x 1024 x 1024 (a 10 m tile has
/// 843,750). A larger one is an error rather than an allocation of gigabytes.
inline constexpr std::size_t MaxDemCells = std::size_t{1} << 27;

/// One tile from the bytes of its XML file. name is what errors say (and its
/// last part after '/' or '\\' is the file name, which tells DEM5B from DEM5C
/// and gives the date). Throws base::Error: NotDem for XML that holds no
/// GSI DEM (another GSI product, any other document), Invalid for
/// anything else that cannot be read: malformed XML, an encoding other than
/// UTF-8 or Shift_JIS, an unknown srsName, type or cell class, a lattice the
/// mesh code does not give, a height that is no number, a tuple list longer
/// than the grid from its start point.
DemGrid ReadDemXml(std::string_view bytes, std::string_view name);

/// The same checks of the metadata as ReadDemXml, reading only as far as the
/// start of the tuple list; Path.File is name. Throws as ReadDemXml does.
DemTileInfo ReadDemXmlInfo(std::string_view bytes, std::string_view name);

/// One tile from the bytes of a file named as a tile (not an entry of an
/// archive): ReadDemXml, but a zip archive is refused as one (ZipNamedAsTile:
/// its entries are the tiles).
DemGrid ReadDemFile(std::string_view bytes, std::string_view name);

namespace detail {
class InnerArchives;
}

/// Every tile of a file, and what was skipped.
struct DemListing {
    std::vector<DemTileInfo> Tiles;
    /// Each XML entry that is no DEM or is broken, and each archive with no
    /// tile, in the order met.
    std::vector<base::Error> Skipped;
};

/// A file opened for its DEM tiles: one XML tile, or a zip archive whose
/// entries are tiles (names ending ".xml", any case) and further zip archives
/// (".zip"); other entries are passed over. Whether the file is a zip is told
/// by its first bytes, not its name.
///
/// No call changes the file or writes anything to disk. Entries are inflated
/// into memory, a zip inside a zip as a whole, once per object and kept while
/// it lives. List and Read may run on several threads at once: each call opens
/// the file and its archive afresh.
class DemArchive {
public:
    explicit DemArchive(std::filesystem::path file);
    ~DemArchive();
    DemArchive(const DemArchive&) = delete;
    DemArchive& operator=(const DemArchive&) = delete;

    const std::filesystem::path& File() const noexcept { return m_file; }

    /// Every DEM tile in the file, from the metadata before each tuple list:
    /// only the first few kilobytes of each XML entry are inflated, so a zip
    /// of 100 tiles lists in about 15 ms here. Throws base::Error (Invalid)
    /// only when the file itself cannot be read or is a broken zip.
    DemListing List() const;

    /// One tile of this file, as List gave its path (path.File is not
    /// consulted). Throws base::Error as ReadDemXml does, and Invalid when the
    /// entry is not there or cannot be inflated.
    DemGrid Read(const DemTilePath& path) const;

private:
    friend class DemTileReader;
    std::filesystem::path m_file;
    std::unique_ptr<detail::InnerArchives> m_inner;  // the inflated zips inside the file
};

/// Tiles of one archive read one after another on one thread, through each
/// zip opened once: opening a zip converts the date of every entry with the C
/// library's mktime, which holds a process-wide lock, so threads that open
/// the same archive for every tile mostly wait on each other. Not for use on
/// two threads at once; one per thread, each over the same DemArchive, is.
class DemTileReader {
public:
    explicit DemTileReader(const DemArchive& archive);
    ~DemTileReader();
    DemTileReader(const DemTileReader&) = delete;
    DemTileReader& operator=(const DemTileReader&) = delete;

    const DemArchive& Archive() const noexcept { return m_archive; }
    /// The same as Archive().Read(path), with the same errors.
    DemGrid Read(const DemTilePath& path);

private:
    struct OpenZips;
    const DemArchive& m_archive;
    std::unique_ptr<OpenZips> m_open;
};

/// DemArchive(file).List().
DemListing ListDemTiles(const std::filesystem::path& file);

/// DemArchive(path.File).Read(path).
DemGrid ReadDemTile(const DemTilePath& path);

}  // namespace korvale::dem
