// The rules every container applies to what it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tiles/TileId.h"
#include "tiles/TileSetInfo.h"

namespace korvale::tiles {

/// "z/x/y", for messages.
std::string TileName(const TileId& key);

/// Throws std::invalid_argument when key is no tile or lies outside info's
/// zooms, or bytes is empty.
void CheckTile(const TileSetInfo& info, const TileId& key, std::string_view bytes);

/// Throws std::invalid_argument when ids (sorted) is empty or holds an id
/// twice, naming the tile.
void CheckSortedIds(const std::vector<std::uint64_t>& ids);
/// The same for the id of every element of a sorted range.
template <class It, class IdOf>
void CheckSortedIds(It first, It last, IdOf idOf);

/// Throws std::logic_error once Finish has run.
void CheckOpen(bool finished);

[[noreturn]] void RefuseRepeatedTile(std::uint64_t id);
[[noreturn]] void RefuseEmptySet();

template <class It, class IdOf>
void CheckSortedIds(It first, It last, IdOf idOf)
{
    if (first == last) RefuseEmptySet();
    for (It next = first + 1; next != last; first = next, ++next) {
        if (idOf(*next) == idOf(*first)) RefuseRepeatedTile(idOf(*next));
    }
}

}  // namespace korvale::tiles
