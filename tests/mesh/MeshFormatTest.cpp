// The record layout: fields cut by position and width, read with the C
// conversion rules, short records read as if padded with blanks.
#include "mesh/MeshFormat.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvale::mesh {
namespace {

// A record of blanks with text written at the given positions.
std::string Record(std::size_t length, const std::vector<std::pair<std::size_t, std::string>>& fields)
{
    std::string record(length, ' ');
    for (const auto& [position, text] : fields) record.replace(position, text.size(), text);
    return record;
}

std::string HeaderRecord()
{
    return Record(145, {{0, "533946"},
                        {29, "035"}, {32, "30"}, {34, "00"},
                        {36, "139"}, {39, "45"}, {41, "36"},
                        {43, "035"}, {46, "35"}, {48, "00"},
                        {50, "139"}, {53, "52"}, {55, "30"},
                        {58, "\x93\x8c\x8b\x9e\x93\x73  "},  // 東京都 in CP932
                        {142, "200"}});
}

TEST(ReadMeshHeader, DecodesEveryField)
{
    const MeshHeader h = ReadMeshHeader(HeaderRecord());
    EXPECT_EQ(h.BlockCode, "533946");
    EXPECT_EQ(h.LowerLeftLatitude, 35.5);
    EXPECT_EQ(h.LowerLeftLongitude, 139.76);
    EXPECT_DOUBLE_EQ(h.UpperRightLatitude, 35.0 + 35.0 / 60.0);
    EXPECT_DOUBLE_EQ(h.UpperRightLongitude, 139.875);
    EXPECT_EQ(h.RegionName, std::string("\x93\x8c\x8b\x9e\x93\x73") + std::string(14, ' '));
    EXPECT_EQ(h.RowCount, 200);
    EXPECT_EQ(h.LowerLeftLatitudeDigits.Degrees, "035");
    EXPECT_EQ(h.LowerLeftLatitudeDigits.Minutes, "30");
    EXPECT_EQ(h.LowerLeftLatitudeDigits.Seconds, "00");
    EXPECT_EQ(h.UpperRightLongitudeDigits.Degrees, "139");
    EXPECT_EQ(h.UpperRightLongitudeDigits.Minutes, "52");
    EXPECT_EQ(h.UpperRightLongitudeDigits.Seconds, "30");
}

TEST(AngleOfFields, FollowsTheCRulesForEachField)
{
    // Exact: 035 30 00 and 139 45 36 give the doubles nearest 35.5 and 139.76.
    EXPECT_EQ(AngleOfFields("035", "30", "00"), 35.5);
    EXPECT_EQ(AngleOfFields("139", "45", "36"), 139.76);
    EXPECT_EQ(AngleOfFields(" 35", "  ", "  "), 35.0);
    EXPECT_EQ(AngleOfFields("   ", "  ", "  "), 0.0);
    EXPECT_EQ(AngleOfFields("-35", "30", "00"), -34.5);
    // Each field reads as far as its leading number goes.
    EXPECT_DOUBLE_EQ(AngleOfFields("3x5", "6-", "+6"), 3.0 + 6.0 / 60.0 + 6.0 / 3600.0);
}

TEST(ReadMeshHeader, ShortRecordReadsAsBlanks)
{
    const std::string full = HeaderRecord();
    // Cut inside the lower-left longitude's degrees: "13" of "139".
    // (The text fields past the end used to come out empty, not blank.)
    const MeshHeader h = ReadMeshHeader(full.substr(0, 38));
    EXPECT_EQ(h.LowerLeftLatitude, 35.5);
    EXPECT_EQ(h.LowerLeftLongitudeDigits.Degrees, "13 ");
    EXPECT_EQ(h.LowerLeftLongitudeDigits.Minutes, "  ");
    EXPECT_EQ(h.LowerLeftLongitudeDigits.Seconds, "  ");
    EXPECT_EQ(h.LowerLeftLongitude, 13.0);
    EXPECT_EQ(h.UpperRightLatitude, 0.0);
    EXPECT_EQ(h.UpperRightLongitudeDigits.Degrees, "   ");
    EXPECT_EQ(h.RegionName, std::string(20, ' '));
    EXPECT_EQ(h.RowCount, 0);

    // A NUL byte still ends a field in the part that is there.
    std::string withNul = full.substr(0, 38);
    withNul[36] = '\0';
    EXPECT_EQ(ReadMeshHeader(withNul).LowerLeftLongitudeDigits.Degrees, "");
    EXPECT_EQ(ReadMeshHeader("5339").BlockCode, "5339  ");

    const MeshHeader empty = ReadMeshHeader("");
    EXPECT_EQ(empty.BlockCode, std::string(6, ' '));
    EXPECT_EQ(empty.LowerLeftLatitudeDigits.Degrees, "   ");
    EXPECT_EQ(empty.RowCount, 0);
    EXPECT_EQ(ReadMeshHeader(full.substr(0, 143)).RowCount, 2);  // "2" of "200"
}

TEST(ReadMeshHeader, RowCountIsALongConversionOfThreeCharacters)
{
    for (const auto& [text, rows] : std::vector<std::pair<std::string, int>>{
             {"150", 150}, {"  4", 4}, {"  0", 0}, {"-12", -12}, {"   ", 0}, {"9x9", 9}, {"0999", 99}}) {
        std::string record = HeaderRecord();
        record.replace(142, 3, "   ");
        record.replace(142, text.size(), text);
        EXPECT_EQ(ReadMeshHeader(record).RowCount, rows) << '"' << text << '"';
    }
}

TEST(ReadMeshHeader, TextFieldsAreBytesAsTheyStand)
{
    std::string record = HeaderRecord();
    const std::string notShiftJis = "\xFF\xFE\x80\x81\x20";  // lone lead byte at the end
    record.replace(58, notShiftJis.size(), notShiftJis);
    record.replace(29, 3, "\x82\xA0 ");
    const MeshHeader h = ReadMeshHeader(record);
    EXPECT_EQ(h.RegionName.substr(0, notShiftJis.size()), notShiftJis);
    EXPECT_EQ(h.RegionName.size(), 20u);
    EXPECT_EQ(h.LowerLeftLatitudeDigits.Degrees, "\x82\xA0 ");
    EXPECT_EQ(h.LowerLeftLatitude, 0.5);  // no degrees, 30 minutes
}

TEST(ReadRowHeights, FieldsOfFiveFromPositionNine)
{
    std::string record = Record(1011, {{0, "ANYTHING!"}, {9, "  123"}, {14, "-0012"}, {19, "00000"},
                                       {24, "12abc"}, {29, "+0042"}, {1004, "  777"}, {1009, "99"}});
    const auto heights = ReadRowHeights(record);
    EXPECT_EQ(heights[0], 123);
    EXPECT_EQ(heights[1], -12);
    EXPECT_EQ(heights[2], 0);
    EXPECT_EQ(heights[3], 12);
    EXPECT_EQ(heights[4], 42);
    EXPECT_EQ(heights[5], 0);
    EXPECT_EQ(heights[199], 777);

    // The first nine bytes have no effect, whatever they hold.
    std::string other = record;
    other.replace(0, 9, "-99999999");
    EXPECT_EQ(ReadRowHeights(other), heights);
}

TEST(ReadRowHeights, ShortRecordReadsAsBlanks)
{
    // Ends two characters into column 2's field: "42" reads as "42   ".
    const auto heights = ReadRowHeights(Record(21, {{9, "  123"}, {14, "-0012"}, {19, "42"}}));
    EXPECT_EQ(heights[0], 123);
    EXPECT_EQ(heights[1], -12);
    EXPECT_EQ(heights[2], 42);
    for (std::size_t k = 3; k < heights.size(); ++k) ASSERT_EQ(heights[k], 0) << k;
    EXPECT_EQ(ReadRowHeights(""), (std::array<long, MeshColumns>{}));
}

TEST(ReadCatalogueFields, BlockCodeAndRegionName)
{
    const auto fields = ReadCatalogueFields(HeaderRecord());
    EXPECT_EQ(fields.BlockCode, "533946");
    EXPECT_EQ(fields.RegionName, std::string("\x93\x8c\x8b\x9e\x93\x73") + std::string(14, ' '));

    // A NUL byte ends a text field; a record may end inside one.
    std::string record = HeaderRecord();
    record[3] = '\0';
    record[60] = '\0';
    const auto cut = ReadCatalogueFields(record);
    EXPECT_EQ(cut.BlockCode, "533");
    EXPECT_EQ(cut.RegionName, "\x93\x8c");
    const auto shortOne = ReadCatalogueFields(HeaderRecord().substr(0, 62));
    EXPECT_EQ(shortOne.RegionName, "\x93\x8c\x8b\x9e");
    EXPECT_EQ(ReadCatalogueFields("5339").BlockCode, "5339");
}

}  // namespace
}  // namespace korvale::mesh
