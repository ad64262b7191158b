// Loading mesh files written into temporary directories: the slot's points,
// outline and scene center, the info lines and listing, the line rules, and
// every kind of bad input.
#include "mesh/MeshLoader.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "base/Cp932.h"
#include "block/Export.h"
#include "block/Listing.h"
#include "geo/GeoConv.h"
#include "support/TestSupport.h"

namespace korvale::mesh {
namespace {

using korvale::test::TempDir;

// The parts are kept as text, not numbers, so a test can write digits, blanks or arbitrary bytes
// into a header. The widths matter: Header() overwrites as many characters as a string holds, so a
// longer part would spill into the field beside it.
struct Angle {
    std::string Degrees, Minutes, Seconds;  // 3, 2 and 2 characters
};

// A mesh file as text: the header record and the data records, each line
// ended by LineEnd. Line L carries Height(L, k) in column k.
struct MeshFile {
    std::string BlockCode = "533945";
    Angle LowerLeftLatitude{"035", "20", "00"}, LowerLeftLongitude{"139", "37", "30"};
    Angle UpperRightLatitude{"035", "25", "00"}, UpperRightLongitude{"139", "45", "00"};
    // Five characters of two CP932 bytes each and ten blanks fill the 20-byte field. The padding
    // is counted in bytes after the conversion, not in UTF-8 characters.
    std::string RegionName = base::Utf8ToCp932("テスト地域") + std::string(10, ' ');
    // The count the header claims, three characters wide. It is independent of DataLines, the
    // number of lines Text() really writes, so a test can make the two disagree; a test that wants
    // a well-formed file of another size must change both.
    std::string RowCount = "  4";
    int DataLines = 4;
    std::string LineEnd = "\r\n";
    std::function<long(int line, int column)> Height = [](int line, int k) { return line * 100 + k; };

    std::string Header() const
    {
        // 145 blanks end just after the row count at 142..144. Since put() replaces exactly as
        // many characters as it writes, fields of the right width leave this length unchanged, and
        // whatever no field covers stays blank.
        std::string h(145, ' ');
        auto put = [&](std::size_t at, const std::string& text) { h.replace(at, text.size(), text); };
        put(0, BlockCode);
        const Angle* angles[] = {&LowerLeftLatitude, &LowerLeftLongitude, &UpperRightLatitude,
                                 &UpperRightLongitude};
        for (std::size_t n = 0; n < 4; ++n) {
            // The four angles follow each other in steps of 7 characters (3 + 2 + 2): degrees at
            // 29, 36, 43 and 50, minutes 3 further on and seconds 5 further on. The order in
            // angles[] is therefore the order in the file: latitude before longitude, lower left
            // before upper right.
            put(29 + 7 * n, angles[n]->Degrees);
            put(32 + 7 * n, angles[n]->Minutes);
            put(34 + 7 * n, angles[n]->Seconds);
        }
        put(58, RegionName);
        put(142, RowCount);
        return h;
    }

    // Nine characters of line number and 200 fields of five make 1,009 characters, so column k
    // starts at 9 + 5k and the last field ends at position 1008. Lines are numbered from 1, the
    // first one after the header.
    std::string DataLine(int line) const
    {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%9d", line);
        std::string text = prefix;
        for (int k = 0; k < MeshColumns; ++k) {
            char field[16];
            std::snprintf(field, sizeof field, "%5ld", Height(line, k));
            text += field;
        }
        return text;
    }

    std::string Text() const
    {
        std::string text = Header() + LineEnd;
        for (int line = 1; line <= DataLines; ++line) text += DataLine(line) + LineEnd;
        return text;
    }
};

// A file loaded into slot 0 of a store of its own.
struct Loaded {
    // On the heap because Load works on this store by reference: the address stays the same when a
    // Loaded is moved or returned. Declared before Load, so it is also destroyed after it.
    std::unique_ptr<block::MeshStore> Store = std::make_unique<block::MeshStore>();
    std::unique_ptr<MeshLoad> Load;
    std::string Text;  // the text export of the whole block

