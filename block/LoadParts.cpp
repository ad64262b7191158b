#include "block/LoadParts.h"

#include <algorithm>
#include <limits>

#include "base/Cp932.h"
#include "base/TextFormat.h"
#include "block/MeshScene.h"

namespace korvale::block {

const InfoTexts& InfoLineTexts()
{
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

void SetOutline(MeshStore& store, int slot, const PlaneCorners& c)
{
    auto corner = [](double x, double z) {
        return MeshPoint{static_cast<float>(x), 0.0f, static_cast<float>(z)};
    };
    store.Outlines[slot] = {corner(c.E1, -c.N1), corner(c.E1, -c.N2), corner(c.E2, -c.N2), corner(c.E2, -c.N1)};
}

void CenterScene(MeshStore& store, const PlaneCorners& c)
{
    store.SceneCenterX = c.E1 + (c.E2 - c.E1) * 0.5;
    store.SceneCenterZ = -(c.N1 + (c.N2 - c.N1) * 0.5);
}

RowBox StoreRow(MeshPoint* points, std::uint8_t* colors, int count, const double* northing, const double* easting,
                const float* y)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    RowBox box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (int k = 0; k < count; ++k) {
        MeshPoint& p = points[k];
        p.z = static_cast<float>(-northing[k] * 100.0);
        p.x = static_cast<float>(easting[k] * 100.0);
        p.y = y[k];
        const Rgb rgb = ColorOfHeight(p.y);
        colors[3 * k] = rgb.R;
        colors[3 * k + 1] = rgb.G;
        colors[3 * k + 2] = rgb.B;
        if (k == 0) {
            box = RowBox{p, p};
        } else {
            box.Min = MeshPoint{std::min(box.Min.x, p.x), std::min(box.Min.y, p.y), std::min(box.Min.z, p.z)};
            box.Max = MeshPoint{std::max(box.Max.x, p.x), std::max(box.Max.y, p.y), std::max(box.Max.z, p.z)};
        }
    }
    return box;
}

}  // namespace korvale::block
