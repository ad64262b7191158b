/*
 * Makes XML DEM tiles in GSI's layout from an invented landscape, together with their names, their
 * mesh codes and zip archives to hold them. A tile's options give its grid and its mesh area;
 * CellsOf fills one cell per grid position, from the north-west corner on, and XmlOfCells writes
 * the cells as tuples between two filled templates. Without a height callback, seed, position and
 * options decide the content, so equal options give equal text. The landscape last used is kept
 * per thread, because building one is slow.
 */
#include "demgen/DemTile.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <zip.h>

#include "base/Ascii.h"
#include "base/Cp932.h"
#include "dem/MeshCode.h"
#include "dem/XmlDem.h"
#include "memgen/Sheet.h"

namespace korvale::demgen {
namespace {

using dem::DemProduct;

constexpr std::int64_t Micro = 1000000;                        // micro-arc-seconds per arc-second
constexpr std::int64_t MicroPerTick = Micro / dem::TicksPerArcSecond;  // a tick is 1/36000"
constexpr std::int64_t PatchSize = 2 * Micro;                   // patches of one class, 2" across
// The landscape's mark for sea, not a height. CellAt computes a ground value from it as well, but
// returns none for a sea cell.
constexpr std::int32_t NoHeight = memgen::Terrain::SeaHeight;
// The other spelling of データなし some files use.
constexpr std::string_view NoValueInKanji = "データ無し";

constexpr std::array<DemProduct, 6> Products{DemProduct::Dem5A,  DemProduct::Dem5B,  DemProduct::Dem5C,
                                             DemProduct::Dem10A, DemProduct::Dem10B, DemProduct::Dem1A};

// A well-mixed 64-bit value of three integers (a multiply-xorshift chain), for
// the patches of classes and the centimetres below memgen's tenths.
std::uint64_t Scramble(std::uint64_t seed, std::int64_t a, std::int64_t b)
{
    // The two integers are mixed in one after the other, so swapping them gives another value. The
    // arithmetic is unsigned and wraps by definition, and negative coordinates convert to unsigned
    // in a defined way, so the results repeat on every platform.
    std::uint64_t h = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    for (const std::uint64_t v : {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)}) {
        h ^= v + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
        h *= 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
    }
    return h ^ (h >> 32);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // Division in C++ cuts towards zero, which would make the patches around zero twice as wide.
    // For -3 and 2 the quotient is -1 with a remainder, and the signs differ, so the result is -2;
    // -4 and 2 leave no remainder and stay at -2. b must not be 0.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// "35.258333333": degrees to nine decimals, rounded half up, trailing zeros
// left out (one decimal kept), as GSI's envelopes read.
std::string NineDecimals(std::int64_t ticks)
{
    // Adding 1296, half of the divisor, rounds half up for values from 0 on. 4,569,480,000 ticks
    // give 35,258,333,333, which reads 35.258333333.
    const std::int64_t nano = (ticks * 20000 + 1296) / 2592;  // ticks * 1e9 / 129,600,000, rounded
    std::string decimals = std::to_string(nano % 1000000000);
    // Puts back the leading zeros that to_string drops: 83333333 has eight digits and becomes
    // 083333333, without which 35.083333333 would read 35.83333333.
    decimals.insert(0, 9 - decimals.size(), '0');
    while (decimals.size() > 1 && decimals.back() == '0') decimals.pop_back();
    return std::to_string(nano / 1000000000) + "." + decimals;
}

// Centimetres as metres with two decimals ("145.37", "-3.05").
std::string Metres(std::int64_t cm)
{
    // The sign is taken off first, because -5 / 100 is 0 and would lose it. -5 becomes "-0.05" and
    // -305 becomes "-3.05".
    const std::int64_t magnitude = cm < 0 ? -cm : cm;
    std::string s = std::to_string(magnitude / 100) + "." + std::to_string(magnitude % 100 / 10) +
                    std::to_string(magnitude % 10);
    return cm < 0 ? "-" + s : s;
}

struct Cell {
    // A view, not a copy: the text behind it has to outlive the cells.
    std::string_view Class;
    std::optional<std::int64_t> Centimetres;  // nothing: -9999.
};

// What one cell holds: memgen's landscape in tenths, centimetres from the
// position, and a class by the scheme and the 2" patch the cell lies in.
Cell CellAt(const memgen::Terrain& terrain, const TileOptions& o, std::int64_t lat, std::int64_t lon)
{
    using dem::CellClass;
    const auto text = [](CellClass c) { return dem::CellClassText(c); };
    const std::int32_t tenths = terrain.HeightAt(lat, lon);
    const std::uint64_t patch = Scramble(o.Seed, FloorDiv(lat, PatchSize), FloorDiv(lon, PatchSize)) % 1000;
    // A digit from 0 to 9 for this one cell, whereas patch is shared by all cells of a patch. The
    // changed seed keeps the two from following the same sequence.
    const std::int64_t fine = static_cast<std::int64_t>(Scramble(o.Seed ^ 0x5EED, lat, lon) % 10);
    const bool sea = tenths == NoHeight;
    // Of the 1000 patch values the 28 multiples of 37 (0, 37, ... 999) make a lake, and only where
    // the ground lies below 300 m.
    const bool lake = !sea && patch % 37 == 0 && tenths < 3000;
    // Runs from -50 to -6013 cm. Patch 74 with fine 3 gives 50 + 14 * 100 + 21 = 1471, so -14.71
    // m.
    const std::int64_t depth = -(50 + static_cast<std::int64_t>(patch % 60) * 100 + fine * 7);
    // 1453 tenths with fine 7 become 14537 cm, written 145.37.
    const std::int64_t ground = std::int64_t{tenths} * 10 + fine;
    // A case that breaks leaves the cell to the return at the end, as ground with its height. Sea
    // and lakes are dealt with before that in each scheme.
    switch (o.Classes) {
    case ClassScheme::Ground:
        if (sea) return {text(CellClass::Sea), std::nullopt};
        if (lake) return {text(CellClass::InlandWater), std::nullopt};
        break;
    case ClassScheme::Mixed:
        if (sea) return {text(patch % 2 ? CellClass::NoValue : CellClass::Sea), std::nullopt};
        if (lake) return {patch % 2 ? NoValueInKanji : text(CellClass::InlandWater), std::nullopt};
        // Patch values with remainder 1 or 2 by 5 take these two classes; remainders 0, 3 and 4
        // stay ground.
        if (patch % 5 == 1) return {text(CellClass::Other), ground};
        if (patch % 5 == 2) return {text(CellClass::Surface), ground};
        break;
    case ClassScheme::Bottom:
        // Water has a height in this scheme, so none of its cells is without one.
        if (sea) return {text(CellClass::SeaBottom), depth};
        if (lake) return {text(CellClass::InlandWaterBottom), depth};
        break;
    case ClassScheme::Other:
        return {text(CellClass::Other), sea || lake ? std::nullopt : std::optional<std::int64_t>(ground)};
    }
    return {text(CellClass::Ground), ground};
}

struct TileGrid {
    ProductGrid Grid;
    dem::MeshArea Area;
    std::int64_t StepLat, StepLon;  // micro-arc-seconds
};

TileGrid GridOfTile(const TileOptions& o)
{
    // The optional is dereferenced unchecked, so the code has to be one that AreaOfMeshCode knows;
    // IsTileCode is the test for that.
    TileGrid t{GridOfProduct(o.Product), *dem::AreaOfMeshCode(o.Code), 0, 0};
    t.StepLat = t.Area.Height * MicroPerTick / t.Grid.Rows;
    t.StepLon = t.Area.Width * MicroPerTick / t.Grid.Columns;
    return t;
}

// The landscape of a seed: sampling its sea level takes a while, and a zip's
// tiles share one.
const memgen::Terrain& TerrainOf(std::uint64_t seed, std::int64_t seaPartsPerMillion)
{
    // Each thread holds one landscape, the last it asked for, so no lock is needed. The returned
    // reference is good until the same thread asks for another seed or sea share.
    thread_local std::optional<std::pair<std::uint64_t, std::int64_t>> key;
    thread_local std::optional<memgen::Terrain> terrain;
    if (!key || *key != std::make_pair(seed, seaPartsPerMillion)) {
        terrain.emplace(seed, seaPartsPerMillion);
        key = std::make_pair(seed, seaPartsPerMillion);
    }
    return *terrain;
}

// Every cell, row 0 the northernmost, as the tuple list orders them.
std::vector<Cell> CellsOf(const TileOptions& o)
{
    const TileGrid t = GridOfTile(o);
    const memgen::Terrain& terrain = TerrainOf(o.Seed, o.SeaPartsPerMillion);
    const std::int64_t north = (t.Area.South + t.Area.Height) * MicroPerTick;
    const std::int64_t west = t.Area.West * MicroPerTick;
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(t.Grid.Columns) * static_cast<std::size_t>(t.Grid.Rows));
    for (int r = 0; r < t.Grid.Rows; ++r) {
        const std::int64_t lat = north - r * t.StepLat - t.StepLat / 2;
        for (int c = 0; c < t.Grid.Columns; ++c) {
            // A caller's own heights replace the landscape and the class scheme: a value makes a
            // ground cell, none a sea cell. The callback takes the column first, then the row.
            if (o.Centimetres) {
                const std::optional<std::int64_t> cm = o.Centimetres(c, r);
                cells.push_back({dem::CellClassText(cm ? dem::CellClass::Ground : dem::CellClass::Sea), cm});
                continue;
            }
            cells.push_back(CellAt(terrain, o, lat, west + c * t.StepLon + t.StepLon / 2));
        }
    }
    return cells;
}

std::string DashedDate(std::string_view yyyymmdd)
{
    return std::string(yyyymmdd.substr(0, 4)) + "-" + std::string(yyyymmdd.substr(4, 2)) + "-" +
           std::string(yyyymmdd.substr(6, 2));
}

// "5238-74-00" or "5238-74" of a tile code, as file names split it.
std::string SplitCode(std::string_view code)
{
    std::string s(code.substr(0, 4));
    for (std::size_t i = 4; i < code.size(); i += 2) {
        s.push_back('-');
        s.append(code.substr(i, 2));
    }
    return s;
}

// A tile's text before and after its tuples, GSI's layout with "\n" for the
// line ends and @NAME@ for what a tile fills in.
constexpr std::string_view HeadTemplate = R"(<?xml version="1.0" encoding="@ENCODING@"?>
<Dataset xsi:schemaLocation="http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema FGD_GMLSchema.xsd" 
	xmlns:gml="http://www.opengis.net/gml/3.2" 
	xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" 
	xmlns:xlink="http://www.w3.org/1999/xlink" 
	xmlns="http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema" 
	gml:id="Dataset1">
	<gml:description>基盤地図情報メタデータ ID=fmdid:15-3101</gml:description>
	<gml:name>基盤地図情報ダウンロードデータ（GML版）</gml:name>
	<DEM@GAP@gml:id="DEM001">
		<fid>fgoid:10-00100-15-60101-@CODE@</fid>
		<lfSpanFr gml:id="DEM001-1">
			<gml:timePosition>@DATE@</gml:timePosition>
		</lfSpanFr>
		<devDate gml:id="DEM001-2">
			<gml:timePosition>@DATE@</gml:timePosition>
		</devDate>
		<orgGILvl>0</orgGILvl>
		<orgMDId>H21C0333</orgMDId>
		<type>@TYPE@</type>
		<mesh>@CODE@</mesh>
		<coverage gml:id="DEM001-3">
			<gml:boundedBy>
				<gml:Envelope@GAP@srsName="@SRS@">
					<gml:lowerCorner>@LOWER@</gml:lowerCorner>
					<gml:upperCorner>@UPPER@</gml:upperCorner>
				</gml:Envelope>
			</gml:boundedBy>
			<gml:gridDomain>
				<gml:Grid@GAP@dimension="2" gml:id="DEM001-4">
					<gml:limits>
						<gml:GridEnvelope>
							<gml:low>0 0</gml:low>
							<gml:high>@HIGH@</gml:high>
						</gml:GridEnvelope>
					</gml:limits>
					<gml:axisLabels>x y</gml:axisLabels>
				</gml:Grid>
			</gml:gridDomain>
			<gml:rangeSet>
				<gml:DataBlock>
					<gml:rangeParameters>
						<gml:QuantityList@GAP@uom="DEM構成点"></gml:QuantityList>
					</gml:rangeParameters>
<gml:tupleList>
)";
// Begins directly with the closing tag, as each tuple before it has already ended its own line.
constexpr std::string_view TailTemplate = R"(</gml:tupleList>
				</gml:DataBlock>
			</gml:rangeSet>
			<gml:coverageFunction>
				<gml:GridFunction>
					<gml:sequenceRule@GAP@order="+x-y">Linear</gml:sequenceRule>
					<gml:startPoint>@START@</gml:startPoint>
				</gml:GridFunction>
			</gml:coverageFunction>
		</coverage>
	</DEM>