    const block::MeshPoint* Points() const { return Store->Points[0].get(); }
};

// Runs a whole load: Start() reads the header and sizes the slot, then ConvertNextRow() converts
// one row per call until it returns false. The text is exported only after that, so it covers
// every row. An error from the loader passes through to the calling test.
Loaded LoadFile(const std::filesystem::path& path)
{
    Loaded loaded;
    loaded.Load = std::make_unique<MeshLoad>(*loaded.Store, 0, path.string());
    loaded.Load->Start();
    while (loaded.Load->ConvertNextRow()) {
    }
    loaded.Text = block::TextExportBytes(loaded.Load->InfoLines(), block::ViewOfSlot(*loaded.Store, 0));
    return loaded;
}

// Writes the text under the given name and loads it. Repeated calls with the default name
// overwrite the same a.mem, which does no harm to earlier results because their points and text
// are already in memory.
Loaded LoadText(const TempDir& dir, const std::string& text, const std::string& name = "a.mem")
{
    korvale::test::WriteFileBytes(dir / name, text);
    return LoadFile(dir / name);
}

// Splits at CR LF only, so a lone CR or LF stays inside its line. After the loop start stands
// behind the last CR LF; if bytes remain there, the export did not end its last line and the
// calling test fails. Empty input gives no lines.
std::vector<std::string> CrLfLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "text after the last CR LF";
    return lines;
}

// Formats two doubles with a decimal point whatever locale the test process has set. The previous
// locale name is copied into a string first, because the pointer setlocale returns may not outlive
// the next setlocale call.
std::string CFormat(const char* format, double a, double b)
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    std::setlocale(LC_NUMERIC, previous.c_str());
    return buffer;
}

TEST(MeshLoad, AHundredAndFiftyRowBlock)
{
    TempDir dir;
    MeshFile file;
    file.RowCount = "150";
    file.DataLines = 150;
    file.Height = [](int line, int k) { return (line * 37 + k * 11) % 5000 - 100; };
    const Loaded loaded = LoadText(dir, file.Text());
    const block::MeshStore& store = *loaded.Store;

    EXPECT_EQ(store.PointCounts[0], 30000);
    EXPECT_EQ(store.ConvertedCounts[0], 30000);
    EXPECT_TRUE(loaded.Load->Finished());
    EXPECT_EQ(loaded.Load->RowsDone(), 150);

    const auto lines = CrLfLines(loaded.Text);
    // Eight info lines and 150 x 200 = 30,000 listing lines. Points are stored from the south but
    // records are numbered from the north, so the first listing line, lines[8], is record 150 and
    // the last is record 1.
    ASSERT_EQ(lines.size(), 30008u);
    EXPECT_EQ(lines[8].substr(0, 15), "00150/00001 - [");
    EXPECT_EQ(lines.back().substr(0, 15), "00001/00200 - [");

    // Point 0 is the south-west grid point, on the lower-left corner itself.
    const block::MeshPoint* p = loaded.Points();
    EXPECT_EQ(p[0].x, store.Outlines[0][0].x);
    EXPECT_EQ(p[0].z, store.Outlines[0][0].z);
    // Point 29,999 is the north-east one: row 149, column 199.
    const MeshHeader& h = loaded.Load->Header();
    double n = 0, e = 0;
    // The steps divide the sheet by 150 rows and 200 columns, not by 149 and 199, so the last
    // point lies one step short of the upper-right corner in both directions. Only point 0 falls
    // on a corner.
    geo::LatLonToPlane(h.LowerLeftLatitude + 149 * loaded.Load->LatitudeStep(),
                       h.LowerLeftLongitude + 199 * loaded.Load->LongitudeStep(), n, e,
                       loaded.Load->Zone());
    // The plane coordinates come back in kilometres and a scene unit is 10 m, hence the factor
    // 100. East becomes x and north becomes -z.
    EXPECT_NEAR(p[29999].x, e * 100, 1e-3);
    EXPECT_NEAR(p[29999].z, -n * 100, 1e-3);
    EXPECT_FLOAT_EQ(p[29999].y, static_cast<float>(file.Height(1, 199)) * 0.01f);
    EXPECT_FLOAT_EQ(p[0].y, static_cast<float>(file.Height(150, 0)) * 0.01f);
}

