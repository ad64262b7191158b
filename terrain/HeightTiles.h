// What a run and a join of its parts share of a tile's heights: which cells
// have a value, and the picture they are encoded into.
#pragma once

#include <span>
#include <string>

#include "dem/DemGrid.h"
#include "terrain/TerrainTiles.h"

namespace korvale::terrain {

inline bool HasValue(float v) noexcept { return v == v && v != dem::NoData; }

/// The picture of a tile's heights (settings' encoding, alpha, format, size).
std::string EncodeHeights(const TerrainSettings& settings, std::span<const float> heights);

}  // namespace korvale::terrain
