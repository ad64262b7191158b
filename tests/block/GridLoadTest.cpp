// XML DEM tiles loaded into the store: the points and listing of a whole
// 10 m tile against the file's own tuples and PROJ's cs2cs, the cells that a
// start point or a short list leave out, the info lines, and bad tiles.
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Cp932.h"
#include "block/Export.h"
#include "block/GridLoad.h"
#include "block/Listing.h"
#include "block/scene/SceneDetail.h"
#include "demgen/DemTile.h"
#include "geo/GeoConv.h"
#include "support/DemPeers.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace {

using namespace korvale;
using block::MeshStore;

struct Loaded {
    std::unique_ptr<MeshStore> Store = std::make_unique<MeshStore>();
    std::vector<std::string> InfoLines;
    int Zone = 0;
    block::BlockView View() const { return block::ViewOfSlot(*Store, 0); }
    std::string Line(int q) const { return block::ListingLineOfPoint(View(), q); }
};

Loaded Load(const dem::DemTilePath& tile)
{
    Loaded loaded;
    block::GridLoad load(*loaded.Store, 0, tile);
    load.Start();
    while (load.ConvertNextRow()) {
    }
    EXPECT_TRUE(load.Finished());
    loaded.InfoLines = load.InfoLines();
    loaded.Zone = load.Zone();
    return loaded;
}

// The numbers of a listing line "RRRRR/CCCCC - [z x y]".
struct ListedPoint {
    int Record = 0, Column = 0;
    double Z = 0, X = 0, Y = 0;
};

ListedPoint Parse(const std::string& line)
{
    ListedPoint p;
    const char* at = line.data();
    const char* end = at + line.size();
    at = std::from_chars(at, end, p.Record).ptr + 1;
    at = std::from_chars(at, end, p.Column).ptr + 4;
    at = std::from_chars(at, end, p.Z).ptr + 1;
    at = std::from_chars(at, end, p.X).ptr + 1;
    std::from_chars(at, end, p.Y);
    return p;
}

// The height texts of the tuples as the file lists them, in file order.
std::vector<std::string> TupleHeights(const std::string& xml)
{
    const std::size_t open = xml.find("<gml:tupleList>");
    const std::size_t close = xml.find("</gml:tupleList>");
    std::vector<std::string> heights;
    for (const std::string& line : test::SplitLines(xml.substr(open, close - open))) {
        const std::size_t comma = line.find(',');
        if (comma != std::string::npos) heights.push_back(line.substr(comma + 1));
    }
    return heights;
}

// A number as the C locale reads it, from the first non-blank character (the
// suites run under a comma-decimal locale, which strtod would follow); end,
// when given, is set past it.
double CNumber(const char* text, const char** end = nullptr)
{
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    double value = 0.0;
    const char* stop = text + std::char_traits<char>::length(text);
    const std::from_chars_result read = std::from_chars(text, stop, value);
    if (end) *end = read.ptr;
    return value;
}

bool IsNoDataText(const std::string& height) { return CNumber(height.c_str()) == -9999.0; }

// Northing and easting in metres of each (latitude, longitude) by cs2cs.
std::vector<std::pair<double, double>> Cs2cs(const test::TempDir& dir, const std::string& from,
                                             const std::string& to,
                                             const std::vector<std::pair<double, double>>& positions)
{
    std::string input;
    for (const auto& [lat, lon] : positions) {
        char text[64];
        char* end = std::to_chars(text, text + 30, lat, std::chars_format::fixed, 12).ptr;
        *end++ = ' ';
        end = std::to_chars(end, text + 62, lon, std::chars_format::fixed, 12).ptr;
        *end++ = '\n';
        input.append(text, end);
    }
    test::WriteFileBytes(dir / "cs2cs.in", input);
    const test::RunResult run =
        test::RunPeer("cs2cs", {"-f", "%.6f", from, to, (dir / "cs2cs.in").string()},
                         dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::vector<std::pair<double, double>> out;
    for (const std::string& line : test::SplitLines(run.Out)) {
        const char* next = nullptr;
        const double north = CNumber(line.c_str(), &next);
        const double east = CNumber(next);
        out.emplace_back(north, east);
    }
    EXPECT_EQ(out.size(), positions.size()) << run.Out;
    return out;
}

constexpr double SceneUnitsPerMetre = 0.1;
// Points are floats of about 1e4 scene units: one float step is 1e-3.
constexpr double FloatTolerance = 2e-3;

class GridLoadTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
};

