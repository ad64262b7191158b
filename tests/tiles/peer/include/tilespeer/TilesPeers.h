// What the tile tests share: a described tile set, tile sets written through
// the sinks in a chosen order, and the peers that read them back (the
// pmtiles package under node, GDAL's programs, sqlite3).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tiles/TileSink.h"

namespace korvale::test {

/// Tiles by key, in tile-id order of their keys.
struct KeyOrder {
    bool operator()(const tiles::TileId& a, const tiles::TileId& b) const
    {
        return tiles::TileIdOf(a) < tiles::TileIdOf(b);
    }
};
using TileSet = std::map<tiles::TileId, std::string, KeyOrder>;

/// A set over Japan: zooms min to max, the centre near Tokyo.
tiles::TileSetInfo JapanInfo(int minZoom, int maxZoom);

/// Writes the tiles through OpenTileSink in the order given (indices into
/// the set's order) and finishes.
void WriteTiles(const std::filesystem::path& path, tiles::TileFormat format, const tiles::TileSetInfo& info,
                const TileSet& set, const std::vector<std::size_t>& order);
/// The orders a set is written in to show its bytes do not depend on it:
/// sorted, reversed and shuffled with a fixed seed.
std::vector<std::vector<std::size_t>> ArrivalOrders(std::size_t count);

/// The lines tests/node/pmtiles_peer.mjs prints for the arguments. Fails
/// the test (in CI) or skips it (elsewhere) when node or the package, which
/// scripts/deps.sh installs, is missing: check HaveNodePeer() first.
std::vector<std::string> NodePeer(const std::vector<std::string>& args);
bool HaveNodePeer();

/// What the first lines of a key in the peer's output say: "header NAME" ->
/// value, "metadata KEY" -> JSON value.
std::map<std::string, std::string> PeerFacts(const std::vector<std::string>& lines, const std::string& kind);

/// The standard base64 alphabet's decoding.
std::string FromBase64(const std::string& text);

/// The tiles the peer's "dump" printed (its "tile Z X Y BASE64" lines):
/// "z/x/y" -> the tile's bytes.
std::map<std::string, std::string> DumpedTiles(const std::vector<std::string>& lines);

/// The entries of a directory tree below root, as relative UTF-8 paths.
std::vector<std::string> TreeEntries(const std::filesystem::path& root);

}  // namespace korvale::test
