// The converter's web terrain tiles (--tiles OUT): every input's grid, or a
// GeoTIFF's raster through the GIS module, as one tile set in a PMTiles
// archive, an MBTiles database or a folder (terrain/TerrainTiles.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Convert.h"
#include "base/MemoryBudget.h"
#include "base/OutputFile.h"
#include "gis/Gis.h"
#include "mesh/MeshSheet.h"
#include "raster/HeightCodec.h"
#include "raster/ReliefMap.h"
#include "terrain/TerrainTiles.h"
#include "tiles/ImageCodec.h"

namespace korvale::convert {

struct TileOptions {
    /// Where the set goes; empty when no tiles are asked for.
    std::filesystem::path Output;
    int TileSize = 512;
    int MinZoom = 0;
    /// Below 0: the finest input's natural zoom.
    int MaxZoom = -1;
    raster::HeightEncoding Encoding = raster::HeightEncoding::Terrarium;
    /// Unset: PNG for GSI's encoding (as GSI serves it), lossless WebP otherwise.
    std::optional<tiles::TileFormat> Format;
    bool NoDataAlpha = false;
    /// Set: the tiles are pictures of this relief map, not encoded heights.
    std::optional<raster::ReliefSettings> Relief;
    /// ShardN > 0 (--shard K/N): only part ShardK of ShardN of the set is
    /// written, a file that --join puts together with the others.
    int ShardK = 0;
    int ShardN = 0;

    tiles::TileFormat FormatOrDefault() const;
};

/// The name a tile set at output is given: its file name without the
/// extension, "terrain" when it has none.
std::string TileSetNameOf(const std::filesystem::path& output);

/// "OUT: 1,234 tiles, zooms 0-15 (z0 1, ...)", what a run says it wrote.
std::string TilesSummary(const std::string& target, const terrain::TerrainReport& report);

/// "MIN-MAX" or a single zoom, each 0..26 and MIN <= MAX: the zooms, or
/// nothing for any other text.
std::optional<std::pair<int, int>> ParseZooms(std::string_view text);
/// "terrarium", "terrain-rgb" or "gsi".
std::optional<raster::HeightEncoding> ParseEncoding(std::string_view text);

/// The most of the grids' heights a run keeps for the tiles or maps that need
/// them again: 256 MB, or half the budget when that is less.
std::uint64_t GridCacheBytesOf(const base::MemoryBudget& budget);

/// The grid of a sheet or an XML tile as a grid of a tile set or of a relief
/// map's lattice: its lattice (a sheet read for it; throws base::Error when it
/// cannot be), its heights read on demand, sea as given. input must outlive it.
terrain::GridInput GridInputOfInput(const Input& input, dem::SeaHeights sea);

struct TilesOutcome {
    /// "PATH: reason" lines: inputs that could not be read (left out of the
    /// set) or the set itself, which is then not written.
    std::vector<std::string> Errors;
    std::vector<std::string> Warnings;
    /// The datum transformation of sheets on the Tokyo datum, and grids it lacked.
    std::string Transformation;
    std::vector<std::string> DatumWarnings;
    /// One line saying what was written ("tiles: 1,234 tiles, zooms 0-15 (...)").
    std::string Summary;
};

/// Writes the tile set of the inputs (those without an error; mesh sheets and
/// GeoTIFFs need gis) on `jobs` threads. inputSet: the files of the run, which
/// the output may not replace.
TilesOutcome WriteTilesOf(const std::vector<Input>& inputs, const TileOptions& options, dem::SeaHeights sea,
                          gis::GisModule* gis, int jobs, const base::InputSet& inputSet);

}  // namespace korvale::convert
