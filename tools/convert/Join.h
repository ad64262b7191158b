// korvale-convert --join OUT PART...: the parts a sharded run wrote put
// together into what one unsharded run writes, byte for byte. Parts of
// per-input outputs are output directories: their files are copied into the
// directory OUT (each written whole, as every output is) and their
// manifests become one. Parts of a tile set are the files the shards' --tiles
// wrote: the set is made of them at OUT (terrain/TerrainParts.h). Parts of a
// mosaic are files too (each a band of its rows of tiles), joined by the GIS
// module into the file OUT.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvale::convert {

struct JoinOutcome {
    /// "PATH: reason" lines; none when OUT was written.
    std::vector<std::string> Errors;
    /// Usage errors (parts that are not parts, of different runs): exit 2.
    bool Usage = false;
};

JoinOutcome JoinParts(const std::filesystem::path& out, const std::vector<std::filesystem::path>& parts);

}  // namespace korvale::convert
