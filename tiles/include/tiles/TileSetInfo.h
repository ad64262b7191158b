// What a tile set says about itself: its name, credits, extent, zooms and
// the encoding of heights in its pixels, written the same way into every
// container (PMTiles' JSON metadata and header, MBTiles' metadata table, a
// tile folder's metadata.json).
#pragma once

#include <string>

#include "tiles/ImageCodec.h"

namespace korvale::tiles {

/// Longitudes and latitudes in degrees (WGS 84 / JGD2011 alike at tile scale).
struct TileBounds {
    double West = -180.0;
    double South = -85.0511287798066;
    double East = 180.0;
    double North = 85.0511287798066;
};

struct TileSetInfo {
    std::string Name;
    std::string Description;
    std::string Attribution;  // may hold HTML (a link to the data's source)
    std::string Encoding;     // how pixels hold heights: "terrarium", "mapbox", "gsi"
    int MinZoom = 0;
    int MaxZoom = 0;
    TileBounds Bounds;        // of the data, not of the tiles around it
    double CenterLongitude = 0.0;
    double CenterLatitude = 0.0;
    int CenterZoom = 0;
};

/// Throws std::invalid_argument when 0 <= MinZoom <= MaxZoom <= MaxTileZoom,
/// MinZoom <= CenterZoom <= MaxZoom, West < East within -180..180, South <
/// North within the Web Mercator latitudes and the centre inside the bounds
/// do not all hold, or a text is not UTF-8.
void CheckTileSetInfo(const TileSetInfo& info);

/// The set's description as JSON, TileJSON's names and shapes, keys in a
/// fixed order: name, description, attribution, type ("baselayer"), format,
/// encoding, bounds [w, s, e, n], center [lon, lat, zoom], minzoom,
/// maxzoom. Numbers are the shortest that read back as the same double,
/// whatever the locale. No vector_layers: the tiles are pictures.
std::string TileSetJson(const TileSetInfo& info, TileFormat format);

/// A number as TileSetJson writes it ("139.5", "-0.25", "35"), for the
/// other containers' text fields.
std::string FormatCoordinate(double value);

}  // namespace korvale::tiles
