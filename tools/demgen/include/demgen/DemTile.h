// Synthetic GSI XML DEM tiles for demgen, the samples, the tests and the
// benchmarks: a tile's XML as GSI writes it (either layout, UTF-8 or
// Shift_JIS, CR LF or LF), its file name, and zip archives packed as GSI packs
// them. Heights come from memgen's seeded landscape, so tiles of one seed fit
// together and the same options give the same bytes everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dem/DemGrid.h"

namespace korvale::demgen {

/// The older layout (no BOM, one blank before each attribute) or the newer
/// one (UTF-8's BOM, two blanks before some attributes). GSI's newer files
/// are UTF-8; Shift_JIS has no BOM, so a Shift_JIS tile of the newer layout
/// is refused (TileXml).
enum class Layout : std::uint8_t { Classic, Bom };

/// Which class texts the cells carry.
enum class ClassScheme : std::uint8_t {
    Ground,  // 地表面 on land, 海水面 at sea, 内水面 in lakes (both -9999.)
    Mixed,   // as GSI's 5B/5C: 地表面, その他 and 表層面 on land, 海水面 or データなし at sea,
             // 内水面 or データ無し in lakes
    Bottom,  // 地表面 on land, 海水底面 and 内水底面 with negative heights under sea and lakes
    Other,   // as some old 10 m files: その他 everywhere, real heights on land
};

struct TileOptions {
    dem::DemProduct Product = dem::DemProduct::Dem5A;
    /// 8 digits for 5 m and 1 m tiles (third-level mesh), 6 for 10 m tiles.
    std::string Code;
    std::string Date = "20161001";  // yyyymmdd
    std::string SrsName = "fguuid:jgd2011.bl";
    Layout FileLayout = Layout::Classic;
    bool ShiftJis = false;
    bool CrLf = true;
    ClassScheme Classes = ClassScheme::Ground;
    std::uint64_t Seed = 1;
    std::int64_t SeaPartsPerMillion = 100000;
    /// The first cell listed (column, row); by default the first cell with a
    /// height, as GSI leaves out the cells before it.
    std::optional<std::pair<int, int>> Start;
    /// How many tuples are listed from the start; by default up to the last
    /// cell with a height, as GSI ends its lists early.
    std::optional<std::int64_t> Tuples;
    /// Heights given instead of the landscape (for tests that need to know
    /// every cell): centimetres of the cell at column and row from the
    /// north-west, 地表面; nothing for the sea's surface (海水面, -9999.).
    std::function<std::optional<std::int64_t>(int column, int row)> Centimetres;
};

/// The grid of a product: columns, rows and the mesh level of its code (5 m:
/// 225 x 150 on a third-level mesh; 10 m: 1125 x 750 on a second-level mesh;
/// 1 m, whose lattice is not published: 1125 x 750 on a third-level mesh).
struct ProductGrid {
    int Columns, Rows, Level;
};
ProductGrid GridOfProduct(dem::DemProduct product);

/// Parses "DEM5A" ... "DEM1A" (any case).
std::optional<dem::DemProduct> ProductOfName(std::string_view name);

/// True when the code is a mesh code of the level the product's tiles have.
bool IsTileCode(dem::DemProduct product, std::string_view code);

/// GSI's file name of a tile: FG-GML-pppp-qq-rr-DEM5A-yyyymmdd.xml (third-level
/// codes) or FG-GML-pppp-qq-DEM10B-yyyymmdd.xml (second-level).
std::string TileFileName(const TileOptions& options);

/// GSI's name of the zip of one mesh's tiles: FG-GML-pppp-qq-DEM5B.zip for a
/// second-level code, FG-GML-pppp-DEM10B.zip for a first-level one.
std::string ArchiveFileName(dem::DemProduct product, std::string_view code);

/// A tile's XML. TileOptions::Code must be a tile code of the product.
/// Throws std::invalid_argument for Shift_JIS in the Bom layout.
std::string TileXml(const TileOptions& options);

/// The same, or nothing when no cell of the tile has a height (GSI serves no
/// such tile).
std::optional<std::string> TileXmlWithHeights(const TileOptions& options);

/// The codes of the tiles inside a mesh one level up (100 third-level codes in
/// a second-level mesh, 64 second-level ones in a first-level mesh), south-west
/// first, row by row.
std::vector<std::string> TileCodesIn(dem::DemProduct product, std::string_view code);

/// A zip archive's entries: name and bytes, deflated in this order at the root.
struct ZipEntry {
    std::string Name;
    std::string Bytes;
};

/// Writes the archive, replacing the file. Every entry is dated `date`
/// (yyyymmdd, 00:00), so the same entries give the same bytes. Throws
/// std::runtime_error naming the file when it cannot be written.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string_view date);

}  // namespace korvale::demgen