// The whole 10 m tile of 533945 with a height in every cell (sea and lakes
// as bottoms): 1125 x 750 points, the first the south-west cell, the last the
// north-east one, each at its cell centre in zone 9 (EPSG:6677) with the
// height the file lists.
TEST_F(GridLoadTest, TenMetreTileListsEveryCellFromTheSouthWest)
{
    test::Demgen(m_dir.Path(), {"tile", "--product", "DEM10B", "--code", "533945", "--classes", "bottom", "-o", "t.xml"});
    const Loaded tile = Load({m_dir / "t.xml", {}});
    const block::BlockView view = tile.View();
    ASSERT_EQ(view.PointCount, 843750);
    EXPECT_EQ(view.Rows, 750);
    EXPECT_EQ(view.Columns, 1125);
    EXPECT_EQ(view.RowStarts, nullptr);  // no cell left out
    EXPECT_EQ(tile.Zone, 9);

    const std::vector<std::string> heights = TupleHeights(test::ReadFileBytes(m_dir / "t.xml"));
    ASSERT_EQ(heights.size(), 843750u);
    // 533945: south 35 deg 40', west 139 deg 37'30"; cells of 0.4" x 0.4".
    const double south = 35.0 + 40.0 / 60.0, west = 139.0 + 37.5 / 60.0;
    const double half = 0.2 / 3600.0;
    const auto peer = Cs2cs(m_dir, "EPSG:6668", "EPSG:6677",
                            {{south + half, west + half}, {south + 5.0 / 60.0 - half, west + 7.5 / 60.0 - half}});
    ASSERT_EQ(peer.size(), 2u);

    struct Case {
        int Point;
        const char* Prefix;
        std::size_t Tuple;  // in file order: rows from the north
        int Peer;
    };
    const Case cases[] = {
        {0, "00750/00001 - [", 749u * 1125u, 0},
        {843749, "00001/01125 - [", 1124u, 1},
    };
    for (const Case& c : cases) {
        const std::string line = tile.Line(c.Point);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind(c.Prefix, 0), 0u);
        const ListedPoint p = Parse(line);
        EXPECT_NEAR(p.Z, -peer[static_cast<std::size_t>(c.Peer)].first * SceneUnitsPerMetre, FloatTolerance);
        EXPECT_NEAR(p.X, peer[static_cast<std::size_t>(c.Peer)].second * SceneUnitsPerMetre, FloatTolerance);
        EXPECT_NEAR(p.Y, CNumber(heights[c.Tuple].c_str()) * SceneUnitsPerMetre, 1e-5);
    }
}

// With sea in it, the tile's points are its cells minus those the file lists
// as -9999, and the listing still names each by its row and column.
TEST_F(GridLoadTest, NoDataCellsAreNotPoints)
{
    test::Demgen(m_dir.Path(), {"tile", "--product", "DEM10B", "--code", "533945", "--sea", "0.3", "-o", "t.xml"});
    const Loaded tile = Load({m_dir / "t.xml", {}});
    const std::string xml = test::ReadFileBytes(m_dir / "t.xml");
    const std::vector<std::string> heights = TupleHeights(xml);
    std::size_t noData = 843750 - heights.size();  // cells before the start point or after the list
    for (const std::string& h : heights) noData += IsNoDataText(h) ? 1 : 0;
    ASSERT_GT(noData, 0u);
    const block::BlockView view = tile.View();
    EXPECT_EQ(view.PointCount, static_cast<int>(843750 - noData));
    ASSERT_NE(view.RowStarts, nullptr);
    for (int q = 0; q < view.PointCount; ++q)
        ASSERT_GT(Parse(tile.Line(q)).Y, -999.0) << tile.Line(q);
    // Every line names another cell.
    EXPECT_NE(tile.Line(0).substr(0, 11), tile.Line(1).substr(0, 11));
}