// Round corners make the steps easy to follow: 0.1 degrees over 4 rows is 0.025, and 0.2 degrees
// over 200 columns is 0.001. Each line has a single height, line x 100, which loads as y = line,
// so y alone tells which line a row came from.
TEST(MeshLoad, RowsAndColumnsOfAFourRowBlock)
{
    TempDir dir;
    MeshFile file;
    file.LowerLeftLatitude = {"035", "00", "00"};
    file.UpperRightLatitude = {"035", "06", "00"};  // 35.1
    file.LowerLeftLongitude = {"139", "00", "00"};
    file.UpperRightLongitude = {"139", "12", "00"};  // 139.2
    file.Height = [](int line, int) { return line * 100; };
    const Loaded loaded = LoadText(dir, file.Text());

    EXPECT_NEAR(loaded.Load->LatitudeStep(), 0.025, 1e-14);
    EXPECT_NEAR(loaded.Load->LongitudeStep(), 0.001, 1e-14);
    const block::MeshPoint* p = loaded.Points();
    const int zone = loaded.Load->Zone();
    for (int i = 0; i < 4; ++i) {
        // Row i lies at 35.0 + 0.025 i and is held by line 4 - i.
        const int line = 4 - i;
        for (int k : {0, 1, 100, 199}) {
            double n = 0, e = 0;
            geo::LatLonToPlane(35.0 + 0.025 * i, 139.0 + 0.001 * k, n, e, zone);
            const block::MeshPoint& q = p[i * 200 + k];
            EXPECT_NEAR(q.z, -n * 100, 1e-3) << i << ' ' << k;
            EXPECT_NEAR(q.x, e * 100, 1e-3) << i << ' ' << k;
            EXPECT_EQ(q.y, static_cast<float>(line));
            char numbers[32];
            std::snprintf(numbers, sizeof numbers, "%05d/%05d", line, k + 1);
            // The record number in the listing equals the number of the line that held the row,
            // and the column is counted from 1. Row 0, column 0 of this block reads "00004/00001".
            EXPECT_EQ(block::ListingLineOfPoint(block::FullRowsView(p, 800, 4, MeshColumns), i * 200 + k).substr(0, 11), numbers);
        }
    }
    EXPECT_EQ(base::Cp932ToUtf8(loaded.Load->InfoLines()[6]), "移動  緯度:[  0.02500000] 経度:[  0.00100000]");
}

// The expected plane coordinates come from the same projection function the loader relies on, so
// this test covers order, sign, scaling and formatting. The projection itself is compared with
// independent figures in ColoursAndRowBoxesFollowThePoints.
TEST(MeshLoad, InfoLinesOutlineAndSceneCenter)
{
    TempDir dir;
    MeshFile file;
    file.LowerLeftLatitude = {"035", "30", "00"};
    file.LowerLeftLongitude = {"139", "45", "36"};
    file.UpperRightLatitude = {"035", "35", "00"};
    file.UpperRightLongitude = {"139", "52", "30"};
    const Loaded loaded = LoadText(dir, file.Text());
    const MeshLoad& load = *loaded.Load;

    ASSERT_EQ(load.Zone(), 9);
    const MeshHeader& h = load.Header();
    ASSERT_EQ(h.LowerLeftLatitude, 35.5);
    ASSERT_EQ(h.LowerLeftLongitude, 139.76);
    double n1 = 0, e1 = 0, n2 = 0, e2 = 0;
    geo::LatLonToPlane(h.LowerLeftLatitude, h.LowerLeftLongitude, n1, e1, 9);
    geo::LatLonToPlane(h.UpperRightLatitude, h.UpperRightLongitude, n2, e2, 9);
    // Spacing is part of the comparison, including the blank that ends the fourth line and not the
    // third. The angles are the header's characters as they stand, while the plane and step values
    // are formatted from doubles; here the steps are 0.02083333 and 0.00057500 degrees.
    const std::vector<std::string> expected = {
        "日本測地系基準点[9]",
        "",
        "地図から見た左下 緯度:[035.30:00] 経度:[139.45:36]",
        "地図から見た右上 緯度:[035.35:00] 経度:[139.52:30] ",
        CFormat("直行座標系左下 緯度:[%12.8f] 経度:[%12.8f]", n1 * 100, e1 * 100),
        CFormat("直行座標系右上 緯度:[%12.8f] 経度:[%12.8f]", n2 * 100, e2 * 100),
        CFormat("移動  緯度:[%12.8f] 経度:[%12.8f]", (h.UpperRightLatitude - h.LowerLeftLatitude) / 4,
                (h.UpperRightLongitude - h.LowerLeftLongitude) / 200),
        "ROW / COL  - [緯度                 経度                 高さ              ]",
    };
    ASSERT_EQ(load.InfoLines().size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        // Compared as CP932 bytes, which is what the export holds, and then once more as UTF-8, so
        // a mismatch can be read in the test's output.
        EXPECT_EQ(load.InfoLines()[n], base::Utf8ToCp932(expected[n])) << "line " << n + 1;
        EXPECT_EQ(base::Cp932ToUtf8(load.InfoLines()[n]), expected[n]) << "line " << n + 1;
    }

    // Corners south-west, north-west, north-east, south-east at y = 0; north is -z.
    const auto& outline = loaded.Store->Outlines[0];
    // Scaled as doubles and narrowed to float at the end. The corners are compared for equality,
    // so doing the multiplication in float could differ in the last bit.
    const float x1 = static_cast<float>(e1 * 100), x2 = static_cast<float>(e2 * 100);
    const float z1 = static_cast<float>(-(n1 * 100)), z2 = static_cast<float>(-(n2 * 100));
    const float corners[4][2] = {{x1, z1}, {x1, z2}, {x2, z2}, {x2, z1}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(outline[c].x, corners[c][0]) << c;
        EXPECT_EQ(outline[c].y, 0.0f) << c;
        EXPECT_EQ(outline[c].z, corners[c][1]) << c;
    }
    // The center is the middle of the two corners: (e1 + e2) / 2 x 100 is (e1 + e2) x 50, and z
    // has the opposite sign of north.
    EXPECT_DOUBLE_EQ(loaded.Store->SceneCenterX, (e1 + e2) * 50);
    EXPECT_DOUBLE_EQ(loaded.Store->SceneCenterZ, -(n1 + n2) * 50);
    EXPECT_EQ(loaded.Store->FileNames[0], (dir / "a.mem").string());
}

