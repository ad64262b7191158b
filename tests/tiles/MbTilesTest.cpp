// MBTiles databases as their peers read them: GDAL's MBTiles driver opens
// the set with the bounds and zooms written, sqlite3 finds the tiles at
// their TMS rows, the metadata and the unique index; the same bytes
// whatever order the tiles came in.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/TextFormat.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"
#include "tiles/ImageCodec.h"
#include "tiles/TileSink.h"
#include "tilespeer/TilesPeers.h"

namespace {

using namespace korvale::test;
using namespace korvale::tiles;

// Writes a tile set over Japan to an MBTiles file and has outside programs say what is in it.
// JapanTiles makes a PNG for each tile that touches the bounds in the TileSetInfo, keyed by zoom,
// column and row counted from the north, and WriteTiles stores them in a given order of arrival.
// The tests then compare sqlite3's rows and schema as text, search gdalinfo's report, and compare
// whole files written in different orders. Hex and DegreesOf bring tile bytes and printed angles
// into a form that can be compared.
constexpr double Pi = 3.14159265358979323846;

// The tiles over the set's bounds at zooms 3 to 5, each a 256-pixel PNG of
// its own.
TileSet JapanTiles(const TileSetInfo& info)
{
    TileSet set;
    for (int z = info.MinZoom; z <= info.MaxZoom; ++z) {
        // Tiles along one side of the world at this zoom: 32 at zoom 5.
        const double n = std::ldexp(1.0, z);
        // Longitude 139.7671 at zoom 5 gives 319.7671 / 360 * 32 = 28.42, so column 28.
        const auto column = [&](double lon) { return static_cast<int>(std::floor((lon + 180.0) / 360.0 * n)); };
        // The Web Mercator row, counted from the north: the equator at zoom 5 gives 0.5 * 32 = 16.
        // Rows grow southward, which is why the loop below runs from the northern bound to the
        // southern one.
        const auto row = [&](double lat) {
            const double phi = lat * Pi / 180.0;
            return static_cast<int>(std::floor((1.0 - std::asinh(std::tan(phi)) / Pi) / 2.0 * n));
        };
        for (int x = column(info.Bounds.West); x <= column(info.Bounds.East); ++x) {
            for (int y = row(info.Bounds.North); y <= row(info.Bounds.South); ++y) {
                std::vector<std::uint8_t> pixels(256 * 256 * 3);
                // Zoom, column and row all enter the pattern, so that neighbouring tiles differ
                // and one stored in another's place is noticed. Values past 255 wrap round.
                for (std::size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = static_cast<std::uint8_t>(i * (x + 3) + y * 7 + static_cast<unsigned>(z));
                set[{z, x, y}] = EncodePng({pixels.data(), 256, 256, 3, 0});
            }
        }
    }
    return set;
}

// Two upper-case digits a byte, as SQLite's hex() writes them; "png" becomes 706E67. The casts
// keep bytes from 0x80 up from being shifted as negative numbers.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Degrees of gdalinfo's "DDDdMM'SS.SS"H", read without the locale (the
// suites run under a comma-decimal one).
double DegreesOf(const std::string& dms)
{
    const std::size_t d = dms.find('d');
    const std::size_t m = dms.find('\'');
    // No longitude or latitude is near -999, so text of another shape fails the caller's
    // comparison.
    if (d == std::string::npos || m == std::string::npos) return -999.0;
    // 122d55'48.00"E gives 122 + 55 / 60 + 48 / 3600 = 122.93. The letter at the end does not
    // change the sign, so the result holds for east and north only.
    return static_cast<double>(korvale::base::ParseCLong(dms.substr(0, d))) +
           static_cast<double>(korvale::base::ParseCLong(dms.substr(d + 1, m - d - 1))) / 60.0 +
           korvale::base::ParseCDouble(dms.substr(m + 1)) / 3600.0;
}

// Gives one string for each line printed, with the columns parted by a blank. Values that may hold
// blanks or line ends must therefore be selected through hex(). The status is checked with EXPECT
// because gtest's ASSERT macros can't be used in a function that returns a value.
std::vector<std::string> Sqlite(const std::filesystem::path& file, const std::string& sql)
{
    const RunResult run = RunPeer("sqlite3", {"-batch", "-noheader", "-separator", " ", file.string(), sql},
                                  file.parent_path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    return SplitLines(run.Out);
}

TEST(MbTiles, Sqlite3FindsTheTilesAtTheirTmsRows)
{
    const TempDir dir;
    const TileSetInfo info = JapanInfo(3, 5);
    const TileSet set = JapanTiles(info);
    WriteTiles(dir / "set.mbtiles", TileFormat::Png, info, set, ArrivalOrders(set.size()).back());
    const auto file = dir / "set.mbtiles";

    std::vector<std::string> expected;
    for (const auto& [key, bytes] : set) {
        // MBTiles counts rows from the south, the set from the north: at zoom 5, row 11 is stored
        // as 31 - 11 = 20.
        expected.push_back(std::to_string(key.Zoom) + " " + std::to_string(key.X) + " " +
                           std::to_string((1 << key.Zoom) - 1 - key.Y) + " " + Hex(bytes));
    }
    // A SELECT without ORDER BY promises no order. Both lists are sorted as text, by the same
    // rule, so only their contents matter.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> rows = Sqlite(file, "SELECT zoom_level, tile_column, tile_row, hex(tile_data) FROM tiles");
    std::sort(rows.begin(), rows.end());
    EXPECT_TRUE(rows == expected) << rows.size() << " rows for " << expected.size() << " tiles";

    // Texts as hex: the description holds a line end.
    const std::vector<std::string> metadata = Sqlite(file, "SELECT name, hex(value) FROM metadata ORDER BY name");
    // Listed by name, as the query sorts them. Numbers are texts in this table, and the centre's
    // third part is its zoom.
    const std::vector<std::string> expectedMetadata = {
        "attribution " + Hex(info.Attribution),
        "bounds " + Hex("122.93,20.42,153.99,45.56"),
        "center " + Hex("139.7671,35.6812,3"),
        "description " + Hex(info.Description),
        "encoding " + Hex("terrarium"),
        "format " + Hex("png"),
        "maxzoom " + Hex("5"),
        "minzoom " + Hex("3"),
        "name " + Hex(info.Name),
        "type " + Hex("baselayer"),
    };
    EXPECT_EQ(metadata, expectedMetadata);
    // The LIKE also leaves out indexes SQLite makes by itself, whose sql column is null.
    EXPECT_EQ(Sqlite(file, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql LIKE 'CREATE UNIQUE%' "
                           "ORDER BY name"),
              (std::vector<std::string>{"name metadata", "tile_index tiles"}));
    // SQLite keeps the text of the statement that made an index, so this fixes the order of the
    // key columns and the exact wording too.
    EXPECT_EQ(Sqlite(file, "SELECT sql FROM sqlite_master WHERE name = 'tile_index'"),
              std::vector<std::string>{"CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row)"});
    EXPECT_EQ(Sqlite(file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(Sqlite(file, "PRAGMA page_size"), std::vector<std::string>{"4096"});
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"set.mbtiles"}) << "no journal or scratch file stays";
}

TEST(MbTiles, GdalOpensTheSetWithItsBoundsAndZooms)
{
    const TempDir dir;
    const TileSetInfo info = JapanInfo(3, 5);
    WriteTiles(dir / "set.mbtiles", TileFormat::Png, info, JapanTiles(info), ArrivalOrders(1).front());
    const RunResult run = RunPeer("gdalinfo", {"set.mbtiles"}, dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<std::string> lines = SplitLines(run.Out);
    // Matches whole lines, leading blanks included.
    const auto has = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(has("Driver: MBTiles/MBTiles")) << run.Out;
    EXPECT_TRUE(has("  bounds=122.93,20.42,153.99,45.56")) << run.Out;
    EXPECT_TRUE(has("  minzoom=3")) << run.Out;
    EXPECT_TRUE(has("  maxzoom=5")) << run.Out;
    EXPECT_TRUE(has("  format=png")) << run.Out;
    // Zoom 5 at full size and one overview for each coarser zoom.
    int overviews = -1;
    // Reads the first band's line only. Sizes are parted by commas, so one comma means two
    // overviews, here zooms 4 and 3. With no such line the count stays -1 and the check fails.
    for (const std::string& line : lines) {
        if (line.find("Overviews: ") != std::string::npos) {
            overviews = static_cast<int>(std::count(line.begin(), line.end(), ',')) + 1;
            break;
        }
    }
    EXPECT_EQ(overviews, 2) << run.Out;
    // Pixels of zoom 5, and the corners where the bounds are, to a pixel.
    EXPECT_TRUE(has("Pixel Size = (4891.969810251280251,-4891.969810251280251)")) << run.Out;
    // Zoom 5 is 32 tiles of 256 pixels across, so a pixel is 360 / 8192 = 0.044 degrees of
    // longitude. Away from the equator a pixel covers fewer degrees of latitude, which makes the
    // tolerance a little wider there.
    const double pixelDegrees = 360.0 / (256 * 32);
    const auto corner = [&](const std::string& name, double lon, double lat) {
        for (const std::string& line : lines) {
            if (line.rfind(name, 0) != 0) continue;
            // A corner line has the projected coordinates in a first pair of brackets and the
            // degrees in a second; this finds the place between them.
            const std::size_t at = line.find(") (");
            ASSERT_NE(at, std::string::npos) << line;
            // "122d55'48.00"E, 45d33'36.00"N"
            const std::string text = line.substr(at + 3);
            const std::size_t comma = text.find(", ");
            ASSERT_NE(comma, std::string::npos) << line;
            EXPECT_NEAR(DegreesOf(text.substr(0, comma)), lon, pixelDegrees) << line;
            EXPECT_NEAR(DegreesOf(text.substr(comma + 2)), lat, pixelDegrees) << line;
            return;
        }
        // Reached only when no line starts with the name, since a match returns above.
        ADD_FAILURE() << "no corner " << name << " in " << run.Out;
    };
    corner("Upper Left", info.Bounds.West, info.Bounds.North);
    corner("Lower Right", info.Bounds.East, info.Bounds.South);
}

TEST(MbTiles, SameBytesWhateverOrderTheTilesCome)
{
    const TempDir dir;
    const TileSetInfo info = JapanInfo(3, 5);
    const TileSet set = JapanTiles(info);
    std::string first;
    for (const auto& order : ArrivalOrders(set.size())) {
        // Each round writes to the same path, so anything left from the round before would show up
        // as a difference.
        WriteTiles(dir / "set.mbtiles", TileFormat::Png, info, set, order);
        const std::string bytes = ReadFileBytes(dir / "set.mbtiles");
        // The first order's file is the reference for the later ones.
        if (first.empty()) first = bytes;
        EXPECT_TRUE(bytes == first);
    }
}

}  // namespace