</Dataset>
)";

// The template with each @NAME@ replaced and each "\n" made the tile's line end.
std::string Filled(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& fields,
                   std::string_view eol)
{
    std::string out;
    while (!text.empty()) {
        // Copies plain text up to the next mark in one go. Inserted values are not scanned again,
        // so an @ inside one stays as it is.
        const std::size_t at = text.find_first_of("@\n");
        out.append(text.substr(0, at));
        if (at == std::string_view::npos) break;
        if (text[at] == '\n') {
            out.append(eol);
            text.remove_prefix(at + 1);
            continue;
        }
        // Each @ in a template opens a name that a second @ must close, and each name needs an
        // entry in fields, since the result of the search is used unchecked.
        const std::size_t close = text.find('@', at + 1);
        const std::string_view key = text.substr(at + 1, close - at - 1);
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
        out.append(field->second);
        text.remove_prefix(close + 1);
    }
    return out;
}

// The tile's XML from its cells.
std::string XmlOfCells(const TileOptions& o, const std::vector<Cell>& cells)
{
    const TileGrid t = GridOfTile(o);
    const std::int64_t total = static_cast<std::int64_t>(cells.size());

    // GSI lists from the first cell with a height to the last one.
    std::int64_t first = 0;
    while (first < total && !cells[static_cast<std::size_t>(first)].Centimetres) ++first;
    std::int64_t last = total;
    while (last > first && !cells[static_cast<std::size_t>(last - 1)].Centimetres) --last;
    // A tile without any height lists no tuples and starts at "0 0".
    if (first == total) first = last = 0;
    // A given start is column and row: (3, 2) in a grid of 225 columns is cell 2 * 225 + 3 = 453,
    // which START below turns back into "3 2".
    if (o.Start) first = std::int64_t{o.Start->second} * t.Grid.Columns + o.Start->first;
    std::int64_t count = o.Tuples ? *o.Tuples : std::max<std::int64_t>(last - first, 0);
    // Keeps a requested count within the cells left after first. The start has to lie inside the
    // grid, because clamp needs an upper bound that is not below 0.
    count = std::clamp<std::int64_t>(count, 0, total - first);

    const bool bom = o.FileLayout == Layout::Bom;
    if (bom && o.ShiftJis) throw std::invalid_argument("Shift_JIS has no byte order mark");
    const std::string eol = o.CrLf ? "\r\n" : "\n";
    // Corners are written latitude first. HIGH is the last index and not the size, so 225 columns
    // by 150 rows give "224 149".
    const std::vector<std::pair<std::string_view, std::string>> fields = {
        {"ENCODING", o.ShiftJis ? "Shift_JIS" : "UTF-8"},
        {"GAP", bom ? "  " : " "},
        {"CODE", o.Code},
        {"DATE", DashedDate(o.Date)},
        {"TYPE", std::string(dem::TypeTextOf(o.Product))},
        {"SRS", o.SrsName},
        {"LOWER", NineDecimals(t.Area.South) + " " + NineDecimals(t.Area.West)},
        {"UPPER", NineDecimals(t.Area.South + t.Area.Height) + " " + NineDecimals(t.Area.West + t.Area.Width)},
        {"HIGH", std::to_string(t.Grid.Columns - 1) + " " + std::to_string(t.Grid.Rows - 1)},
        {"START", std::to_string(first % t.Grid.Columns) + " " + std::to_string(first / t.Grid.Columns)},
    };
    std::string x = bom ? "\xEF\xBB\xBF" : "";
    x.reserve(static_cast<std::size_t>(count) * 20 + 4096);
    x += Filled(HeadTemplate, fields, eol);
    for (std::int64_t i = first; i < first + count; ++i) {
        const Cell& c = cells[static_cast<std::size_t>(i)];
        x += c.Class;
        x += ',';
        x += c.Centimetres ? Metres(*c.Centimetres) : "-9999.";
        x += eol;
    }
    x += Filled(TailTemplate, fields, eol);
    // The text is built in UTF-8 throughout and converted once at the end, so that its bytes agree
    // with the encoding named in the first line.
    return o.ShiftJis ? base::Utf8ToCp932(x) : x;
}

}  // namespace