// Height fields (tenths of a metre) and the colour bytes of their bands, read
// by hand off the band table: y = field / 100 units, band (trunc(y) div 20)
// rem 20, the sea colour at y <= -20.
struct ColourCase {
    long Field;
    std::uint8_t R, G, B;
};
// The entries sit on both sides of the band edges. Truncation goes towards zero, so -19.99 and
// 19.99 both give band 0, which is therefore 40 units wide where the others are 20; exactly -20
// already belongs to the sea.
constexpr ColourCase ColourCases[] = {
    {-2500, 10, 30, 110},   // y -25: sea
    {-2000, 10, 30, 110},   // y -20: sea
    {-1999, 120, 255, 153}, // y -19.99: band 0
    {-500, 120, 255, 153},  // y -5: band 0
    {0, 120, 255, 153},     // band 0
    {1999, 120, 255, 153},  // y 19.99: band 0
    {2000, 120, 40, 40},    // y 20: band 1
    {3999, 120, 40, 40},    // y 39.99: band 1
    {4000, 52, 92, 255},    // y 40: band 2
    {21000, 255, 0, 255},   // y 210: band 10
    {39950, 144, 140, 255}, // y 399.5: band 19
    {40000, 120, 255, 153}, // y 400: band 0 again
    {99999, 102, 0, 255},   // y 999.99: 999 div 20 = 49, rem 20 = 9
};
constexpr int ColourCaseCount = static_cast<int>(std::size(ColourCases));

TEST(MeshLoad, ColoursAndRowBoxesFollowThePoints)
{
    TempDir dir;
    MeshFile file;
    // Each row starts with the table, shifted by its line; the rest is 100 m.
    file.Height = [](int line, int k) {
        return k < ColourCaseCount ? ColourCases[(k + line) % ColourCaseCount].Field : 1000L;
    };
    const Loaded loaded = LoadText(dir, file.Text());
    const block::MeshStore& store = *loaded.Store;

    // The rows' extremes in scene units (10 m), from GeographicLib's exact
    // transverse Mercator (Bessel, k0 = 1, zone 9 origin 36 N 139 50 E) over
    // the 200 points of each row: the western column has the least x and, as
    // the farthest from the central meridian, the greatest northing (least z).
    // Heights by hand: -25 and 999.99 in every row.
    struct BoxCase {
        float MinX, MaxX, MinZ, MaxZ;
    };
    // Ordered like the stored rows, southernmost first, so z falls from one to the next. The rows
    // are 5 / 4 minutes of latitude apart, about 2,311 m or 231.1 units, as between 7394.08 and
    // 7162.96. x is negative because the sheet lies west of the zone's meridian.
    constexpr BoxCase Boxes[] = {
        {-1893.867466f, -763.228118f, 7394.079884f, 7395.747771f},
        {-1893.381332f, -763.032208f, 7162.964518f, 7164.632831f},
        {-1892.894948f, -762.836196f, 6931.848356f, 6933.517096f},
        {-1892.408313f, -762.640083f, 6700.731400f, 6702.400565f},
    };
    constexpr float FloatStep = 1e-3f;  // about two float steps at 7,000
    for (int i = 0; i < 4; ++i) {
        const int line = 4 - i;
        for (int k = 0; k < 200; ++k) {
            const int q = i * 200 + k;
            // Must repeat the rule in file.Height above. Columns after the table have y = 10,
            // which is band 0; the 0 in the Field place is not compared.
            const ColourCase expected =
                k < ColourCaseCount ? ColourCases[(k + line) % ColourCaseCount] : ColourCase{0, 120, 255, 153};
            // Colours are three bytes per point, red, green and blue in turn, in the same order as
            // the points.
            ASSERT_EQ(store.Colors[0][3 * q], expected.R) << "row " << i << " column " << k;
            ASSERT_EQ(store.Colors[0][3 * q + 1], expected.G) << "row " << i << " column " << k;
            ASSERT_EQ(store.Colors[0][3 * q + 2], expected.B) << "row " << i << " column " << k;
        }
        const block::RowBox& stored = store.RowBoxes[0][i];
        EXPECT_NEAR(stored.Min.x, Boxes[i].MinX, FloatStep) << "row " << i;
        EXPECT_NEAR(stored.Max.x, Boxes[i].MaxX, FloatStep) << "row " << i;
        EXPECT_NEAR(stored.Min.z, Boxes[i].MinZ, FloatStep) << "row " << i;
        EXPECT_NEAR(stored.Max.z, Boxes[i].MaxZ, FloatStep) << "row " << i;
        EXPECT_EQ(stored.Min.y, -25.0f) << "row " << i;
        EXPECT_FLOAT_EQ(stored.Max.y, 999.99f) << "row " << i;
    }
}

