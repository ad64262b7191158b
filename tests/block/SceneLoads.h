// What the scene's tests against PROJ share: blocks loaded whole through
// their loaders, a 5 m tile of demgen's (its landscape or heights given).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "block/GridLoad.h"
#include "demgen/DemTile.h"
#include "support/TestSupport.h"

namespace korvale::test {

inline void LoadAll(block::BlockLoad& load)
{
    load.Start();
    while (load.ConvertNextRow()) {
    }
}

/// A 5 m tile of code into slot, without sea: demgen's landscape, or the
/// heights given (centimetres by column and row from the north-west).
inline void LoadTile(block::MeshStore& store, int slot, const TempDir& dir, const std::string& code,
                     std::function<std::optional<std::int64_t>(int, int)> centimetres = {})
{
    demgen::TileOptions options;
    options.Code = code;
    options.SeaPartsPerMillion = 0;
    options.Centimetres = std::move(centimetres);
    const std::filesystem::path file = dir / demgen::TileFileName(options);
    WriteFileBytes(file, demgen::TileXml(options));
    block::GridLoad load(store, slot, dem::DemTilePath{file, {}});
    LoadAll(load);
}

}  // namespace korvale::test