// The sea's surface without a height (海水面, -9999.) is no point of the
// listing or the exports, but the store keeps it for the scene, cell by cell
// at its cell centre, flat at the sea's height, inside its row's box.
TEST_F(GridLoadTest, TheSeasSurfaceIsKeptForTheSceneAlone)
{
    demgen::TileOptions options;
    options.Code = "53394500";
    options.Start = std::pair{0, 0};  // every cell listed, the sea before the first height too
    // The 40 westernmost columns sea, the rest 10 m above it.
    options.Centimetres = [](int column, int) -> std::optional<std::int64_t> {
        if (column < 40) return std::nullopt;
        return 1000;
    };
    test::WriteFileBytes(m_dir / "t.xml", demgen::TileXml(options));
    const Loaded tile = Load({m_dir / "t.xml", {}});
    const block::BlockView land = tile.View();
    EXPECT_EQ(land.PointCount, 150 * 185);
    EXPECT_EQ(test::SplitLines(block::CsvExportBytes(land)).size(), 150u * 185u);
    const block::BlockView sea = block::SeaViewOfSlot(*tile.Store, 0);
    ASSERT_EQ(sea.PointCount, 150 * 40);
    const block::BlockGeo& geo = tile.Store->Geos[0];
    ASSERT_TRUE(geo.Known);
    for (const int row : {0, 77, 149})
        for (const int column : {0, 39}) {
            const int q = block::detail::PointAt(sea, row, column);
            ASSERT_GE(q, 0);
            const block::PlaneXZ at = block::OwnPlaneOf(geo, geo.OwnAt(row, column));
            EXPECT_NEAR(sea.Points[q].x, at.X, FloatTolerance);
            EXPECT_NEAR(sea.Points[q].z, at.Z, FloatTolerance);
            EXPECT_EQ(sea.Points[q].y, block::SeaCellHeight);
            const block::RowBox& box = tile.Store->RowBoxes[0][static_cast<std::size_t>(row)];
            EXPECT_LE(box.Min.x, sea.Points[q].x);
            EXPECT_EQ(box.Min.y, block::SeaCellHeight);
        }
    EXPECT_LT(block::detail::PointAt(sea, 10, 40), 0);
    // The land's first point sits where the sea ends.
    const block::PlaneXZ firstLand = block::OwnPlaneOf(geo, geo.OwnAt(0, 40));
    EXPECT_NEAR(land.Points[0].x, firstLand.X, FloatTolerance);
}

// Cells before the start point and after a short list are absent: a 5 m
// tile (225 x 150) listing only some cells holds just those, in their rows
// and columns (the start point counts from the north-west, from 0).
TEST_F(GridLoadTest, StartPointAndShortListLeaveCellsOut)
{
    struct Case {
        const char* Start;
        const char* Tuples;
        int Points;
        const char* FirstLine;  // the south-westernmost point
        const char* LastLine;   // the north-easternmost
        const char* FirstCsv;
    };
    const Case cases[] = {
        {"7,3", "10", 10, "00004/00008 - [", "00004/00017 - [", "00146,00007,"},
        {"0,0", "300", 300, "00002/00001 - [", "00001/00225 - [", "00148,00000,"},
        {"224,149", "1", 1, "00150/00225 - [", "00150/00225 - [", "00000,00224,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Start) + " " + c.Tuples);
        test::Demgen(m_dir.Path(), {"tile", "--product", "DEM5A", "--code", "52387400", "--classes", "bottom", "--start",
                                    c.Start, "--tuples", c.Tuples, "-o", "t.xml"});
        const Loaded tile = Load({m_dir / "t.xml", {}});
        const block::BlockView view = tile.View();
        ASSERT_EQ(view.PointCount, c.Points);
        EXPECT_EQ(view.Rows, 150);
        EXPECT_EQ(tile.Line(0).rfind(c.FirstLine, 0), 0u) << tile.Line(0);
        EXPECT_EQ(tile.Line(c.Points - 1).rfind(c.LastLine, 0), 0u) << tile.Line(c.Points - 1);
        // The exports read the same view: one text line per point after the
        // info lines, one CSV line per point.
        const std::string text = block::TextExportBytes(tile.InfoLines, view);
        EXPECT_EQ(test::SplitLines(text).size(), tile.InfoLines.size() + static_cast<std::size_t>(c.Points));
        const std::string csv = block::CsvExportBytes(view);
        EXPECT_EQ(csv.rfind(c.FirstCsv, 0), 0u) << csv.substr(0, 40);
        EXPECT_EQ(test::SplitLines(csv).size(), static_cast<std::size_t>(c.Points));
    }
}

// The info lines of a tile: datum and zone, the corners in degrees, minutes
// and seconds, their plane coordinates (against cs2cs), the cell size.
TEST_F(GridLoadTest, InfoLinesNameDatumCornersAndSteps)
{
    struct Case {
        const char* Code;
        const char* Datum;
        const char* Geographic;
        const char* Plane;
        const char* ZoneLine;
        const char* LowerLeft;
        const char* UpperRight;
        double South, West, North, East;
    };
    const Case cases[] = {
        {"52387400", "jgd2011", "EPSG:6668", "EPSG:6676", "日本測地系2011基準点[8]",
         "地図から見た左下 緯度:[035.15:00] 経度:[138.30:00]", "地図から見た右上 緯度:[035.15:30] 経度:[138.30:45] ",
         35.25, 138.5, 35.25 + 30.0 / 3600, 138.5 + 45.0 / 3600},
        {"39272590", "jgd2000", "EPSG:4612", "EPSG:2457", "日本測地系2000基準点[15]",
         "地図から見た左下 緯度:[026.14:30] 経度:[127.37:30]", "地図から見た右上 緯度:[026.15:00] 経度:[127.38:15] ",
         26.0 + 14.5 / 60, 127.0 + 37.5 / 60, 26.0 + 15.0 / 60, 127.0 + 38.25 / 60},
        {"52387400", "jgd2024", "EPSG:6668", "EPSG:6676", "日本測地系2024基準点[8]",
         "地図から見た左下 緯度:[035.15:00] 経度:[138.30:00]", "地図から見た右上 緯度:[035.15:30] 経度:[138.30:45] ",
         35.25, 138.5, 35.25 + 30.0 / 3600, 138.5 + 45.0 / 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + " " + c.Datum);
        test::Demgen(m_dir.Path(),
                     {"tile", "--product", "DEM5A", "--code", c.Code, "--datum", c.Datum, "-o", "t.xml"});
        const Loaded tile = Load({m_dir / "t.xml", {}});
        ASSERT_EQ(tile.InfoLines.size(), 8u);
        std::vector<std::string> lines;
        for (const std::string& line : tile.InfoLines) lines.push_back(base::Cp932ToUtf8(line));
        EXPECT_EQ(lines[0], c.ZoneLine);
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], c.LowerLeft);
        EXPECT_EQ(lines[3], c.UpperRight);
        EXPECT_EQ(lines[6], "移動  緯度:[  0.00005556] 経度:[  0.00005556]");
        EXPECT_EQ(lines[7].rfind("ROW / COL  - [緯度", 0), 0u);

        const auto peer = Cs2cs(m_dir, c.Geographic, c.Plane, {{c.South, c.West}, {c.North, c.East}});
        ASSERT_EQ(peer.size(), 2u);
        const char* prefixes[] = {"直行座標系左下 緯度:[", "直行座標系右上 緯度:["};
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string& line = lines[4 + k];
            ASSERT_EQ(line.rfind(prefixes[k], 0), 0u) << line;
            const double north = CNumber(line.c_str() + std::string(prefixes[k]).size());
            const double east = CNumber(line.c_str() + line.find("経度:[") + std::string("経度:[").size());
            // Eight decimals of 10 m units; the series is within 0.005 mm.
            EXPECT_NEAR(north, peer[k].first * SceneUnitsPerMetre, 2e-6) << line;
            EXPECT_NEAR(east, peer[k].second * SceneUnitsPerMetre, 2e-6) << line;
        }
    }
}