ProductGrid GridOfProduct(DemProduct product)
{
    switch (product) {
    case DemProduct::Dem5A:
    case DemProduct::Dem5B:
    case DemProduct::Dem5C: return {225, 150, 3};
    case DemProduct::Dem10A:
    case DemProduct::Dem10B: return {1125, 750, 2};
    case DemProduct::Dem1A: return {1125, 750, 3};
    // Listed without a default, so that compilers can warn about a product added later. It leaves
    // the switch and reaches the throw, like a value outside the enumeration.
    case DemProduct::Mem50: break;
    }
    throw std::invalid_argument("no XML DEM product");
}

std::optional<DemProduct> ProductOfName(std::string_view name)
{
    for (const DemProduct p : Products) {
        const std::string_view product = dem::ProductName(p);
        if (base::EqualIgnoringAsciiCase(name, product)) return p;
    }
    return std::nullopt;
}

bool IsTileCode(DemProduct product, std::string_view code)
{
    const auto area = dem::AreaOfMeshCode(code);
    // The level decides, not just a readable code: a four-digit code has an area but is not a tile
    // of any product here.
    return area && area->Level == GridOfProduct(product).Level;
}

std::string TileFileName(const TileOptions& o)
{
    return "FG-GML-" + SplitCode(o.Code) + "-" + std::string(dem::ProductName(o.Product)) + "-" + o.Date + ".xml";
}

