/*
 * Decides how stored heights look and where blocks lie in the scene. HeightBand is the base:
 * colours, the test for sea and the drawn height follow from its result, so they cannot disagree
 * about a height. The bounds combine outlines with the boxes of converted rows, and selection
 * names carry a tab and a point through one 32-bit number.
 */
#include "block/MeshScene.h"

#include <algorithm>
#include <cmath>

#include "base/TextFormat.h"

namespace korvale::block {

const std::array<Rgb, 20> HeightColors{{
    {120, 255, 153}, {120, 40, 40},  {52, 92, 255},   {0, 255, 0},    {255, 153, 51},
    {124, 0, 255},   {51, 153, 204}, {255, 217, 50},  {153, 51, 51},  {102, 0, 255},
    {255, 0, 255},   {149, 175, 60}, {255, 204, 51},  {98, 0, 255},   {28, 241, 106},
    {0, 171, 171},   {231, 200, 255}, {162, 0, 80},   {51, 143, 78},  {144, 140, 255},
}};

// Gives a row of HeightColors, or -1 for sea. 45.6 is cut to 45 and falls in band 2; 400 starts
// again at band 0. Heights between -20 and 0 divide to zero and share band 0.
int HeightBand(float y)
{
    if (!(y > -20.0f)) return -1;  // also NaN: no height to colour
    // The limit keeps the cast within the range of long long; casting a larger float would be
    // undefined.
    if (y < 1.0e18f) {
        const auto t = static_cast<long long>(y);  // truncates toward zero
        return static_cast<int>((t / 20) % 20);
    }
    if (std::isinf(y)) return 0;
    // Heights beyond 1e18 units only come from damaged data; keep them in the table.
    const double t = std::trunc(static_cast<double>(y));
    return static_cast<int>(std::fmod(std::trunc(t / 20.0), 20.0));
}

bool IsSeaHeight(float y) { return HeightBand(y) < 0; }

float DrawnHeight(float y) { return IsSeaHeight(y) ? 0.0f : y; }

std::array<float, 2> DrawnRange(float low, float high)
{
    if (!IsSeaHeight(low)) return {low, high};
    // Some of the row is sea, drawn at 0; land in it lies above -20.
    if (IsSeaHeight(high)) return {0.0f, 0.0f};
    // Land in the row may lie below the sea drawn at 0, so the top must reach at least 0: a range
    // of -30 to -5 is drawn within -20 to 0.
    return {-20.0f, std::max(high, 0.0f)};
}

float LiftOf(const MeshStore& store, int tab) { return tab == store.SelectedTab ? SelectedLift : 0.0f; }

// Returns no value when there is neither an outline nor a converted row. A given place function
// moves each box before it is merged.
std::optional<RowBox> DrawnBounds(const MeshStore& store, const PlaceBox& place)
{
    std::optional<RowBox> bounds;
    // Declared outside the loop because add captures it by reference and passes the current tab to
    // place.
    int tab = 0;
    const auto add = [&](MeshPoint lo, MeshPoint hi) {
        if (place) {
            const RowBox placed = place(tab, RowBox{lo, hi});
            lo = placed.Min;
            hi = placed.Max;
        }
        if (!bounds) {
            bounds = RowBox{lo, hi};
            return;
        }
        bounds->Min = {std::min(bounds->Min.x, lo.x), std::min(bounds->Min.y, lo.y), std::min(bounds->Min.z, lo.z)};
        bounds->Max = {std::max(bounds->Max.x, hi.x), std::max(bounds->Max.y, hi.y), std::max(bounds->Max.z, hi.z)};
    };
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    for (tab = 0; tab <= last; ++tab) {
        const BlockView block = ViewOfSlot(store, tab);
        // A tab whose load failed before its header has all corners at the
        // origin: no outline to frame.
        const auto& corners = store.Outlines[tab];
        const bool outlined = std::any_of(corners.begin(), corners.end(), [&](const MeshPoint& c) {
            return c.x != corners[0].x || c.z != corners[0].z;
        });
        if (outlined)
            for (const MeshPoint& corner : corners) add(corner, corner);
        const RowBox* rows = store.RowBoxes[tab].get();
        if (!rows) continue;
        const float lift = LiftOf(store, tab);
        // Only rows whose points are all converted count. A row without points can pass this test
        // early; its box is then still the empty one from AddBlock and is skipped below.
        for (int r = 0; r < block.Rows && block.RowStart(r + 1) <= block.PointCount; ++r) {
            const RowBox& row = rows[r];
            if (!(row.Min.x <= row.Max.x)) continue;  // a row without points
            const auto [low, high] = DrawnRange(row.Min.y, row.Max.y);
            add({row.Min.x, low + lift, row.Min.z}, {row.Max.x, high + lift, row.Max.z});
        }
    }
    return bounds;
}

std::vector<LegendLine> HeightLegend()
{
    std::vector<LegendLine> lines;
    // Highest first, from 3800–4000 down to 0–200. Greater heights reuse these colours, so the
    // legend shows one cycle.
    for (int band = static_cast<int>(HeightColors.size()) - 1; band >= 0; --band) {
        // A band is 20 units, 200 m.
        lines.push_back({HeightColors[static_cast<std::size_t>(band)],
                         std::to_string(band * 200) + "–" + std::to_string(band * 200 + 200)});
    }
    lines.push_back({SeaColor, "海"});
    return lines;
}

Rgb ColorOfHeight(float y)
{
    const int band = HeightBand(y);
    return band >= 0 ? HeightColors[static_cast<std::size_t>(band)] : SeaColor;
}

std::uint32_t SelectionName(int tab, int pointIndex)
{
    const std::uint32_t tabBits = static_cast<std::uint32_t>(tab) % 256u;
    // The index is stored plus one, so zero in the low 24 bits means no point. Tab 2 with point 5
    // gives 0x02000006; the largest index that fits is 0xFFFFFE.
    const std::uint32_t pointBits = (static_cast<std::uint32_t>(pointIndex) + 1u) & 0xFFFFFFu;
    return tabBits << 24 | pointBits;
}

NamedPoint PointOfSelectionName(std::uint32_t name) noexcept
{
    // Undoes SelectionName; low bits of zero come back as index -1.
    return {static_cast<int>(name >> 24), static_cast<int>(name & 0xFFFFFFu) - 1};
}

// Row and column count from zero with the south first, whereas ListingLineOfPoint numbers from the
// north and from one. The index q must lie within the view.
std::string PickReport(std::string_view captionUtf8, const BlockView& block, int q)
{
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
    base::AppendFixed(text, static_cast<double>(p.z), 12, 8);
    text += " 経度:";
    base::AppendFixed(text, static_cast<double>(p.x), 12, 8);
    text += " 高さ:";
    // The height field in metres: y is in units of 10 m.
    base::AppendFixed(text, static_cast<double>(p.y) * 10.0, 12, 8);
    return text;
}

}  // namespace korvale::block