// Follows the slot's state through a load in steps, in a slot other than 0. The constructor
// records only the file name, Start() sets the point count to its final value, and ConvertedCounts
// then grows by 200 per row. Code that reads the slot during a load must go by ConvertedCounts,
// since points beyond it are still zeros.
TEST(MeshLoad, RowsAreConvertedOneAtATime)
{
    TempDir dir;
    korvale::test::WriteFileBytes(dir / "a.mem", MeshFile{}.Text());
    block::MeshStore store;
    MeshLoad load(store, 7, (dir / "a.mem").string());
    EXPECT_EQ(store.FileNames[7], (dir / "a.mem").string());
    EXPECT_EQ(store.PointCounts[7], 0);
    load.Start();
    EXPECT_EQ(store.PointCounts[7], 800);
    EXPECT_EQ(store.ConvertedCounts[7], 0);
    // Not yet converted points are zeros at the origin.
    EXPECT_EQ(store.Points[7][799].x, 0.0f);
    for (int row = 1; row <= 4; ++row) {
        EXPECT_FALSE(load.Finished());
        // True means that a row was converted by this call, and that includes the last row. Only
        // the call after it returns false, and that call changes nothing.
        EXPECT_TRUE(load.ConvertNextRow());
        EXPECT_EQ(store.ConvertedCounts[7], 200 * row);
        EXPECT_EQ(load.RowsDone(), row);
    }
    EXPECT_TRUE(load.Finished());
    EXPECT_FALSE(load.ConvertNextRow());
    EXPECT_EQ(store.ConvertedCounts[7], 800);
}

// Each variant must give the same text export as the CR LF file. That export holds the info lines
// and every point, so a line lost, split or counted twice would show.
TEST(MeshLoad, LineEndsAndExtraLinesChangeNothing)
{
    TempDir dir;
    MeshFile file;
    const std::string reference = LoadText(dir, file.Text(), "ref.mem").Text;
    for (const std::string end : {"\n", "\r"}) {
        file.LineEnd = end;
        EXPECT_EQ(LoadText(dir, file.Text()).Text, reference) << "line end " << int(end[0]);
    }
    file.LineEnd = "\r\n";
    std::string text = file.Text();
    EXPECT_EQ(LoadText(dir, text.substr(0, text.size() - 2)).Text, reference) << "no final line end";
    EXPECT_EQ(LoadText(dir, text + file.DataLine(99) + "\r\n" + "junk\r\n").Text, reference)
        << "lines after the last data line";
    // Mixed line ends: CR LF, LF, CR.
    std::string mixed = file.Header() + "\r\n" + file.DataLine(1) + "\n" + file.DataLine(2) + "\r" +
                        file.DataLine(3) + "\r\n" + file.DataLine(4);
    EXPECT_EQ(LoadText(dir, mixed).Text, reference) << "mixed line ends";
}

