/*
 * Supplies the header texts of a load and the frame of its block. The same plane corners go into
 * the text lines and into the outline and centre, so what is written and what is drawn agree.
 */
#include "block/LoadParts.h"

#include "base/Cp932.h"
#include "base/TextFormat.h"

namespace korvale::block {

const InfoTexts& InfoLineTexts()
{
    // Converted on the first call and kept, so the returned reference stays valid. The strings
    // fill the fields by position, so their order must follow the struct.
    static const InfoTexts texts{
        base::Utf8ToCp932("基準点["),
        base::Utf8ToCp932("日本測地系"),
        base::Utf8ToCp932("地図から見た左下 "),
        base::Utf8ToCp932("地図から見た右上 "),
        base::Utf8ToCp932("緯度:["),
        base::Utf8ToCp932("経度:["),
        base::Utf8ToCp932("直行座標系左下 緯度:["),
        base::Utf8ToCp932("直行座標系右上 緯度:["),
        base::Utf8ToCp932("移動  緯度:["),
        base::Utf8ToCp932("] 経度:["),
        base::Utf8ToCp932("ROW / COL  - [緯度                 経度                 高さ              ]"),
    };
    return texts;
}

std::string PairLine(const std::string& prefix, double first, double second)
{
    std::string line = prefix;
    base::AppendFixed(line, first, 12, 8);
    line += InfoLineTexts().ThenLongitude;
    base::AppendFixed(line, second, 12, 8);
    line += ']';
    return line;
}

void AppendPlaneLines(std::vector<std::string>& lines, const PlaneCorners& c)
{
    lines.push_back(PairLine(InfoLineTexts().PlaneLowerLeftPrefix, c.N1, c.E1));
    lines.push_back(PairLine(InfoLineTexts().PlaneUpperRightPrefix, c.N2, c.E2));
}

NewBlock BlockOnCorners(int rows, int columns, const PlaneCorners& c)
{
    auto corner = [](double x, double z) {
        return MeshPoint{static_cast<float>(x), 0.0f, static_cast<float>(z)};
    };
    NewBlock block;
    block.Rows = rows;
    block.Columns = columns;
    // North is negative z. The corners run round the rectangle from the south-west through the
    // north-west; N1 = 10 and N2 = 30 put the centre at z = -20.
    block.Outline = {corner(c.E1, -c.N1), corner(c.E1, -c.N2), corner(c.E2, -c.N2), corner(c.E2, -c.N1)};
    block.Center = {c.E1 + (c.E2 - c.E1) * 0.5, -(c.N1 + (c.N2 - c.N1) * 0.5)};
    return block;
}

}  // namespace korvale::block
