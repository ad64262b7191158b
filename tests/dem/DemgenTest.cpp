// demgen, the real program: each product's lattice, start points and short
// lists, the classes, datum labels, layouts and encodings, and zips packed as
// GSI packs them (names and methods as unzip reports them).
#include <algorithm>
#include <charconv>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Cp932.h"
#include "dem/XmlDem.h"
#include "support/DemPeers.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace {

using namespace korvale::dem;
using korvale::test::Demgen;
using korvale::test::ReadFileBytes;
using korvale::test::TempDir;

// Lattice steps are worked out in whole ticks, multiplied before dividing: 0.2" is 200 * Tick /
// 1000, with no floating-point rounding.
constexpr std::int64_t Tick = TicksPerArcSecond;

// Runs demgen for one tile and reads it back. The arguments come by value, since the command word
// goes in front and the output name at the end. Each call overwrites tile.xml in the same folder;
// a caller that looks at the file's bytes must do so before the next call.
DemGrid Generate(const TempDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), "tile");
    args.insert(args.end(), {"-o", "tile.xml"});
    Demgen(dir.Path(), args);
    return ReadDemTile({dir / "tile.xml", {}});
}

// The index, row by row, of the first cell the tuple list covers; cells outside the list have
// class None. When no cell is listed it returns the number of classes, so a caller must check
// before indexing with it.
std::size_t FirstListed(const DemGrid& g)
{
    return static_cast<std::size_t>(
        std::find_if(g.Classes.begin(), g.Classes.end(), [](CellClass c) { return c != CellClass::None; }) -
        g.Classes.begin());
}

// Counts the cells the list covers, with or without a height: a listed sea cell at NoData counts
// too.
std::size_t ListedCount(const DemGrid& g)
{
    return static_cast<std::size_t>(
        std::count_if(g.Classes.begin(), g.Classes.end(), [](CellClass c) { return c != CellClass::None; }));
}

// Checks size, step and north-west corner of each product, read back from the file demgen named
// itself.
TEST(Demgen, EachProductHasItsLattice)
{
    struct Case {
        const char* Product;
        const char* Code;
        int Columns, Rows;
        std::int64_t Step;  // ticks
        // The north-west corner in degrees. North is the mesh's south edge plus the tile's height:
        // 150 rows of 0.2" and 750 rows of 0.04" both make 30", while 750 rows of 0.4" make 5'.
        double West, North;
    };
    // 5238 74 (00): 35.25 N + 30" or 5', 138.5 E.
    const Case cases[] = {
        {"DEM5A", "52387400", 225, 150, 200 * Tick / 1000, 138.5, 35.25 + 30.0 / 3600},  // 0.2"
        {"DEM5B", "52387400", 225, 150, 200 * Tick / 1000, 138.5, 35.25 + 30.0 / 3600},
        {"DEM5C", "52387400", 225, 150, 200 * Tick / 1000, 138.5, 35.25 + 30.0 / 3600},
        {"DEM10A", "523874", 1125, 750, 400 * Tick / 1000, 138.5, 35.25 + 5.0 / 60},  // 0.4"
        {"DEM10B", "523874", 1125, 750, 400 * Tick / 1000, 138.5, 35.25 + 5.0 / 60},
        {"DEM1A", "52387400", 1125, 750, 40 * Tick / 1000, 138.5, 35.25 + 30.0 / 3600},  // 0.04"
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Product);
        Demgen(dir.Path(), {"tile", "--product", c.Product, "--code", c.Code, "-o", "."});
        // An eight-digit code names a tile within the mesh and adds "-00"; the 10 m products cover
        // the whole mesh, so their six-digit code adds nothing.
        const std::string name = std::string("FG-GML-5238-74") + (std::string(c.Code).size() == 8 ? "-00" : "") +
                                 "-" + c.Product + "-20161001.xml";
        const DemGrid g = ReadDemTile({dir / name, {}});
        EXPECT_EQ(ProductName(g.Product), c.Product);
        EXPECT_EQ(g.Columns, c.Columns);
        EXPECT_EQ(g.Rows, c.Rows);
        // The steps are compared as integers below, which tells something only if the lattice fell
        // on whole ticks.
        EXPECT_TRUE(g.Ticks.Exact);
        EXPECT_EQ(g.Ticks.ColumnStep, c.Step);
        EXPECT_EQ(g.Ticks.RowStep, c.Step);
        EXPECT_DOUBLE_EQ(g.Geo.West, c.West);
        EXPECT_DOUBLE_EQ(g.Geo.North, c.North);
    }
}

