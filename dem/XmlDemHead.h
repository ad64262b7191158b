// The metadata reader behind the listings: the part of an XML DEM before its
// tuple list, taken in pieces as an archive entry inflates, so a listing
// inflates no more of a tile than its head.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dem/XmlDem.h"

namespace korvale::dem::detail {

class HeadReader {
public:
    /// name: what errors say (DisplayName of the file or entry).
    explicit HeadReader(std::string name);
    ~HeadReader();
    HeadReader(const HeadReader&) = delete;
    HeadReader& operator=(const HeadReader&) = delete;

    /// Parses the next piece of the file; last: nothing follows it. True once
    /// nothing more is needed: the tuple list has started, the document has
    /// shown that it is no DEM, or it broke. Throws nothing.
    bool Feed(std::string_view piece, bool last);

    /// The tile's metadata (Path left empty). Throws base::Error as
    /// ReadDemXmlInfo does, also when the pieces ended before the tuple list.
    DemTileInfo Info() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace korvale::dem::detail
