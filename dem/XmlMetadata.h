// The metadata of a GSI XML DEM, the part of the file around its tuple list:
// read with expat, namespaces resolved, and turned into what a tile is
// (product, datum, lattice, grid). The tuple list itself is TupleScan.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "dem/XmlDem.h"

namespace korvale::dem::detail {

// What the metadata says, as the texts of the document.
struct Metadata {
    bool ShiftJis = false;
    bool SawRoot = false;
    int DemCount = 0;
    std::string Type, Mesh, DevDate, SrsName, LowerCorner, UpperCorner, Low, High, StartPoint, SequenceOrder;
    bool SawEnvelope = false;
    bool SawTupleList = false;
};

// One expat parser over a DEM document's metadata. In Head mode it stops at
// the start of the tuple list; in Whole mode it takes the document with the
// tuple list cut out, to its end. A decision (no DEM, or broken) stops it and
// is kept for the caller.
class MetadataParser {
public:
    enum class Mode : std::uint8_t { Head, Whole };

    /// name: what errors say (DisplayName of the file or entry).
    MetadataParser(std::string_view name, Mode mode);
    ~MetadataParser();
    MetadataParser(const MetadataParser&) = delete;
    MetadataParser& operator=(const MetadataParser&) = delete;

    /// Parses the next bytes unless parsing has stopped. Never throws: a
    /// malformed document becomes the decision.
    void Feed(std::string_view bytes, bool last);

    bool Stopped() const noexcept;
    bool Finished() const noexcept;
    const std::optional<base::Error>& Decision() const noexcept;
    const Metadata& Data() const noexcept;
    /// The offset of the first byte after the tuple list's start tag (Head mode).
    std::size_t TupleStart() const noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The metadata as a tile: product, datum, grid and lattice, and where the
/// grid's limits start.
struct Head {
    DemTileInfo Info;
    int LowX = 0, LowY = 0;
    GeoTransform Geo;
    LatticeTicks Ticks;
};

/// The tile the parser's metadata describes. Throws base::Error as
/// ReadDemXmlInfo does: the parser's decision, or what the metadata lacks.
Head HeadOf(const MetadataParser& parser, std::string_view name);

}  // namespace korvale::dem::detail
