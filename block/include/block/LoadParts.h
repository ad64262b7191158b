// What the loaders of every format share: the fixed texts of the info lines
// (CP932), the lines of two numbers, the outline and scene center from the
// plane coordinates of two corners, and the points of a converted row.
#pragma once

#include <cstdint>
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

/// The slot's outline: the rectangle of both corners at y = 0, north toward
/// negative z.
void SetOutline(MeshStore& store, int slot, const PlaneCorners& c);

/// The store's scene center at the middle of both corners.
void CenterScene(MeshStore& store, const PlaneCorners& c);

/// Writes count points of one grid row, west to east: z = -northing x 100,
/// x = easting x 100 (km to scene units), y as given (scene units), and the
/// colour of each height band. Returns the row's box (empty for count 0).
RowBox StoreRow(MeshPoint* points, std::uint8_t* colors, int count, const double* northing, const double* easting,
                const float* y);

}  // namespace korvale::block
