// A web terrain tile set made by several runs at once (a cluster's shards)
// and joined into what one run makes, byte for byte.
//
// The set is cut at a shard zoom Zs: its tiles there, in quadtree order, fall
// into N runs of about equal work (the top-zoom tiles below them), and part K
// makes its run's tiles with everything above them, from Zs to the top zoom,
// exactly as one run does (the same sampling, the same pyramid). A tile below
// Zs is the mean of tiles of several parts, so each part also carries the
// heights of its tiles at Zs as the run holds them before encoding; the join
// builds the zooms below Zs from those with the same pyramid and encodes
// them. Zs depends on the run's tiles and N alone, so every part finds the
// same, whatever the order of its inputs or its threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/WebMercator.h"
#include "terrain/TerrainTiles.h"

namespace korvale::terrain {

/// The tiles of Zs each part is given at least (when the set has so many
/// before the top zoom), so that the parts' work comes out about even.
inline constexpr std::size_t BlocksPerPart = 8;

/// The shard zoom of a set whose top-zoom tiles are top (sorted, distinct)
/// cut into parts: the lowest zoom from minZoom up at which the top tiles
/// lie in at least BlocksPerPart x parts tiles, else maxZoom.
int ShardZoomOf(const std::vector<raster::TileId>& top, int minZoom, int maxZoom, int parts);

/// The top tiles (sorted by raster::QuadtreeKey, distinct) that part K of N
/// makes: those below its run of tiles at shardZoom. Each tile of shardZoom
/// falls to the part of the top tiles before it: floor(before x N / all) + 1.
std::vector<raster::TileId> TopTilesOfPart(const std::vector<raster::TileId>& top, int shardZoom, const TerrainPart& part);

/// What every part of one run writes alike and a part of another run does
/// not (tiles::TilePartHeader::Run): a hash of the settings that shape the
/// tiles, the set's info but its name, N, the shard zoom and the top tiles.
std::uint64_t RunOfParts(const TerrainSettings& settings, const tiles::TileSetInfo& info,
                         const std::vector<raster::TileId>& top, int shardZoom, int parts);

/// Parts that are not the N parts of one run: of different runs, one
/// missing, one given twice. Its what() names them.
class PartsRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Joins the parts (tiles::TilePart files, in any order) into the set at out,
/// in the container its name picks, named `name`: the parts' tiles, and the
/// zooms below the shard zoom made of their heights. The set is what one run
/// of the same inputs and settings writes at out. Memory: (Zs - MinZoom + 1)
/// tiles of floats for the pyramid and one part's record at a time, besides
/// the container's 24 bytes a tile. Throws PartsRefused, base::Error naming a
/// part that cannot be read or out that cannot be written, std::invalid_argument
/// from the container (a set of no tiles). Cancel set: stops, nothing written.
TerrainReport JoinTerrainParts(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& out,
                               const std::string& name, const std::atomic<bool>* cancel = nullptr);

}  // namespace korvale::terrain
