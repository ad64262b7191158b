/*
 * Maps heights to a repeating table of 20 colours, packs a tab and a point index into one 32-bit
 * name, and words the report on a picked point.
 */
#include "mesh/MeshScene.h"

#include <cmath>

#include "mesh/TextFormat.h"

namespace korvale::mesh {

const std::array<Rgb, 20> HeightColors{{
    {120, 255, 153}, {120, 40, 40},  {52, 92, 255},   {0, 255, 0},    {255, 153, 51},
    {124, 0, 255},   {51, 153, 204}, {255, 217, 50},  {153, 51, 51},  {102, 0, 255},
    {255, 0, 255},   {149, 175, 60}, {255, 204, 51},  {98, 0, 255},   {28, 241, 106},
    {0, 171, 171},   {231, 200, 255}, {162, 0, 80},   {51, 143, 78},  {144, 140, 255},
}};

int HeightBand(float y)
{
    if (!(y > -20.0f)) return -1;  // also NaN: no height to colour
    if (y < 1.0e18f) {
        const auto t = static_cast<long long>(y);  // truncates toward zero
        // Each band is 20 units high and the table repeats every 400: 430 gives 21, then 1.
        // Heights between -20 and 0 truncate into band 0 as well.
        return static_cast<int>((t / 20) % 20);
    }
    // Infinity has to leave here, since fmod would turn it into NaN, which has no int value.
    if (std::isinf(y)) return 0;
    // Heights beyond 1e18 units only come from damaged data; keep them in the table.
    const double t = std::trunc(static_cast<double>(y));
    return static_cast<int>(std::fmod(std::trunc(t / 20.0), 20.0));
}

Rgb ColorOfHeight(float y)
{
    const int band = HeightBand(y);
    return band >= 0 ? HeightColors[static_cast<std::size_t>(band)] : SeaColor;
}

std::uint32_t SelectionName(int tab, int pointIndex)
{
    // The tab fills the top 8 bits and the index plus one the lower 24, so tab 2, point 0 gives
    // 0x02000001.
    const std::uint32_t tabBits = static_cast<std::uint32_t>(tab) % 256u;
    const std::uint32_t pointBits = (static_cast<std::uint32_t>(pointIndex) + 1u) & 0xFFFFFFu;
    return tabBits << 24 | pointBits;
}

std::string PickReport(std::string_view captionUtf8, const BlockView& block, int q)
{
    // q is not range-checked here; it must be a point of the block.
    const MeshPoint& p = block.Points[q];
    const int row = block.RowOf(q);
    std::string text(captionUtf8);
    text += ":プロット番号 ";
    text += std::to_string(q);
    text += '(';
    text += std::to_string(row);
    text += '/';
    text += std::to_string(block.ColumnOf(q, row));
    text += ')';
    text += " 直行座標緯度:";
    AppendFixed(text, static_cast<double>(p.z), 12, 8);
    text += " 経度:";
    AppendFixed(text, static_cast<double>(p.x), 12, 8);
    text += " 高さ:";
    // The height field in metres: y is in units of 10 m.
    AppendFixed(text, static_cast<double>(p.y) * 10.0, 12, 8);
    return text;
}

}  // namespace korvale::mesh
