// Where encoded tiles go: a PMTiles archive, an MBTiles database or a folder
// of {z}/{x}/{y} files, chosen by the output's name. Every container sorts
// what it is given, so its bytes are the same whatever order the tiles come
// in, and each appears whole or not at all.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "tiles/ImageCodec.h"
#include "tiles/TileId.h"
#include "tiles/TileSetInfo.h"

namespace korvale::tiles {

enum class TileContainer { PmTiles, MbTiles, Directory };

/// PmTiles for a name ending ".pmtiles", MbTiles for ".mbtiles" (ASCII case
/// ignored), Directory for any other.
TileContainer ContainerOfPath(const std::filesystem::path& path);

/// A tile set being written. Tiles are added in any order, by several
/// threads at once if need be (a folder writes their files side by side),
/// then the set is finished once every Add has returned.
class TileSink {
public:
    /// Without a successful Finish the set is not made: nothing of it is left
    /// (no scratch file, no tile of it in a folder), and what stood under its
    /// name before stays as it was (a folder's tiles that the set replaced
    /// excepted).
    virtual ~TileSink() = default;
    TileSink(const TileSink&) = delete;
    TileSink& operator=(const TileSink&) = delete;

    /// Adds a tile's encoded picture. Throws std::invalid_argument for a tile
    /// outside the set's zooms or no tile at all, or no bytes; base::Error
    /// naming the output when writing fails. A tile given twice is refused by
    /// Finish.
    virtual void Add(const TileId& key, std::string_view bytes) = 0;

    /// Completes the set and puts it in place. Throws std::invalid_argument
    /// when a tile was given twice (nothing is then made) and base::Error
    /// naming the output when writing fails. Once only.
    virtual void Finish() = 0;

protected:
    TileSink() = default;
};

/// A sink for the tile set at path in the container its name picks, with
/// tiles of the format and info described. Throws std::invalid_argument when
/// info fails CheckTileSetInfo, and base::Error naming path when its
/// directory (a folder's parent) does not exist or nothing can be made in it.
std::unique_ptr<TileSink> OpenTileSink(const std::filesystem::path& path, TileFormat format,
                                       const TileSetInfo& info);

}  // namespace korvale::tiles