// A start point is given as column,row, and the cells before it stay unlisted. The cases check
// where the list begins and, when a tuple count is asked for, how many cells it covers.
TEST(Demgen, StartPointsAndShortLists)
{
    struct Case {
        std::vector<std::string> Args;
        std::size_t First;   // row x columns + column of the start point
        std::size_t Listed;  // 0: up to the last cell with a height
    };
    // In a tile 225 columns wide, "57,0" is cell 57, "0,7" is 7 * 225 = 1575, "1,94" is 94 * 225 +
    // 1 = 21151 and "10,3" is 3 * 225 + 10 = 685.
    const Case cases[] = {
        {{"--product", "DEM5A", "--code", "52387400", "--start", "57,0"}, 57, 0},
        {{"--product", "DEM5A", "--code", "52387400", "--start", "0,7"}, 7 * 225, 0},
        {{"--product", "DEM5A", "--code", "52387400", "--start", "1,94", "--tuples", "1"}, 94 * 225 + 1, 1},
        {{"--product", "DEM5B", "--code", "52387400", "--start", "10,3", "--tuples", "2000"}, 3 * 225 + 10, 2000},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        // The sixth argument is the start point, which differs in each case and so names it in a
        // failure.
        SCOPED_TRACE(c.Args[5]);
        const DemGrid g = Generate(dir, c.Args);
        EXPECT_EQ(FirstListed(g), c.First);
        if (c.Listed > 0) {
            EXPECT_EQ(ListedCount(g), c.Listed);
        }
    }
    // Left to itself, the list runs from the first cell with a height to the
    // last: a coast cuts both ends.
    const DemGrid coast = Generate(dir, {"--product", "DEM5A", "--code", "52387400", "--seed", "29", "--sea", "0.5"});
    const std::size_t first = FirstListed(coast);
    // A tile with no listed cell would put first past the end; stopping here also makes sure that
    // the backward scan for the last cell finds one.
    ASSERT_LT(first, coast.CellCount());
    EXPECT_NE(coast.Heights[first], NoData);
    std::size_t last = coast.CellCount() - 1;
    while (coast.Classes[last] == CellClass::None) --last;
    EXPECT_NE(coast.Heights[last], NoData);
    // One cut end is enough to pass: cells missing before the first listed cell, or after the
    // last.
    EXPECT_TRUE(first > 0 || last + 1 < coast.CellCount());
}

// The tuple lines of a tile and its start point, cut from the text by hand.
struct Listing {
    std::vector<std::string> Tuples;
    // The column and the row of the first tuple's cell, both counted from zero.
    std::size_t StartX = 0, StartY = 0;
};

// Cuts the text without the XML reader, so that the reader's grid can be checked against something
// it had no part in. Both tags must be present, as the finds are not checked.
Listing ListingOf(const std::string& xml)
{
    Listing l;
    const std::size_t open = xml.find("<gml:tupleList>") + std::string("<gml:tupleList>").size();
    const std::size_t close = xml.find("</gml:tupleList>");
    // The text right after the opening tag and before the closing one can leave blank lines; they
    // are dropped, since the number of tuples is used to find the last cell.
    for (const std::string& line : korvale::test::SplitLines(xml.substr(open, close - open)))
        if (!line.empty()) l.Tuples.push_back(line);
    const std::size_t start = xml.find("<gml:startPoint>") + std::string("<gml:startPoint>").size();
    const std::string point = xml.substr(start, xml.find('<', start) - start);
    // The point is two numbers with a space between: "743 639" gives 743 up to the space and 639
    // after it.
    l.StartX = std::stoul(point.substr(0, point.find(' ')));
    l.StartY = std::stoul(point.substr(point.find(' ') + 1));
    return l;
}

