// The XML DEM reader on small tiles written here as GSI writes them. Most use
// a grid of 5 x 3 cells on the third-level mesh 52387400 (35.25 N, 138.5 E,
// 30" x 45"), so each cell is 9" wide and 10" tall and every expected value
// is worked out by hand.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Cp932.h"
#include "dem/XmlDem.h"

namespace {

using namespace korvale::dem;

// The tables compare heights with ==, so they rely on NoData being an ordinary number; a NaN would
// not equal even itself.
constexpr float N = NoData;
constexpr CellClass None = CellClass::None;
constexpr CellClass Ground = CellClass::Ground;

// A tile's XML from its parts, laid out as GSI's files are.
struct TileText {
    // This name goes into the XML declaration and also picks the bytes Xml() returns: UTF-8 or
    // utf-8 leaves the text as built, while another name turns it into CP932.
    std::string Encoding = "UTF-8";
    bool Bom = false;
    std::string Gap = " ";  // before some attributes: two blanks in the newer layout
    std::string Eol = "\r\n";
    std::string Type = "5mメッシュ（標高）";
    std::string Mesh = "52387400";
    std::string Srs = "fguuid:jgd2011.bl";
    // Both corners give latitude first, then longitude: the south-west one here, the north-east
    // one next, rounded to nine decimals.
    std::string Lower = "35.25 138.5";
    std::string Upper = "35.258333333 138.5125";
    // The highest column and row, counted from 0, so 4 2 means 5 columns and 3 rows, 15 cells.
    std::string High = "4 2";
    std::vector<std::string> Tuples;
    // Column, then row, of the cell the first tuple fills; with 5 columns, 2 1 is cell 1 x 5 + 2 =
    // 7.
    std::string Start = "0 0";