// The nine bytes before the first field are filled with signs, digits and letters, and 2,000
// sevens follow the last field at 1004..1008. Reading from a wrong position, or past the end of
// the field, would change a height.
TEST(MeshLoad, OnlyPositionsNineTo1008OfADataLineCount)
{
    TempDir dir;
    MeshFile file;
    const std::string reference = LoadText(dir, file.Text(), "ref.mem").Text;
    std::string text = file.Header() + "\r\n";
    for (int line = 1; line <= 4; ++line) {
        std::string record = file.DataLine(line);
        record.replace(0, 9, "#-+9.e ab");
        text += record + std::string(2000, '7') + "\r\n";
    }
    EXPECT_EQ(LoadText(dir, text).Text, reference);
}

TEST(MeshLoad, ShortLinesReadAsBlanks)
{
    TempDir dir;
    MeshFile file;
    std::string text = file.Header() + "\r\n";
    for (int line = 1; line <= 4; ++line)
        text += file.DataLine(line).substr(0, 9 + 5 * 3 + 4) + "\r\n";  // three heights and 4 of 5 characters
    // Each line is cut to 28 characters: the prefix, three full fields and four characters of the
    // fourth. The missing character reads as a blank, so "  403" becomes "  40 ", which is 40 and
    // y = 0.4, not 4.03.
    const Loaded loaded = LoadText(dir, text);
    const block::MeshPoint* p = loaded.Points();
    // Row 0 is line 4: heights 400, 401, 402, then "  40" of "  403".
    EXPECT_EQ(p[0].y, 4.0f);
    EXPECT_EQ(p[2].y, 4.02f);
    EXPECT_EQ(p[3].y, 0.4f);
    // Row 3 is line 1: "  10" of "  103".
    EXPECT_EQ(p[600 + 3].y, 0.1f);
    for (int k = 4; k < 200; ++k) ASSERT_EQ(p[600 + k].y, 0.0f) << k;
    // An empty data line is all zeros.
    std::string blankRows = file.Header() + "\r\n\r\n\r\n\r\n\r\n";
    // Of the five CR LF after the header the first ends the header itself and the other four are
    // empty data lines. They count as lines, so all four rows exist and no missing line is
    // reported.
    const Loaded blank = LoadText(dir, blankRows);
    EXPECT_EQ(blank.Store->ConvertedCounts[0], 800);
    for (int q = 0; q < 800; ++q) ASSERT_EQ(blank.Points()[q].y, 0.0f);
}

// Only the count is bad here; the four data lines are present. Text without a leading number
// converts to 0 and is refused like a written 0. The slot must stay without points after the
// error.
TEST(MeshLoad, RefusesARowCountOfZeroOrLess)
{
    TempDir dir;
    MeshFile file;
    for (const std::string rows : {"  0", "-12", "   ", "-0 ", "abc"}) {
        file.RowCount = rows;
        korvale::test::WriteFileBytes(dir / "a.mem", file.Text());
        block::MeshStore store;
        MeshLoad load(store, 0, (dir / "a.mem").string());
        try {
            load.Start();
            ADD_FAILURE() << "RowCount \"" << rows << "\" accepted";
        } catch (const base::Error& error) {
            EXPECT_NE(std::string(error.what()).find((dir / "a.mem").string()), std::string::npos);
            EXPECT_NE(std::string(error.what()).find("grid rows"), std::string::npos) << error.what();
        }
        // The six lines need only the header and the projected corners. The seventh shows the
        // latitude step, which is divided by the row count and so has to wait for the check.
        EXPECT_EQ(load.InfoLines().size(), 6u) << "the lines written before the check stay";
        EXPECT_EQ(store.PointCounts[0], 0);
        EXPECT_EQ(store.Points[0], nullptr);
        // After a failed Start() ConvertNextRow() returns false just as it does at the end of a
        // load. A caller has to ask Finished() to tell the two apart.
        EXPECT_FALSE(load.ConvertNextRow());
        EXPECT_FALSE(load.Finished());
    }
    // A header that ends before position 142 has no row count either.
    korvale::test::WriteFileBytes(dir / "b.mem", file.Header().substr(0, 100) + "\r\n");
    block::MeshStore store;
    MeshLoad load(store, 0, (dir / "b.mem").string());
    EXPECT_THROW(load.Start(), base::Error);
}

