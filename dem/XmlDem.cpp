// The XML DEM reader: expat for the metadata before and after the tuple list
// (XmlMetadata.h), a hand scan for the tuple list itself (TupleScan.h).
//
// A whole read parses the document twice with expat, neither time the tuple
// list: the first parser stops where the tuple list starts (so it never sees
// it), the tuple list is scanned by hand to its closing '<', and a second
// parser is given the bytes before the list and those after it, which form a
// well-formed document with an empty list, for the start point that follows
// the list and for the check that the document is complete. The head is a
// few kilobytes, so parsing it twice costs microseconds.
#include "dem/XmlDem.h"

#include <algorithm>
#include <cstdint>

#include "DemFailure.h"
#include "TupleScan.h"
#include "XmlDemHead.h"
#include "XmlMetadata.h"
#include "XmlText.h"
#include "base/Utf8Path.h"

namespace korvale::dem {

namespace {

using base::MessageId;
using detail::CellsWord;
using detail::Fail;
using detail::Metadata;
using detail::MetadataParser;
using detail::Quoted;
using detail::Trimmed;

// The hand scan needs an encoding in which the markup is ASCII bytes.
bool IsUtf16(std::string_view bytes) noexcept
{
    return bytes.size() >= 2 &&
           ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
}

void CheckNotUtf16(bool utf16, std::string_view name)
{
    if (utf16) Fail(name, MessageId::XmlUtf16);
}

}  // namespace

std::string CatalogueText(const DemTileInfo& tile)
{
    return tile.Date.empty() ? tile.TypeText : tile.TypeText + " " + tile.Date;
}

DemTileInfo ReadDemXmlInfo(std::string_view bytes, std::string_view name)
{
    CheckNotUtf16(IsUtf16(bytes), name);
    MetadataParser head(name, MetadataParser::Mode::Head);
    head.Feed(bytes, true);
    DemTileInfo info = detail::HeadOf(head, name).Info;
    info.Path.File = base::PathOfUtf8(name);
    return info;
}

DemGrid ReadDemXml(std::string_view bytes, std::string_view name)
{
    CheckNotUtf16(IsUtf16(bytes), name);
    MetadataParser head(name, MetadataParser::Mode::Head);
    head.Feed(bytes, true);
    const detail::Head h = detail::HeadOf(head, name);

    DemGrid grid;
    grid.Product = h.Info.Product;
    grid.Datum = h.Info.Datum;
    grid.Code = h.Info.Code;
    grid.Date = h.Info.Date;
    grid.Columns = h.Info.Columns;
    grid.Rows = h.Info.Rows;
    grid.Geo = h.Geo;
    grid.Ticks = h.Ticks;
    const std::size_t cells = grid.CellCount();
    grid.Heights.assign(cells, NoData);
    grid.Classes.assign(cells, CellClass::None);

    const std::size_t tupleStart = head.TupleStart();
    const detail::Scan scan = detail::ScanTuples(bytes, tupleStart, head.Data().ShiftJis, grid.Heights.data(), grid.Classes.data(),
                                 cells, name);

    MetadataParser whole(name, MetadataParser::Mode::Whole);
    whole.Feed(bytes.substr(0, tupleStart), false);
    whole.Feed(bytes.substr(static_cast<std::size_t>(scan.End - bytes.data())), true);
    if (whole.Decision()) throw *whole.Decision();
    const Metadata& m = whole.Data();

    const std::string_view order = Trimmed(m.SequenceOrder);
    if (!order.empty() && order != "+x-y")
        Fail(name, MessageId::XmlSequenceOrder, {Quoted(order)});
    std::int64_t startX = h.LowX, startY = h.LowY;
    if (!Trimmed(m.StartPoint).empty()) {
        const auto start = detail::NumbersOf<int, 2>(m.StartPoint);
        if (!start) Fail(name, MessageId::XmlStartNotNumbers);
        startX = (*start)[0];
        startY = (*start)[1];
    }
    const std::int64_t column = startX - h.LowX, row = startY - h.LowY;
    if (column < 0 || column >= grid.Columns || row < 0 || row >= grid.Rows)
        Fail(name, MessageId::XmlStartOutside, {std::to_string(startX), std::to_string(startY)});
    const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.Columns) +
                              static_cast<std::size_t>(column);
    if (scan.Count > cells - first)
        Fail(name, MessageId::XmlTuplesPastGrid,
             {std::to_string(scan.Count), std::to_string(startX), std::to_string(startY),
              std::to_string(cells - first), CellsWord(cells - first)});
    if (first > 0 && scan.Count > 0) {
        std::copy_backward(grid.Heights.begin(), grid.Heights.begin() + static_cast<std::ptrdiff_t>(scan.Count),
                           grid.Heights.begin() + static_cast<std::ptrdiff_t>(first + scan.Count));
        std::copy_backward(grid.Classes.begin(), grid.Classes.begin() + static_cast<std::ptrdiff_t>(scan.Count),
                           grid.Classes.begin() + static_cast<std::ptrdiff_t>(first + scan.Count));
        const std::size_t cleared = std::min(first, scan.Count);
        std::fill_n(grid.Heights.begin(), cleared, NoData);
        std::fill_n(grid.Classes.begin(), cleared, CellClass::None);
    }
    return grid;
}

namespace detail {

struct HeadReader::State {
    explicit State(std::string n) : Name(std::move(n)), Parser(Name, MetadataParser::Mode::Head) {}
    std::string Name;
    MetadataParser Parser;
    bool First = true;
    bool Utf16 = false;
};

HeadReader::HeadReader(std::string name) : m_state(std::make_unique<State>(std::move(name))) {}

HeadReader::~HeadReader() = default;

bool HeadReader::Feed(std::string_view piece, bool last)
{
    State& s = *m_state;
    if (s.First && !piece.empty()) {
        s.First = false;
        s.Utf16 = IsUtf16(piece);
    }
    if (s.Utf16) return true;
    s.Parser.Feed(piece, last);
    return s.Parser.Stopped() || s.Parser.Finished();
}

DemTileInfo HeadReader::Info() const
{
    const State& s = *m_state;
    CheckNotUtf16(s.Utf16, s.Name);
    return detail::HeadOf(s.Parser, s.Name).Info;
}

}  // namespace detail

}  // namespace korvale::dem