// The number after the comma: "地表面,1.25" gives 1.25. The conversion does not depend on the locale,
// and h stays 0 if no number can be read.
float HeightOf(const std::string& tuple)
{
    const std::size_t comma = tuple.find(',');
    float h = 0.0f;
    std::from_chars(tuple.data() + comma + 1, tuple.data() + tuple.size(), h);
    return h;
}

TEST(Demgen, TheFirstAndLastCellsAndThePointCountOfA10mTile)
{
    // A real 10 m tile starts at 743 639.
    const TempDir dir;
    Demgen(dir.Path(), {"tile", "--product", "DEM10B", "--code", "523874", "--seed", "29", "--sea", "0.3", "--start",
                        "743,639", "-o", "t.xml"});
    const std::string xml = ReadFileBytes(dir / "t.xml");
    const Listing l = ListingOf(xml);
    const DemGrid g = ReadDemXml(xml, "FG-GML-5238-74-DEM10B-20161001.xml");
    ASSERT_EQ(g.Columns, 1125);
    ASSERT_EQ(g.Rows, 750);
    EXPECT_EQ(l.StartX, 743u);
    EXPECT_EQ(l.StartY, 639u);
    // Row times width plus column: 639 * 1125 + 743 = 719618, out of 843750 cells.
    const std::size_t first = l.StartY * 1125 + l.StartX;
    // The list fills the cells one after another without gaps, so its length alone tells where it
    // ends.
    const std::size_t last = first + l.Tuples.size() - 1;
    ASSERT_LT(last, g.CellCount());
    // The heights are compared exactly, without a tolerance: the same decimal text has to give the
    // same float on both sides.
    EXPECT_EQ(g.Heights[first], HeightOf(l.Tuples.front()));
    EXPECT_EQ(g.Heights[last], HeightOf(l.Tuples.back()));
    // The cell just before the start must be unlisted; a start point taken one cell too early or
    // too late would show here or in the height above.
    EXPECT_EQ(g.Classes[first - 1], CellClass::None);
    // A list may run to the last cell of the tile, and then there is no cell after it to check.
    if (last + 1 < g.CellCount()) {
        EXPECT_EQ(g.Classes[last + 1], CellClass::None);
    }
    // Tuples that do not carry -9999. are the ones with a height; their number must equal the
    // cells the reader gives a height.
    const auto points = std::count_if(l.Tuples.begin(), l.Tuples.end(),
                                      [](const std::string& t) { return t.find(",-9999.") == std::string::npos; });
    EXPECT_EQ(std::count_if(g.Heights.begin(), g.Heights.end(), [](float h) { return h != NoData; }), points);
    EXPECT_EQ(ListedCount(g), l.Tuples.size());
}

// Each scheme must yield exactly its set of classes over a whole tile, none missing and none
// extra.
TEST(Demgen, ClassSchemes)
{
    struct Case {
        const char* Scheme;
        std::set<CellClass> Expected;
    };
    const Case cases[] = {
        {"ground", {CellClass::Ground, CellClass::Sea, CellClass::InlandWater}},
        {"mixed", {CellClass::Ground, CellClass::Surface, CellClass::Other, CellClass::Sea, CellClass::NoValue,
                   CellClass::InlandWater}},
        {"bottom", {CellClass::Ground, CellClass::SeaBottom, CellClass::InlandWaterBottom}},
        {"other", {CellClass::Other}},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scheme);
        // 33750 is 225 * 150, so from start 0,0 the list covers every cell, and None cannot slip
        // into the set of classes found.
        const DemGrid g = Generate(dir, {"--product", "DEM5A", "--code", "52387400", "--seed", "29", "--sea", "0.5",
                                         "--classes", c.Scheme, "--start", "0,0", "--tuples", "33750"});
        const std::set<CellClass> found(g.Classes.begin(), g.Classes.end());
        EXPECT_EQ(found, c.Expected);
        for (std::size_t i = 0; i < g.CellCount(); ++i) {
            const bool bottom = g.Classes[i] == CellClass::SeaBottom || g.Classes[i] == CellClass::InlandWaterBottom;
            if (bottom) {
                // Heights of a sea or inland water bottom must lie below zero. The ASSERT stops at
                // the first bad cell instead of reporting thousands.
                ASSERT_LT(g.Heights[i], 0.0f) << i;
            }
        }
    }
}

