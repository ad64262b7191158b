/*
 * Picks the container by the ending of the output's name and opens its sink, after the info has
 * been checked, so that bad info is refused before a sink is opened.
 */
#include "tiles/TileSink.h"

#include "Sinks.h"
#include "base/Ascii.h"
#include "base/Utf8Path.h"

namespace korvale::tiles {

TileContainer ContainerOfPath(const std::filesystem::path& path)
{
    // Only the last part of the path counts: "a.pmtiles/b" is a Directory, and so is "a.pmtiles/",
    // whose file name is empty.
    const std::string name = base::Utf8OfPath(path.filename());
    if (base::EndsWithIgnoringAsciiCase(name, ".pmtiles")) return TileContainer::PmTiles;
    if (base::EndsWithIgnoringAsciiCase(name, ".mbtiles")) return TileContainer::MbTiles;
    return TileContainer::Directory;
}

std::unique_ptr<TileSink> OpenTileSink(const std::filesystem::path& path, TileFormat format,
                                       const TileSetInfo& info)
{
    CheckTileSetInfo(info);
    switch (ContainerOfPath(path)) {
    case TileContainer::PmTiles: return OpenPmTiles(path, format, info);
    case TileContainer::MbTiles: return OpenMbTiles(path, format, info);
    case TileContainer::Directory: break;
    }
    return OpenTileDirectory(path, format, info);
}

}  // namespace korvale::tiles