std::string ArchiveFileName(DemProduct product, std::string_view code)
{
    return "FG-GML-" + SplitCode(code) + "-" + std::string(dem::ProductName(product)) + ".zip";
}

std::vector<std::string> TileCodesIn(DemProduct product, std::string_view code)
{
    // The code is that of the mesh one level up. "523874" gives 100 codes for a level 3 product,
    // 52387400 to 52387499; "5238" gives 64 for a level 2 product, 523800 to 523877.
    const int per = GridOfProduct(product).Level == 3 ? 10 : 8;
    std::vector<std::string> codes;
    for (int y = 0; y < per; ++y)
        for (int x = 0; x < per; ++x) codes.push_back(std::string(code) + std::to_string(y) + std::to_string(x));
    return codes;
}

std::string TileXml(const TileOptions& options)
{
    return XmlOfCells(options, CellsOf(options));
}

std::optional<std::string> TileXmlWithHeights(const TileOptions& options)
{
    // The cells are made once and used both for the check and for the text, so the landscape is
    // not sampled twice.
    const std::vector<Cell> cells = CellsOf(options);
    if (std::none_of(cells.begin(), cells.end(), [](const Cell& c) { return c.Centimetres.has_value(); }))
        return std::nullopt;
    return XmlOfCells(options, cells);
}

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string_view date)
{
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    auto fail = [&](const std::string& what) { throw std::runtime_error(path + ": " + what); };
    if (zip == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail("cannot be created: " + message);
    }
    const int year = std::stoi(std::string(date.substr(0, 4)));
    const int month = std::stoi(std::string(date.substr(4, 2)));
    const int day = std::stoi(std::string(date.substr(6, 2)));
    // The DOS layout: years since 1980 from bit 9, the month from bit 5, the day below. Year 2000,
    // month 3, day 5 give 10240 + 96 + 5 = 10341. Years before 1980 do not fit.
    const auto dosDate = static_cast<zip_uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    for (const ZipEntry& e : entries) {
        // The last argument 0 leaves the bytes with the caller, and libzip reads them only in
        // zip_close, so entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, e.Bytes.data(), e.Bytes.size(), 0);
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(zip, e.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive owns a source once it has been added; only after a failed add is it
            // still ours to free.
            if (source != nullptr) zip_source_free(source);
            // Copied into a string first, because zip_discard frees the archive that owns the
            // text.
            const std::string message = zip_strerror(zip);
            zip_discard(zip);
            fail("cannot add " + e.Name + ": " + message);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // zlib's own default level; libzip's is 9, several times slower here.
        if (zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 6) != 0 || zip_file_set_dostime(zip, i, 0, dosDate, 0) != 0 ||
            zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_DOS, 0x20) != 0) {
            const std::string message = zip_strerror(zip);
            zip_discard(zip);
            fail("cannot add " + e.Name + ": " + message);
        }
    }
    // The archive is written here, so a full disk shows up at this point. After a failure the
    // handle is still open and has to be discarded.
    if (zip_close(zip) != 0) {
        const std::string message = zip_strerror(zip);
        zip_discard(zip);
        fail("cannot be written: " + message);
    }
}

}  // namespace korvale::demgen