// The way a tile is written must not change what is read: each variant is compared, cell by cell,
// with the same tile written with demgen's defaults.
TEST(Demgen, DatumLabelsLayoutsEncodingsAndLineEndsOfOneTile)
{
    const TempDir dir;
    const std::vector<std::string> tile = {"--product", "DEM5B", "--code", "52387400", "--seed", "29", "--sea", "0.4"};
    const DemGrid reference = Generate(dir, tile);
    struct Case {
        std::vector<std::string> Args;
        DemDatum Datum;
        const char* Holds;  // bytes the file holds
    };
    // Kept in a variable because the cases hold plain pointers: the converted bytes must live as
    // long as the table that points at them.
    const std::string sjisType = korvale::base::Utf8ToCp932("<type>5mメッシュ（数値地形）</type>");
    const Case cases[] = {
        {{"--datum", "jgd2000"}, DemDatum::Jgd2000, "srsName=\"fguuid:jgd2000.bl\""},
        {{"--datum", "jgd2024"}, DemDatum::Jgd2024, "srsName=\"fguuid:jgd2024.bl\""},
        {{"--layout", "bom"}, DemDatum::Jgd2011, "\xEF\xBB\xBF<?xml"},
        {{"--layout", "bom", "--eol", "lf"}, DemDatum::Jgd2011, "<gml:Envelope  srsName="},
        {{"--encoding", "shift_jis"}, DemDatum::Jgd2011, sjisType.c_str()},
        {{"--encoding", "shift_jis", "--eol", "lf"}, DemDatum::Jgd2011, "encoding=\"Shift_JIS\"?>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        // Starts from a fresh copy each time, so one case's options do not carry over into the
        // next.
        std::vector<std::string> args = tile;
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const DemGrid g = Generate(dir, args);
        EXPECT_EQ(g.Datum, c.Datum);
        EXPECT_TRUE(g.Heights == reference.Heights);
        EXPECT_TRUE(g.Classes == reference.Classes);
        // Generate has just written this file for the current case; the bytes show that the option
        // took effect, which the equal grids cannot tell.
        const std::string bytes = ReadFileBytes(dir / "tile.xml");
        EXPECT_NE(bytes.find(c.Holds), std::string::npos);
        const bool lf = std::find(c.Args.begin(), c.Args.end(), "lf") != c.Args.end();
        // Line ends are CR LF unless "lf" was asked for, so a carriage return must be absent in
        // exactly those cases.
        EXPECT_EQ(bytes.find('\r') == std::string::npos, lf);
    }
}

// Shift_JIS has no byte order mark: the newer layout, UTF-8's, is refused
// for it (it wrote '?' where the mark goes, which no reader takes for XML).
TEST(Demgen, AShiftJisTileHasNoByteOrderMark)
{
    const TempDir dir;
    // Run directly, because a refusal is expected and its status and error text are what is
    // checked.
    const auto run = korvale::test::RunProgram(
        "demgen", {"tile", "--product", "DEM5A", "--code", "52387400", "--encoding", "shift_jis", "--layout", "bom", "-o", "t.xml"},
        dir.Path());
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("Shift_JIS has no byte order mark"), std::string::npos) << run.Err;
    // The refusal has to leave no output behind, not even an empty or partly written file.
    EXPECT_FALSE(std::filesystem::exists(dir / "t.xml"));
}

