// What the loaders of every format share: the fixed texts of the info lines
// (CP932), the lines of two numbers, and the block on the plane coordinates
// of its two corners as the store takes it.
#pragma once

#include <string>
#include <vector>

#include "block/MeshStore.h"

namespace korvale::block {

/// The fixed texts of the info lines, as CP932 bytes. They are joined piece by
/// piece: a CP932 trail byte may equal '[' or ']', so no byte search is made
/// in converted text.
struct InfoTexts {
    std::string ZoneSuffix;              // "基準点[" after the datum's name
    std::string TokyoDatum;              // "日本測地系"
    std::string LowerLeftPrefix;         // "地図から見た左下 "
    std::string UpperRightPrefix;        // "地図から見た右上 "
    std::string LatitudeOpen;            // "緯度:["
    std::string LongitudeOpen;           // "経度:["
    std::string PlaneLowerLeftPrefix;    // "直行座標系左下 緯度:["
    std::string PlaneUpperRightPrefix;   // "直行座標系右上 緯度:["
    std::string StepPrefix;              // "移動  緯度:["
    std::string ThenLongitude;           // "] 経度:["
    std::string ColumnHeader;            // "ROW / COL  - [緯度 ... 高さ ...]"
};

const InfoTexts& InfoLineTexts();

/// prefix, "%12.8f" of first, "] 経度:[", "%12.8f" of second, "]".
std::string PairLine(const std::string& prefix, double first, double second);

/// The plane coordinates of a block's south-west (1) and north-east (2)
/// corners in scene units (km x 100): N northing, E easting.
struct PlaneCorners {
    double N1 = 0.0, E1 = 0.0, N2 = 0.0, E2 = 0.0;
};

/// Info lines 5 and 6: the plane coordinates of both corners.
void AppendPlaneLines(std::vector<std::string>& lines, const PlaneCorners& c);

/// A block of rows x columns grid cells on both corners: its outline the
/// rectangle of the corners at y = 0, north toward negative z, its center the
/// middle of the corners. Every row full; a load whose rows leave cells out
/// adds their layout.
NewBlock BlockOnCorners(int rows, int columns, const PlaneCorners& c);

}  // namespace korvale::block