// A tile that cannot be read fails the load with a base::Error naming the file,
// or the entry inside its archive, in both languages.
TEST_F(GridLoadTest, BadTileErrorNamesIt)
{
    test::WriteFileBytes(m_dir / "cut.xml", "<?xml version=\"1.0\"?><Dataset xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\"><DEM>");
    test::WriteFileBytes(m_dir / "other.xml", "<?xml version=\"1.0\"?><Dataset xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\"><BldA/></Dataset>");
    test::Demgen(m_dir.Path(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00", "-o", "z.zip"});
    const std::string zip = (m_dir / "z.zip").string();
    struct Case {
        dem::DemTilePath Tile;
        std::string Named;
        base::MessageId Id;
    };
    const Case cases[] = {
        {{m_dir / "cut.xml", {}}, (m_dir / "cut.xml").string(), base::MessageId::BadDemTile},
        {{m_dir / "other.xml", {}}, (m_dir / "other.xml").string(), base::MessageId::NotDemTile},
        {{m_dir / "z.zip", {"FG-GML-5238-74-99-DEM5A-20161001.xml"}}, zip + "/FG-GML-5238-74-99-DEM5A-20161001.xml",
         base::MessageId::BadDemTile},
        {{m_dir / "z.zip", {}}, zip, base::MessageId::BadDemTile},
        {{m_dir / "none.xml", {}}, (m_dir / "none.xml").string(), base::MessageId::CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named);
        MeshStore store;
        block::GridLoad load(store, 0, c.Tile);
        try {
            load.Start();
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_EQ(e.Path(), c.Named);
            EXPECT_EQ(e.Id(), c.Id) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.Named + ": ", 0), 0u) << e.what();
            EXPECT_EQ(e.Text(base::Language::Japanese).rfind(c.Named + ": ", 0), 0u);
        }
        EXPECT_FALSE(load.Finished());
        EXPECT_FALSE(load.ConvertNextRow());
    }
}

}  // namespace