    // Builds the tile as UTF-8 and converts it once at the end, so the tests can write their
    // Japanese text in one encoding. The tuple list stands before the sequence rule and the start
    // point, so a reader going from top to bottom meets the tuples before it learns which cell
    // they begin at.
    std::string Xml() const
    {
        const std::string& e = Eol;
        std::string x = Bom ? "\xEF\xBB\xBF" : "";
        x += "<?xml version=\"1.0\" encoding=\"" + Encoding + "\"?>" + e;
        x += "<Dataset xsi:schemaLocation=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema FGD_GMLSchema.xsd\" " + e;
        x += "\txmlns:gml=\"http://www.opengis.net/gml/3.2\" " + e;
        x += "\txmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " + e;
        x += "\txmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" " + e;
        x += "\tgml:id=\"Dataset1\">" + e;
        x += "\t<gml:description>基盤地図情報メタデータ ID=fmdid:15-3101</gml:description>" + e;
        x += "\t<DEM" + Gap + "gml:id=\"DEM001\">" + e;
        x += "\t\t<devDate gml:id=\"DEM001-2\"><gml:timePosition>2016-10-01</gml:timePosition></devDate>" + e;
        x += "\t\t<type>" + Type + "</type>" + e;
        x += "\t\t<mesh>" + Mesh + "</mesh>" + e;
        x += "\t\t<coverage gml:id=\"DEM001-3\">" + e;
        x += "\t\t\t<gml:boundedBy>" + e;
        x += "\t\t\t\t<gml:Envelope" + Gap + "srsName=\"" + Srs + "\">" + e;
        x += "\t\t\t\t\t<gml:lowerCorner>" + Lower + "</gml:lowerCorner>" + e;
        x += "\t\t\t\t\t<gml:upperCorner>" + Upper + "</gml:upperCorner>" + e;
        x += "\t\t\t\t</gml:Envelope>" + e;
        x += "\t\t\t</gml:boundedBy>" + e;
        x += "\t\t\t<gml:gridDomain><gml:Grid" + Gap + "dimension=\"2\" gml:id=\"DEM001-4\"><gml:limits>" + e;
        x += "\t\t\t\t<gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>" + High + "</gml:high></gml:GridEnvelope>" + e;
        x += "\t\t\t</gml:limits></gml:Grid></gml:gridDomain>" + e;
        x += "\t\t\t<gml:rangeSet><gml:DataBlock>" + e;
        x += "\t\t\t\t<gml:rangeParameters><gml:QuantityList" + Gap + "uom=\"DEM構成点\"></gml:QuantityList>"
             "</gml:rangeParameters>" + e;
        x += "<gml:tupleList>" + e;
        // Tuples are parted by line ends alone, and an empty vector leaves a list that holds
        // nothing but one line end.
        for (const std::string& t : Tuples) x += t + e;
        x += "</gml:tupleList>" + e;
        x += "\t\t\t</gml:DataBlock></gml:rangeSet>" + e;
        x += "\t\t\t<gml:coverageFunction><gml:GridFunction>" + e;
        // +x-y runs west to east along a row and then steps south, which is why row 0 of the
        // expected tables is the northernmost.
        x += "\t\t\t\t<gml:sequenceRule" + Gap + "order=\"+x-y\">Linear</gml:sequenceRule>" + e;
        x += "\t\t\t\t<gml:startPoint>" + Start + "</gml:startPoint>" + e;
        x += "\t\t\t</gml:GridFunction></gml:coverageFunction>" + e;
        x += "\t\t</coverage>" + e;
        x += "\t</DEM>" + e;
        x += "</Dataset>" + e;
        return Encoding == "UTF-8" || Encoding == "utf-8" ? x : korvale::base::Utf8ToCp932(x);
    }
};

// Its date equals the devDate that Xml() writes, so only a name with another date can show which
// of the two was used.
constexpr const char* Name5A = "FG-GML-5238-74-00-DEM5A-20161001.xml";

std::vector<std::string> Ground15()
{
    std::vector<std::string> t;
    // Quarters are exact in binary, so these heights can be compared for equality, and the
    // differing whole parts show up a cell out of place.
    for (int i = 0; i < 15; ++i) t.push_back("地表面," + std::to_string(100 + i) + ".25");
    return t;
}

TEST(XmlDem, LatticeIsTheMeshCodesExactOne)
{
    TileText t;
    t.Tuples = Ground15();
    const DemGrid g = ReadDemXml(t.Xml(), Name5A);
    EXPECT_EQ(g.Columns, 5);
    EXPECT_EQ(g.Rows, 3);
    // In ticks of 1/36000": 138.5 deg, 35.25 deg + 30", 9" and 10".
    EXPECT_TRUE(g.Ticks.Exact);
    // A degree is 3600 x 36000 = 129600000 ticks, so 138.5 degrees are 17949600000, more than 32
    // bits can hold.
    EXPECT_EQ(g.Ticks.West, 17949600000);
    EXPECT_EQ(g.Ticks.North, 4568400000 + 1080000);
    // 45" over 5 columns is 9", and 9 x 36000 = 324000; 30" over 3 rows is 10", or 360000.
    EXPECT_EQ(g.Ticks.ColumnStep, 324000);
    EXPECT_EQ(g.Ticks.RowStep, 360000);
    // The envelope's 35.258333333 is 3e-10 degrees south of the true corner.
    EXPECT_EQ(g.Geo.West, 138.5);
    EXPECT_EQ(g.Geo.North, 35.25 + 30.0 / 3600.0);
    EXPECT_NE(g.Geo.North, 35.258333333);
    // The steps are compared exactly: 324000 / 129600000 and 9 / 3600 are the same quotient, so
    // one rounding of either gives the same double, while subtracting two rounded corners could
    // miss it.
    EXPECT_EQ(g.Geo.ColumnStep, 9.0 / 3600.0);
    EXPECT_EQ(g.Geo.RowStep, 10.0 / 3600.0);
    EXPECT_EQ(g.Product, DemProduct::Dem5A);
    EXPECT_EQ(g.Datum, DemDatum::Jgd2011);
    EXPECT_EQ(g.Code, "52387400");
    EXPECT_EQ(g.Date, "2016-10-01");
}

TEST(XmlDem, StartPointsShortListsAndClasses)
{
    struct Case {
        const char* What;
        std::string Start;
        std::vector<std::string> Tuples;
        std::vector<float> Heights;  // 15 cells, row 0 the northernmost
        // Class and height are kept apart: sea at -9999. has no height and sea at 0.00 has height
        // 0, yet both cells are Sea. None marks a cell that no tuple reached, unlike NoValue,
        // which a tuple states.
        std::vector<CellClass> Classes;
    };
    const Case cases[] = {
        {"a full list", "0 0", Ground15(),
         {100.25f, 101.25f, 102.25f, 103.25f, 104.25f, 105.25f, 106.25f, 107.25f, 108.25f, 109.25f, 110.25f,
          111.25f, 112.25f, 113.25f, 114.25f},
         std::vector<CellClass>(15, Ground)},
        // Column 2 of row 1 is cell 7.
        {"a start point", "2 1", {"地表面,1.5", "地表面,2.5", "地表面,3.5", "地表面,4.5", "地表面,5.5", "地表面,6.5",
                                  "地表面,7.5", "地表面,8.5"},
         {N, N, N, N, N, N, N, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f},
         {None, None, None, None, None, None, None, Ground, Ground, Ground, Ground, Ground, Ground, Ground, Ground}},
        {"a short list", "0 0", {"地表面,1", "地表面,2", "地表面,3"},
         {1, 2, 3, N, N, N, N, N, N, N, N, N, N, N, N},
         {Ground, Ground, Ground, None, None, None, None, None, None, None, None, None, None, None, None}},
        {"a single tuple after a start point", "1 2", {"地表面,-0.75"},
         {N, N, N, N, N, N, N, N, N, N, N, -0.75f, N, N, N},
         {None, None, None, None, None, None, None, None, None, None, None, Ground, None, None, None}},
        {"the start point alone on the last cell", "4 2", {"その他,9"},
         {N, N, N, N, N, N, N, N, N, N, N, N, N, N, 9},
         {None, None, None, None, None, None, None, None, None, None, None, None, None, None, CellClass::Other}},
        {"every class, sea and bottoms", "0 0",
         {"地表面,12.34", "表層面,15.5", "海水面,-9999.", "内水面,-9999.0", "データなし,-9999", "データ無し,-9999.00",
          "その他,3.5", "海水底面,-12.5", "内水底面,-3.25", "内水面,41.07", "海水面,0.00"},
         {12.34f, 15.5f, N, N, N, N, 3.5f, -12.5f, -3.25f, 41.07f, 0, N, N, N, N},
         {Ground, CellClass::Surface, CellClass::Sea, CellClass::InlandWater, CellClass::NoValue, CellClass::NoValue,
          CellClass::Other, CellClass::SeaBottom, CellClass::InlandWaterBottom, CellClass::InlandWater,
          CellClass::Sea, None, None, None, None}},
        {"no tuple at all", "0 0", {}, std::vector<float>(15, N), std::vector<CellClass>(15, None)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TileText t;
        t.Start = c.Start;
        t.Tuples = c.Tuples;
        const DemGrid g = ReadDemXml(t.Xml(), Name5A);
        // This has to stop the test on failure, because the loop below indexes 15 cells of both
        // arrays.
        ASSERT_EQ(g.CellCount(), 15u);
        for (std::size_t i = 0; i < 15; ++i) {
            // Equality is fair for values such as 12.34 too, as long as the reader rounds the
            // decimal to its nearest float, just as the literal in the table is rounded.
            EXPECT_EQ(g.Heights[i], c.Heights[i]) << "cell " << i;
            EXPECT_EQ(g.Classes[i], c.Classes[i]) << "cell " << i;
        }
    }
}

TEST(XmlDem, LayoutsEncodingsAndLineEndsReadAlike)
{
    struct Case {
        const char* What;
        std::string Encoding;
        bool Bom;
        std::string Gap, Eol;
    };
    const Case cases[] = {
        {"classic, UTF-8, CR LF", "UTF-8", false, " ", "\r\n"},
        {"classic, UTF-8, LF", "UTF-8", false, " ", "\n"},
        {"newer: BOM and two blanks", "UTF-8", true, "  ", "\r\n"},
        {"newer, LF", "utf-8", true, "  ", "\n"},
        {"Shift_JIS, CR LF", "Shift_JIS", false, " ", "\r\n"},
        {"Shift_JIS, LF", "Shift_JIS", false, " ", "\n"},
        {"Microsoft's name of Shift_JIS", "Windows-31J", false, " ", "\r\n"},
    };
    // Seven tuples from column 3 of row 0 fill cells 3 to 9, crossing the row end after cell 4.
    // Both spellings of the no-data class are here, since both must survive the change of
    // encoding.
    const std::vector<std::string> tuples = {"地表面,1.5", "データ無し,-9999.", "海水底面,-2.25", "内水面,7",
                                             "データなし,-9999.", "その他,8.5", "表層面,9.5"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TileText t;
        t.Encoding = c.Encoding;
        t.Bom = c.Bom;
        t.Gap = c.Gap;
        t.Eol = c.Eol;
        t.Start = "3 0";
        t.Tuples = tuples;
        const std::string xml = t.Xml();
        const DemGrid g = ReadDemXml(xml, Name5A);
        const std::vector<float> heights = {N, N, N, 1.5f, N, -2.25f, 7, N, 8.5f, 9.5f, N, N, N, N, N};
        const std::vector<CellClass> classes = {None, None, None, Ground, CellClass::NoValue, CellClass::SeaBottom,
                                                CellClass::InlandWater, CellClass::NoValue, CellClass::Other,
                                                CellClass::Surface, None, None, None, None, None};
        EXPECT_EQ(g.Heights, heights);
        EXPECT_EQ(g.Classes, classes);
        EXPECT_EQ(g.Geo.ColumnStep, 9.0 / 3600.0);
        // The type text must come back as UTF-8 even from a Shift_JIS tile, or it would not equal
        // this literal.
        EXPECT_EQ(ReadDemXmlInfo(xml, Name5A).TypeText, "5mメッシュ（標高）");
    }
}

TEST(XmlDem, EachSrsNameGivesItsDatumAndAnyOtherIsAnError)
{
    const struct {
        const char* Srs;
        DemDatum Datum;
    } datums[] = {{"fguuid:jgd2000.bl", DemDatum::Jgd2000},
                  {"fguuid:jgd2011.bl", DemDatum::Jgd2011},
                  {"fguuid:jgd2024.bl", DemDatum::Jgd2024}};
    for (const auto& d : datums) {
        TileText t;
        t.Srs = d.Srs;
        // One tuple is enough: a list shorter than the grid is accepted, and the datum does not
        // depend on it.
        t.Tuples = {"地表面,1"};
        EXPECT_EQ(ReadDemXml(t.Xml(), Name5A).Datum, d.Datum) << d.Srs;
    }
    EXPECT_EQ(EpsgOfDatum(DemDatum::Jgd2024), 6668);
    // The names are matched whole: jgd2011 with the ending .xy is refused, and so is EPSG:6668,
    // though that is the code EpsgOfDatum gives for Jgd2024.
    for (const char* srs : {"fguuid:tokyo.bl", "EPSG:6668", "", "fguuid:jgd2011.xy"}) {
        TileText t;
        t.Srs = srs;
        try {
            ReadDemXml(t.Xml(), "bad/srs.xml");
            // Reached only if the reader accepted the name. By default the macro records the
            // failure without throwing, so the handler below does not see it.
            ADD_FAILURE() << srs;
        } catch (const korvale::base::Error& e) {
            EXPECT_EQ(KindOf(e), DemErrorKind::Invalid);
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // message begins with the path the caller passed.
            EXPECT_EQ(std::string(e.what()).rfind("bad/srs.xml: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find("srsName"), std::string::npos) << e.what();
        }
    }
}

TEST(XmlDem, ProductDateAndCatalogueText)
{
    struct Case {
        const char* Name;
        std::string Type, Mesh, Lower, Upper, High;
        DemProduct Product;
        // Type text, a blank and the date. A date in the file name goes before devDate: Xml()
        // writes 2016-10-01 into the tile whatever its name, so 2020-03-15 can only have come from
        // the name.
        const char* Catalogue;
    };
    const std::string m5 = "52387400", lo5 = "35.25 138.5", up5 = "35.258333333 138.5125";
    // A second-level mesh spans 5' x 7'30", so 35.25 goes up to 35.3333... and 138.5 to 138.625.
    // Its 9 x 5 cells then have steps of 50" and 60", both whole numbers of ticks.
    const std::string m10 = "523874", lo10 = "35.25 138.5", up10 = "35.333333333 138.625";
    const Case cases[] = {
        {"FG-GML-5238-74-00-DEM5A-20161001.xml", "5mメッシュ（標高）", m5, lo5, up5, "4 2", DemProduct::Dem5A,
         "5mメッシュ（標高） 2016-10-01"},
        // DEM5B and DEM5C share the type text: the file name tells them apart.
        {"FG-GML-5238-74-00-DEM5B-20200315.xml", "5mメッシュ（数値地形）", m5, lo5, up5, "4 2", DemProduct::Dem5B,
         "5mメッシュ（数値地形） 2020-03-15"},
        {"FG-GML-5238-74-00-DEM5C-20200315.xml", "5mメッシュ（数値地形）", m5, lo5, up5, "4 2", DemProduct::Dem5C,
         "5mメッシュ（数値地形） 2020-03-15"},
        {"dir\\fg-gml-5238-74-00-dem5c-20200315.XML", "5mメッシュ（数値地形）", m5, lo5, up5, "4 2",
         DemProduct::Dem5C, "5mメッシュ（数値地形） 2020-03-15"},
        // A renamed file: the type text alone, the date of <devDate>.
        {"tile.xml", "5mメッシュ（数値地形）", m5, lo5, up5, "4 2", DemProduct::Dem5B, "5mメッシュ（数値地形） 2016-10-01"},
        {"FG-GML-5238-74-DEM10B-20161001.xml", "10mメッシュ（標高）", m10, lo10, up10, "8 4", DemProduct::Dem10B,
         "10mメッシュ（標高） 2016-10-01"},
        {"FG-GML-5238-74-DEM10A-20161001.xml", "10mメッシュ（火山標高）", m10, lo10, up10, "8 4",
         DemProduct::Dem10A, "10mメッシュ（火山標高） 2016-10-01"},
        // A name of another resolution does not overrule the type text.
        {"FG-GML-5238-74-DEM10B-20161001.xml", "5mメッシュ（標高）", m5, lo5, up5, "4 2", DemProduct::Dem5A,
         "5mメッシュ（標高） 2016-10-01"},
        {"FG-GML-5338-74-00-DEM1A-20250227.xml", "1mメッシュ（標高）", m5, lo5, up5, "4 2", DemProduct::Dem1A,
         "1mメッシュ（標高） 2025-02-27"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TileText t;
        t.Type = c.Type;
        t.Mesh = c.Mesh;
        t.Lower = c.Lower;
        t.Upper = c.Upper;
        t.High = c.High;
        const DemTileInfo info = ReadDemXmlInfo(t.Xml(), c.Name);
        EXPECT_EQ(info.Product, c.Product);
        EXPECT_EQ(info.TypeText, c.Type);
        EXPECT_EQ(CatalogueText(info), c.Catalogue);
        // The same text goes through both readers, so a difference below would mean that the
        // metadata alone places a tile elsewhere than the full read does.
        const DemGrid grid = ReadDemXml(t.Xml(), c.Name);
        EXPECT_EQ(grid.Product, c.Product);
        // The lattice is known from the metadata alone (to plan a mosaic).
        EXPECT_EQ(info.Ticks.Exact, grid.Ticks.Exact);
        EXPECT_EQ(info.Ticks.West, grid.Ticks.West);
        EXPECT_EQ(info.Ticks.North, grid.Ticks.North);
        EXPECT_EQ(info.Ticks.ColumnStep, grid.Ticks.ColumnStep);
        EXPECT_EQ(info.Ticks.RowStep, grid.Ticks.RowStep);
        EXPECT_EQ(info.Geo.West, grid.Geo.West);
        EXPECT_EQ(info.Geo.North, grid.Geo.North);
        EXPECT_EQ(info.Geo.ColumnStep, grid.Geo.ColumnStep);
        EXPECT_EQ(info.Geo.RowStep, grid.Geo.RowStep);
    }
    EXPECT_EQ(ProductName(DemProduct::Dem10A), "DEM10A");
}

TEST(XmlDem, TheLatticeOfA1mTileIsItsEnvelopeSnappedToTicks)
{
    // 53393596: 35.658333... N, 139.7 E; envelope to nine decimals, 1125 x 750
    // cells of 0.04" (1440 ticks).
    TileText t;
    t.Type = "1mメッシュ（標高）";
    t.Mesh = "53393596";
    t.Lower = "35.658333333 139.7";
    t.Upper = "35.666666667 139.7125";
    t.High = "1124 749";
    t.Tuples = {"地表面,3.5"};
    const DemGrid g = ReadDemXml(t.Xml(), "FG-GML-5339-35-96-DEM1A-20250227.xml");
    EXPECT_TRUE(g.Ticks.Exact);
    // 139.7 degrees are 139 degrees 42', and a minute is 60 x 36000 = 2160000 ticks.
    EXPECT_EQ(g.Ticks.West, 139 * 129600000LL + 42 * 2160000LL);
    // The text 35.666666667 lies about 3.3e-10 degrees, or 0.04 tick, north of 35 degrees 40', so
    // rounding to the nearest tick recovers the true corner.
    EXPECT_EQ(g.Ticks.North, 35 * 129600000LL + 40 * 2160000LL);
    // The width of 0.0125 degrees is 1620000 ticks over 1125 columns and the height 1080000 ticks
    // over 750 rows, 1440 in both directions.
    EXPECT_EQ(g.Ticks.ColumnStep, 1440);
    EXPECT_EQ(g.Ticks.RowStep, 1440);
    EXPECT_EQ(g.Geo.North, 35.0 + 40.0 / 60.0);
    EXPECT_EQ(g.Geo.ColumnStep, 0.04 / 3600.0);

    // A grid that cuts the envelope into no whole ticks keeps the envelope's
    // own degrees: cell size = extent / count.
    t.High = "6 2";
    // Seven columns would cut 1620000 ticks into 231428.57 each, so the lattice is not exact even
    // though the 3 rows get a whole 360000. The same count in a 5 m tile is an error instead, as
    // the last test here shows.
    const DemGrid odd = ReadDemXml(t.Xml(), "FG-GML-5339-35-96-DEM1A-20250227.xml");
    EXPECT_FALSE(odd.Ticks.Exact);
    EXPECT_EQ(odd.Geo.West, 139.7);
    EXPECT_EQ(odd.Geo.North, 35.666666667);
    EXPECT_EQ(odd.Geo.ColumnStep, (139.7125 - 139.7) / 7);
    EXPECT_EQ(odd.Geo.RowStep, (35.666666667 - 35.658333333) / 3);
}

TEST(XmlDem, HeightsAreTheFloatsFromCharsReads)
{
    // Every form a height takes, and the edges of the hand-read one: a
    // million tuples in a 1 m tile, each compared with std::from_chars.
    std::vector<std::string> values;
    // Heights with two decimals from -999.99 to 999.98, in steps of 0.07.
    for (int i = -99999; i <= 99999; i += 7) {
        const int whole = i / 100, cents = (i < 0 ? -i : i) % 100;
        // Division truncates toward zero, so i = -4 gives a whole part of 0 and loses its sign,
        // which is put back here to write -0.04. From -1.00 downwards to_string writes the sign
        // itself.
        const std::string sign = i < 0 && whole == 0 ? "-" : "";
        values.push_back(sign + std::to_string(whole) + "." + (cents < 10 ? "0" : "") + std::to_string(cents));
    }
    for (int i = 0; i < 200000; ++i) {
        // The unsigned product wraps at 2^32 by the rules of the language, and the odd factor
        // keeps the 200000 results distinct modulo 2^24. Integers of this size fit a float
        // exactly, so the rounding under test comes from the decimals.
        const unsigned m = (static_cast<unsigned>(i) * 2654435761u) % 16777216u;  // mantissas below 2^24
        std::string digits = std::to_string(m);
        const std::size_t decimals = static_cast<std::size_t>(i % 7);
        // Pads with zeros until a digit is left before the point: 42 with 5 decimals becomes
        // 000042 and then 0.00042. Without it, digits shorter than the decimals would make the
        // unsigned subtraction below wrap.
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        values.push_back((i % 3 ? "" : "-") + digits.substr(0, digits.size() - decimals) + "." +
                         digits.substr(digits.size() - decimals));
    }
    // The edges: 2^24 and 2^24 + 1, of which a float holds only the first; long runs of digits;
    // exponents; zeros with and without a sign; a point with no digit on one side; leading zeros;
    // and both ends of the normal float range.
    for (const char* v : {"16777216", "16777217.0", "1677721.7", "0.1234567", "12345678", "123456789",
                          "99999999.9", "1e2", "-2.5E-1", "0", "-0", "-0.00", "7.", "-9999", "-9999.",
                          "-9999.0", "-9999.00", ".5", "000123.40", "3.4028234e38", "1.17549435e-38"})
        values.push_back(v);
    const std::size_t columns = 1000;
    // Rounds up so that a part row still gets its cells: 228593 values need 229 rows, and the last
    // 407 cells stay without a tuple.
    const std::size_t rows = (values.size() + columns - 1) / columns;
    TileText t;
    // The type has to be the 1 m one: 229 rows do not divide the mesh's 1080000 ticks evenly, and
    // a 5 m tile would be refused for that.
    t.Type = "1mメッシュ（標高）";
    t.High = std::to_string(columns - 1) + " " + std::to_string(rows - 1);
    for (const std::string& v : values) t.Tuples.push_back("その他," + v);
    const DemGrid g = ReadDemXml(t.Xml(), "FG-GML-5238-74-00-DEM1A-20250227.xml");
    std::size_t differing = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        float expected = 0.0f;
        std::from_chars(values[i].data(), values[i].data() + values[i].size(), expected);
        // Compares bits rather than values, so -0 and 0 count as different. The counter rises on
        // every mismatch but only the first five are printed; the check after the loop fails on
        // the total.
        if (std::memcmp(&expected, &g.Heights[i], sizeof expected) != 0 && differing++ < 5)
            ADD_FAILURE() << values[i] << " reads " << g.Heights[i] << ", from_chars " << expected;
    }
    EXPECT_EQ(differing, 0u);
}

TEST(XmlDem, ListLongerThanTheGridIsAnErrorNamingTheFile)
{
    struct Case {
        const char* What;
        std::string Start;
        // The start point 1 2 is cell 2 x 5 + 1 = 11 and leaves 4 cells, so 5 tuples are one too
        // many, just as 16 are from 0 0.
        int Tuples;
    };
    const Case cases[] = {
        {"more tuples than cells", "0 0", 16},
        {"more than the cells after the start point", "1 2", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TileText t;
        t.Start = c.Start;
        for (int i = 0; i < c.Tuples; ++i) t.Tuples.push_back("地表面,1");
        try {
            ReadDemXml(t.Xml(), "data/long.xml");
            ADD_FAILURE() << "read";
        } catch (const korvale::base::Error& e) {
            EXPECT_EQ(KindOf(e), DemErrorKind::Invalid);
            // Path() gives the name as it was passed, so a caller need not cut it out of the
            // message, which begins with it.
            EXPECT_EQ(e.Path(), "data/long.xml");
            EXPECT_EQ(std::string(e.what()).rfind("data/long.xml: its tuple list", 0), 0u) << e.what();
        }
    }
}

TEST(XmlDem, WhatIsNoDemOrIsBrokenIsNamedAndTold)
{
    // A root element in the right namespace, so that the cases built on it are refused for what
    // they hold and not for their root.
    const std::string fgd = "<Dataset xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" "
                            "xmlns:gml=\"http://www.opengis.net/gml/3.2\">";
    TileText good;
    good.Tuples = {"地表面,1"};
    // Changes the first place where the text stands in a freshly built good tile. The text must
    // occur, since replace throws std::out_of_range when find returns npos. The change comes after
    // Xml() has chosen its encoding, so the EUC-JP case alters only the declared name and the
    // bytes stay UTF-8.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string x = good.Xml();
        x.replace(x.find(from), from.size(), to);
        return x;
    };
    TileText offEarth = good;
    offEarth.Type = "1mメッシュ（標高）";
    // A 1 m tile takes its lattice from the envelope, so this latitude matters to the conversion
    // to ticks, where 1e300 x 129600000 is far past what a 64-bit integer holds.
    offEarth.Lower = "-1e300 138.5";
    struct Case {
        const char* What;
        // The UTF-16 case is filled from a C string and so ends at its first zero byte: three
        // bytes remain, the byte order mark and the opening bracket, which must be enough to name
        // the encoding.
        std::string Bytes;
        // NotDem is for input that is no DEM document, such as another product or no XML; Invalid
        // is for a tile that is broken or in a form the reader refuses. A tile cut short is
        // therefore Invalid, but an empty file is NotDem.
        DemErrorKind Kind;
        const char* Says;
    };
    const Case cases[] = {
        {"another GSI product", "<?xml version=\"1.0\"?>" + fgd + "<gml:name>x</gml:name><BldA gml:id=\"K1\">"
                                "<type>普通建物</type></BldA></Dataset>",
         DemErrorKind::NotDem, "BldA"},
        {"a dataset of nothing", fgd + "</Dataset>", DemErrorKind::NotDem, "holds none"},
        {"another document", "<html><body>x</body></html>", DemErrorKind::NotDem, "root element"},
        {"the DEM names in no namespace", with("xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" ", ""),
         DemErrorKind::NotDem, "root element"},
        {"no XML", "PK\x03\x04 not a tile", DemErrorKind::NotDem, "not XML"},
        {"an empty file", "", DemErrorKind::NotDem, "not XML"},
        {"a tile cut inside its list", good.Xml().substr(0, good.Xml().find("地表面,1") + std::strlen("地表面,1")),
         DemErrorKind::Invalid, "tuple list"},
        {"a tile cut after its list", good.Xml().substr(0, good.Xml().find("</gml:DataBlock>")),
         DemErrorKind::Invalid, "well-formed"},
        {"an unknown class", with("地表面,1", "地面,1"), DemErrorKind::Invalid, "class"},
        {"a height that is no number", with("地表面,1", "地表面,1x"), DemErrorKind::Invalid, "no number"},
        {"a missing height", with("地表面,1", "地表面,"), DemErrorKind::Invalid, "no number"},
        {"markup inside the list", with("地表面,1", "地表面,1<!-- x -->"), DemErrorKind::Invalid, "markup"},
        {"an unknown type", with("5mメッシュ（標高）", "2mメッシュ（標高）"), DemErrorKind::Invalid, "type"},
        {"a code that names no mesh", with("<mesh>52387400", "<mesh>52387A00"), DemErrorKind::Invalid,
         "names no mesh"},
        {"an envelope off its mesh", with("35.25 138.5", "35.25 138.4875"), DemErrorKind::Invalid, "envelope"},
        // Found by the fuzzer: a 1 m tile's corners in ticks overflowed.
        {"a 1 m envelope off the earth", offEarth.Xml(), DemErrorKind::Invalid, "off the earth"},
        {"a grid not cutting the mesh into ticks", with("<gml:high>4 2", "<gml:high>6 2"), DemErrorKind::Invalid,
         "whole ticks"},
        {"a start point outside the grid", with("<gml:startPoint>0 0", "<gml:startPoint>5 0"),
         DemErrorKind::Invalid, "outside"},
        {"another sequence", with("+x-y", "+y+x"), DemErrorKind::Invalid, "sequence"},
        {"two DEMs", with("</Dataset>", "<DEM/></Dataset>"), DemErrorKind::Invalid, "more than one DEM"},
        {"EUC-JP", with("UTF-8", "EUC-JP"), DemErrorKind::Invalid, "EUC-JP"},
        {"UTF-16", "\xFF\xFE<\0?\0", DemErrorKind::Invalid, "UTF-16"},
        {"a grid too large to hold", with("<gml:high>4 2", "<gml:high>99999 99999"), DemErrorKind::Invalid,
         "more than this reader takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The full read must fail in each case. The metadata read may succeed, but if it throws,
        // it has to give the same kind and the same words.
        for (const bool whole : {true, false}) {
            try {
                if (whole) ReadDemXml(c.Bytes, "in/tile.xml");
                else ReadDemXmlInfo(c.Bytes, "in/tile.xml");
                // The metadata alone reads well where the fault is in or after the list.
                if (whole) ADD_FAILURE() << "read";
            } catch (const korvale::base::Error& e) {
                EXPECT_EQ(KindOf(e), c.Kind) << e.what();
                EXPECT_EQ(std::string(e.what()).rfind("in/tile.xml: ", 0), 0u) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
