// What the 3D scene shows of the loaded blocks, free of OpenGL: the colour of
// a point's height band, the sea drawn at sea level, the lift of the chosen
// block, the bounds of everything drawn, the legend of the bands, the
// selection name that tells a picked point's tab and index, and the status
// text of a pick.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block/MeshStore.h"

namespace korvale::block {

struct Rgb {
    std::uint8_t R = 0, G = 0, B = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// Colour of each height band: a band is 20 scene units (200 m), and the 20
/// colours repeat every 4,000 m.
extern const std::array<Rgb, 20> HeightColors;

/// Colour of points at or below -20 units (200 m below zero), where the band
/// rule leaves the table: a deep sea blue, unlike every band colour.
inline constexpr Rgb SeaColor{10, 30, 110};

/// Band of a height y (scene units): (trunc(y) div 20) rem 20, both
/// truncating toward zero, so 0 <= y < 20 and -20 < y < 0 are band 0, 380 <=
/// y < 400 band 19, and 400 starts band 0 again. Returns -1 for y <= -20 and
/// for NaN (the sea colour), 0 for +infinity.
int HeightBand(float y);

/// HeightColors[HeightBand(y)], or SeaColor for band -1. Never reads outside
/// the table.
Rgb ColorOfHeight(float y);

/// Whether a stored height is the sea's: one whose band is -1 (at or below
/// -20 units, where a file's -9999 lands, whether in tenths of a metre or in
/// metres; and NaN). The sea is drawn, and picked, flat at sea level.
bool IsSeaHeight(float y);

/// The height a point is drawn and picked at, before the lift: 0 for the
/// sea, y itself otherwise. The listing, the exports and the pick report keep
/// the stored y.
float DrawnHeight(float y);

/// The drawn heights of a row whose stored heights lie in [low, high]: the
/// same range where there is no sea; where there is, 0 and, when there is
/// land too, every height above -20 up to high. Never narrower than the
/// heights its points are drawn at.
std::array<float, 2> DrawnRange(float low, float high);

/// Units that the block of the chosen tab is raised by when drawn (300 m).
inline constexpr float SelectedLift = 30.0f;

/// What tab's block is raised by: SelectedLift for SelectedTab, 0 for the rest.
float LiftOf(const MeshStore& store, int tab);

/// The height a point of stored height y is drawn and picked at in a block
/// raised by lift: DrawnHeight(y) + lift, the sum formed in double and
/// rounded to float (no sum for a lift of 0).
inline float DrawnY(float y, float lift)
{
    const float drawn = DrawnHeight(y);
    return lift != 0.0f ? static_cast<float>(static_cast<double>(drawn) + lift) : drawn;
}

/// Where a tab's boxes lie in the scene: the box around box (own plane
/// coordinates) as the scene places that tab's block.
using PlaceBox = std::function<RowBox(int tab, const RowBox& box)>;

/// The box around everything the scene draws: every outline (at y 0) and
/// every converted row at its drawn heights, the chosen block lifted, each
/// block's boxes placed by place (where it is given). No value while no
/// block has an outline or a point.
std::optional<RowBox> DrawnBounds(const MeshStore& store, const PlaceBox& place = {});

/// One line of the legend, UTF-8.
struct LegendLine {
    Rgb Color;
    std::string Label;
};

/// The legend's title: "標高 (m)".
inline constexpr const char* HeightLegendTitle = "標高 (m)";

/// The legend of the colours: each band from the highest (19, "3800–4000")
/// down to band 0 ("0–200"), then the sea ("海").
std::vector<LegendLine> HeightLegend();

/// The name a point is drawn under in the pick pass: the tab (mod 256) in the
/// top 8 bits, point index + 1 (mod 2^24) in the low 24, so 0 names no point.
std::uint32_t SelectionName(int tab, int pointIndex);

/// What a selection name names: its tab, and its point index, -1 where the
/// low 24 bits are 0 (no point). The inverse of SelectionName for tabs 0..255
/// and points 0..MaxBlockPoints - 1.
struct NamedPoint {
    int Tab = 0;
    int Point = -1;
    friend bool operator==(const NamedPoint&, const NamedPoint&) = default;
};
NamedPoint PointOfSelectionName(std::uint32_t name) noexcept;

/// The pick status text of point q of a block, UTF-8: the tab caption,
/// ":プロット番号 ", the index, "(row/column)" of its grid cell (both from 0,
/// rows from the south, columns from the west), then z, x and 10 y each as
/// " label:%12.8f".
std::string PickReport(std::string_view captionUtf8, const BlockView& block, int q);

}  // namespace korvale::block