TEST(Demgen, ZipsArePackedAsGsiPacksThem)
{
    // A coastal mesh: GSI serves only the tiles that hold a height.
    const TempDir dir;
    const std::vector<std::string> args = {"zip", "--product", "DEM5B", "--code", "533945", "--seed", "29",
                                           "--sea", "0.6", "-o", "."};
    Demgen(dir.Path(), args);
    const auto zip = dir / "FG-GML-5339-45-DEM5B.zip";
    const std::vector<std::string> names = korvale::test::UnzipNames(zip);
    // The two bounds show that the sea left out some of the hundred possible tiles but not nearly
    // all; otherwise the search for a left-out tile below would have nothing to find.
    ASSERT_GT(names.size(), 10u);
    ASSERT_LT(names.size(), 100u);
    const std::regex tileName("FG-GML-5339-45-[0-9][0-9]-DEM5B-20161001\\.xml");
    std::set<std::string> present;
    for (const std::string& n : names) {
        EXPECT_TRUE(std::regex_match(n, tileName)) << n;  // at the root, GSI's name
        // The tile's two digits follow "FG-GML-5339-45-", which is 15 characters long.
        present.insert(n.substr(15, 2));
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    const std::string details = korvale::test::UnzipDetails(zip);
    std::size_t deflated = 0;
    for (std::size_t at = details.find("compression method:"); at != std::string::npos;
         at = details.find("compression method:", at + 1))
        deflated += details.compare(details.find_first_not_of(' ', at + 19), 8, "deflated") == 0;
    EXPECT_EQ(deflated, names.size());

    // Each tile served has a height; the first one left out has none.
    const DemListing listing = ListDemTiles(zip);
    // Every name unzip reports must also be a tile to the listing, with none skipped or added.
    ASSERT_EQ(listing.Tiles.size(), names.size());
    for (const DemTileInfo& t : listing.Tiles) {
        const DemGrid g = ReadDemTile(t.Path);
        EXPECT_TRUE(std::any_of(g.Heights.begin(), g.Heights.end(), [](float h) { return h != NoData; })) << t.Code;
    }
    for (int rr = 0; rr < 100; ++rr) {
        // Two digits with a leading zero, built from characters: 7 gives "07".
        const std::string code = {static_cast<char>('0' + rr / 10), static_cast<char>('0' + rr % 10)};
        if (present.count(code)) continue;
        // The left-out tile is made alone with the zip's product, seed and sea share, so it shows
        // what the zip would have held. One such tile is enough, and the loop ends after it.
        const DemGrid g = Generate(dir, {"--product", "DEM5B", "--code", "533945" + code, "--seed", "29", "--sea", "0.6"});
        EXPECT_TRUE(std::all_of(g.Heights.begin(), g.Heights.end(), [](float h) { return h == NoData; })) << code;
        break;
    }

    // The same arguments give the same bytes.
    const std::vector<std::string> small = {"zip", "--product", "DEM5A", "--code", "533945", "--tiles", "00,01", "-o"};
    // Both runs share every argument but the output name. Equal bytes then mean that neither that
    // name nor anything changing between runs, such as the time of packing, gets into the zip.
    std::vector<std::string> once = small, again = small;
    once.push_back("once.zip");
    again.push_back("again.zip");
    Demgen(dir.Path(), once);
    Demgen(dir.Path(), again);
    EXPECT_TRUE(ReadFileBytes(dir / "once.zip") == ReadFileBytes(dir / "again.zip"));
}

#ifndef _WIN32
// Guards the sample kept in the source tree: a change in demgen or in the script that alters its
// bytes fails here until the sample is made again. It needs bash, so Windows leaves it out.
TEST(Demgen, TheScriptRegeneratesTheSampleByteForByte)
{
    const TempDir dir;
    const std::string sample = "FG-GML-5339-36-DEM5A.zip";
    // The script is told through its environment which demgen to run and where to write, so the
    // new sample goes into the temporary folder and the kept one is not overwritten.
    const auto run = korvale::test::RunProgram(
        "/bin/bash", {(korvale::test::SourceDir() / "scripts" / "make-xml-samples.sh").string()}, dir.Path(),
        {"DEMGEN=" + (korvale::test::BinDir() / "demgen").string(), "SAMPLES=" + dir.Path().string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(ReadFileBytes(dir / sample) == ReadFileBytes(korvale::test::SourceDir() / "samples" / sample));
    // Keeps the sample under a million bytes, even when it matches the kept file.
    EXPECT_LT(ReadFileBytes(dir / sample).size(), 1000000u);
}
#endif

}  // namespace