// A short header showed its missing angle digits as empty text, not blanks.
TEST(MeshLoad, AShortHeaderShowsItsMissingDigitsAsBlanks)
{
    TempDir dir;
    // 40 bytes end inside the lower-left longitude's minutes: "3" of "37".
    korvale::test::WriteFileBytes(dir / "a.mem", MeshFile().Header().substr(0, 40) + "\r\n");
    block::MeshStore store;
    MeshLoad load(store, 0, (dir / "a.mem").string());
    EXPECT_THROW(load.Start(), base::Error);  // no row count either
    // Start() throws for the missing row count, but only after it has written the info lines, so
    // they can still be read. The size is asserted first because the next two checks index into
    // them.
    ASSERT_GE(load.InfoLines().size(), 4u);
    EXPECT_EQ(base::Cp932ToUtf8(load.InfoLines()[2]), "地図から見た左下 緯度:[035.20:00] 経度:[139.3 :  ]");
    EXPECT_EQ(base::Cp932ToUtf8(load.InfoLines()[3]), "地図から見た右上 緯度:[   .  :  ] 経度:[   .  :  ] ");
}

TEST(MeshLoad, AFileWithoutAnyLine)
{
    TempDir dir;
    korvale::test::WriteFileBytes(dir / "empty.mem", "");
    block::MeshStore store;
    MeshLoad load(store, 0, (dir / "empty.mem").string());
    try {
        load.Start();
        ADD_FAILURE() << "empty file accepted";
    } catch (const base::Error& error) {
        EXPECT_EQ(error.Path(), (dir / "empty.mem").string());
        EXPECT_NE(std::string(error.what()).find("no line"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(load.InfoLines().empty());
    EXPECT_EQ(store.PointCounts[0], 0);
}

// A missing file and a directory are both reported by Start(), not by the constructor, which has
// already put the name into the slot. Only the path at the front of the message is compared,
// because the reason differs between the two cases.
TEST(MeshLoad, AFileThatCannotBeRead)
{
    TempDir dir;
    for (const auto& path : {dir / "gone.mem", dir.Path()}) {
        block::MeshStore store;
        MeshLoad load(store, 3, path.string());
        try {
            load.Start();
            ADD_FAILURE() << path << " read";
        } catch (const base::Error& error) {
            EXPECT_EQ(error.Path(), path.string());
            EXPECT_EQ(std::string(error.what()).rfind(path.string() + ": ", 0), 0u) << error.what();
        }
        EXPECT_EQ(store.FileNames[3], path.string());
        EXPECT_TRUE(load.InfoLines().empty());
    }
}

// Start() does not compare the row count with the number of lines: it succeeds and sizes the slot
// for 5 x 200 points. The gap shows at the first conversion, because row 0 needs the last line.
// Line numbers in the message count data lines, without the header.
TEST(MeshLoad, FewerDataLinesThanRowCount)
{
    TempDir dir;
    MeshFile file;
    file.RowCount = "  5";
    file.DataLines = 3;
    korvale::test::WriteFileBytes(dir / "short.mem", file.Text());
    block::MeshStore store;
    MeshLoad load(store, 0, (dir / "short.mem").string());
    load.Start();
    EXPECT_EQ(load.InfoLines().size(), 8u);
    EXPECT_EQ(store.PointCounts[0], 1000);
    try {
        load.ConvertNextRow();
        ADD_FAILURE() << "missing line not reported";
    } catch (const base::Error& error) {
        // Row 0, the southernmost, is the file's line 5.
        const std::string text = error.what();
        EXPECT_NE(text.find((dir / "short.mem").string()), std::string::npos) << text;
        EXPECT_NE(text.find("line 5 is missing"), std::string::npos) << text;
    }
    // The failed row counts as not converted, and Finished() stays false.
    EXPECT_EQ(store.ConvertedCounts[0], 0);
    EXPECT_EQ(load.RowsDone(), 0);
    EXPECT_FALSE(load.Finished());
}

TEST(MeshLoad, NonShiftJisBytesStayBytes)
{
    TempDir dir;
    MeshFile file;
    file.RegionName = "\xFF\xFE\x80 broken \x81";
    file.RegionName.resize(20, ' ');
    // Three bytes, to keep the width of the degrees field. They are no number, but the load still
    // completes and the info line shows them unchanged.
    file.LowerLeftLatitude.Degrees = "\x82\xA0\xFF";
    const Loaded loaded = LoadText(dir, file.Text());
    EXPECT_EQ(loaded.Load->Header().RegionName, file.RegionName);
    // The expected line is put together from pieces, with the raw bytes joined in after the
    // conversion, because they are not valid UTF-8 to convert.
    EXPECT_EQ(loaded.Load->InfoLines()[2],
              base::Utf8ToCp932("地図から見た左下 緯度:[") + "\x82\xA0\xFF" + base::Utf8ToCp932(".20:00] 経度:[139.37:30]"));
}

#if defined(__linux__)
// The highest resident size the process has reached so far, which Linux gives in KiB. It does not
// fall when memory is freed, so a difference of two readings shows only growth beyond the earlier
// peak.
long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 50 MB header line and a 20 MB data line cost the loader no more memory
// than their first 1,011 bytes.
TEST(MeshLoad, HugeLinesCostNoMemory)
{
    TempDir dir;
    MeshFile file;
    file.RowCount = "  2";
    file.DataLines = 2;
    {
        std::ofstream out(dir / "huge.mem", std::ios::binary);
        // The file is written in 1 MiB pieces so that the test does not hold a huge line itself.
        // Doing so would raise the peak before the first reading and could hide what the loader
        // uses.
        const std::string chunk(1 << 20, 'x');
        out << file.Header();
        for (int n = 0; n < 50; ++n) out << chunk;
        out << "\r\n" << file.DataLine(1);
        for (int n = 0; n < 20; ++n) out << chunk;
        out << "\r\n" << file.DataLine(2) << "\r\n";
    }
    const long before = PeakResidentKiB();
    const Loaded huge = LoadFile(dir / "huge.mem");
    const long grown = PeakResidentKiB() - before;
    EXPECT_LT(grown, 8 * 1024) << "KiB";

    // Loaded after the second reading, so its memory is not part of the measured growth. Equal
    // text shows that the long tails were skipped up to the line end and not taken as further
    // lines.
    const Loaded normal = LoadText(dir, file.Text());
    EXPECT_EQ(huge.Text, normal.Text);
}
#endif

// The text export of a loaded block is its info lines and then its listing.
TEST(MeshLoad, TextExportIsTheInfoLinesThenTheListing)
{
    TempDir dir;
    const Loaded loaded = LoadText(dir, MeshFile{}.Text());
    const auto lines = CrLfLines(loaded.Text);
    ASSERT_EQ(lines.size(), 808u);
    for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(lines[n], loaded.Load->InfoLines()[n]);
    for (int q = 0; q < 800; ++q) ASSERT_EQ(lines[8 + q], block::ListingLineOfPoint(block::ViewOfSlot(*loaded.Store, 0), q));
}

// A small checked-in sheet (two rows, CP932 name, CR LF) and its two exports,
// which were written once with snprintf in the "C" locale from the projected
// points: compared byte for byte, also under a comma-decimal locale when the
// machine has one (the exports never follow it).
TEST(MeshLoad, ExportsMatchTheCheckedInFilesUnderAnyLocale)
{
    const auto data = korvale::test::SourceDir() / "tests" / "data" / "mesh";
    const std::string expectedText = korvale::test::ReadFileBytes(data / "small.txt");
    const std::string expectedCsv = korvale::test::ReadFileBytes(data / "small.csv");
    // The locale belongs to the whole process, so it is saved here as a copied string and restored
    // after the loop for the tests that follow.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // "" selects the locale of the environment. A locale that is not installed makes setlocale
    // return null and is skipped with a note, so on such a machine the comma-decimal case is not
    // covered.
    for (const char* locale : {"C", "de_DE.UTF-8", ""}) {
        if (!std::setlocale(LC_ALL, locale)) {
            std::printf("locale %s is not installed here\n", locale);
            continue;
        }
        const Loaded loaded = LoadFile(data / "small.mem");
        EXPECT_EQ(loaded.Text, expectedText) << "locale " << locale;
        EXPECT_EQ(block::CsvExportBytes(block::ViewOfSlot(*loaded.Store, 0)), expectedCsv)
            << "locale " << locale;
    }
    std::setlocale(LC_ALL, previous.c_str());
}

#ifndef _WIN32
// A FIFO put where a mesh file was found blocked the load for ever.
TEST(MeshLoad, AFifoIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "a.mem").c_str(), 0600), 0);
    const korvale::test::FifoRelease release(dir / "a.mem");
    block::MeshStore store;
    MeshLoad load(store, 0, (dir / "a.mem").string());
    try {
        // Opening a FIFO for reading normally waits until something opens it for writing, and
        // nothing does here. The refusal therefore has to come from Read() itself, before any data
        // is waited for.
        load.Read();
        ADD_FAILURE() << "a FIFO was read";
    } catch (const base::Error& error) {
        EXPECT_EQ(error.Path(), (dir / "a.mem").string());
        EXPECT_EQ(error.Reason(), "not a regular file");
    }
}
#endif

}  // namespace
}  // namespace korvale::mesh
