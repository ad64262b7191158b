// The three containers behind OpenTileSink.
#pragma once

#include <filesystem>
#include <memory>

#include "tiles/TileSink.h"

namespace korvale::tiles {

// Tiles may be added in any order and from several threads; the archive is written only by Finish,
// to be called once, after the last Add has returned.
std::unique_ptr<TileSink> OpenPmTiles(const std::filesystem::path& path, TileFormat format, const TileSetInfo& info);
std::unique_ptr<TileSink> OpenMbTiles(const std::filesystem::path& path, TileFormat format, const TileSetInfo& info);
std::unique_ptr<TileSink> OpenTileDirectory(const std::filesystem::path& path, TileFormat format,
                                            const TileSetInfo& info);

}  // namespace korvale::tiles
