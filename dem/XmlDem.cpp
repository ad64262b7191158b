// The XML DEM reader: expat for the metadata before and after the tuple list
// (XmlMetadata.h), a hand scan for the tuple list itself (TupleScan.h), all of
// it over one buffer of the file's bytes read piece by piece.
//
// Two expat parsers read the document, neither of them the tuple list: the
// first stops where the tuple list starts (so it never sees it); the second
// is given the same bytes up to there and, once the list has been scanned by
// hand to its closing '<', the bytes after it: together a well-formed document
// with an empty list, for the start point that follows the list and for the
// check that the document is complete. The head is a few kilobytes, so
// parsing it twice costs microseconds.
#include "dem/XmlDem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "DemFailure.h"
#include "TupleScan.h"
#include "XmlDemHead.h"
#include "XmlMetadata.h"
#include "XmlText.h"
#include "base/Utf8Path.h"
#include "dem/FileStart.h"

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
void CheckEncodingOfStart(std::string_view start, std::string_view name)
{
    const std::string_view encoding = XmlBytesName(XmlBytesOf(start));
    if (!encoding.empty()) Fail(name, MessageId::XmlEncodingOfBytes, {std::string(encoding)});
}

// The bytes of a tile in one buffer: a piece read, what is left of the one
// before it moved to the front.
class Pieces {
public:
    Pieces(const DemByteSource& source) : m_source(source), m_buffer(XmlPieceBytes) {}

    const char* Begin() const noexcept { return m_buffer.data(); }
    const char* End() const noexcept { return m_buffer.data() + m_filled; }
    bool Last() const noexcept { return m_last; }
    /// The offset in the file of Begin().
    std::uint64_t Offset() const noexcept { return m_offset; }

    /// Keeps [from, End()) and reads until the buffer is full or the bytes end.
    void Refill(const char* from)
    {
        const auto kept = static_cast<std::size_t>(End() - from);
        m_offset += static_cast<std::uint64_t>(from - Begin());
        std::memmove(m_buffer.data(), from, kept);
        m_filled = kept;
        while (!m_last && m_filled < m_buffer.size()) {
            const std::size_t n = m_source(m_buffer.data() + m_filled, m_buffer.size() - m_filled);
            if (n == 0) m_last = true;
            m_filled += n;
        }
    }

private:
    const DemByteSource& m_source;
    std::vector<char> m_buffer;
    std::size_t m_filled = 0;
    std::uint64_t m_offset = 0;
    bool m_last = false;
};

}  // namespace

std::string CatalogueText(const DemTileInfo& tile)
{
    return tile.Date.empty() ? tile.TypeText : tile.TypeText + " " + tile.Date;
}

void CheckGridFitsBytes(const DemTileInfo& tile, std::uint64_t bytes, std::string_view name)
{
    const std::uint64_t cells = static_cast<std::uint64_t>(tile.Columns) * static_cast<std::uint64_t>(tile.Rows);
    if (cells > PresizedGridCells && bytes / MinTupleBytes < cells / SparseGridShare)
        Fail(name, MessageId::XmlGridBeyondBytes,
             {std::to_string(tile.Columns), std::to_string(tile.Rows), std::to_string(bytes),
              std::to_string(PresizedGridCells), std::to_string(SparseGridShare)});
}

DemGrid ReadDemXmlFrom(const DemByteSource& source, std::uint64_t size, std::string_view name)
{
    Pieces pieces(source);
    pieces.Refill(pieces.Begin());
    CheckEncodingOfStart(std::string_view(pieces.Begin(), static_cast<std::size_t>(pieces.End() - pieces.Begin())), name);

    // The head, to the start of the tuple list, into both parsers; its lines
    // counted for the messages of the scan.
    MetadataParser head(name, MetadataParser::Mode::Head);
    MetadataParser whole(name, MetadataParser::Mode::Whole);
    std::size_t line = 1;
    for (;;) {
        const std::string_view piece(pieces.Begin(), static_cast<std::size_t>(pieces.End() - pieces.Begin()));
        head.Feed(piece, pieces.Last());
        if (head.Stopped() && !head.Decision()) break;  // at the tuple list
        if (head.Stopped() || head.Finished()) detail::HeadOf(head, name);  // throws what it found
        whole.Feed(piece, false);
        line += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        if (pieces.Offset() + piece.size() > XmlHeadLimit)
            Fail(name, MessageId::XmlHeadTooLong, {std::to_string(XmlHeadLimit)});
        pieces.Refill(pieces.End());
    }
    const detail::Head h = detail::HeadOf(head, name);
    if (head.TupleStart() > XmlHeadLimit) Fail(name, MessageId::XmlHeadTooLong, {std::to_string(XmlHeadLimit)});
    const auto inPiece = static_cast<std::size_t>(head.TupleStart() - pieces.Offset());
    whole.Feed(std::string_view(pieces.Begin(), inPiece), false);
    line += static_cast<std::size_t>(std::count(pieces.Begin(), pieces.Begin() + inPiece, '\n'));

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
    // A few bytes declaring a huge grid allocate nothing.
    CheckGridFitsBytes(h.Info, size, name);
    grid.Heights.assign(cells, NoData);
    grid.Classes.assign(cells, CellClass::None);

    detail::TupleScan scan(head.Data().ShiftJis, grid.Heights.data(), grid.Classes.data(), cells, line, name);
    const char* p = pieces.Begin() + inPiece;
    for (bool closed = false;;) {
        p = scan.Scan(p, pieces.End(), pieces.Last(), closed);
        if (closed) break;
        pieces.Refill(p);
        p = pieces.Begin();
    }
    if (cells > PresizedGridCells && scan.Count() < cells / SparseGridShare)
        Fail(name, MessageId::XmlGridSparse,
             {std::to_string(grid.Columns), std::to_string(grid.Rows), std::to_string(scan.Count()),
              std::to_string(PresizedGridCells), std::to_string(SparseGridShare)});

    // The rest of the document, from the list's end tag on.
    const std::uint64_t listEnd = pieces.Offset() + static_cast<std::uint64_t>(p - pieces.Begin());
    for (;;) {
        whole.Feed(std::string_view(p, static_cast<std::size_t>(pieces.End() - p)), pieces.Last());
        if (pieces.Last() || whole.Stopped()) break;
        if (pieces.Offset() + static_cast<std::uint64_t>(pieces.End() - pieces.Begin()) - listEnd > XmlTailLimit)
            Fail(name, MessageId::XmlTailTooLong, {std::to_string(XmlTailLimit)});
        pieces.Refill(pieces.End());
        p = pieces.Begin();
    }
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
    const std::size_t count = scan.Count();
    if (count > cells - first)
        Fail(name, MessageId::XmlTuplesPastGrid,
             {std::to_string(count), std::to_string(startX), std::to_string(startY),
              std::to_string(cells - first), CellsWord(cells - first)});
    if (first > 0 && count > 0) {
        std::copy_backward(grid.Heights.begin(), grid.Heights.begin() + static_cast<std::ptrdiff_t>(count),
                           grid.Heights.begin() + static_cast<std::ptrdiff_t>(first + count));
        std::copy_backward(grid.Classes.begin(), grid.Classes.begin() + static_cast<std::ptrdiff_t>(count),
                           grid.Classes.begin() + static_cast<std::ptrdiff_t>(first + count));
        const std::size_t cleared = std::min(first, count);
        std::fill_n(grid.Heights.begin(), cleared, NoData);
        std::fill_n(grid.Classes.begin(), cleared, CellClass::None);
    }
    return grid;
}

DemGrid ReadDemXml(std::string_view bytes, std::string_view name)
{
    const std::uint64_t total = bytes.size();
    return ReadDemXmlFrom(
        [&bytes](char* buffer, std::size_t size) {
            const std::size_t n = std::min(size, bytes.size());
            std::memcpy(buffer, bytes.data(), n);
            bytes.remove_prefix(n);
            return n;
        },
        total, name);
}

DemTileInfo ReadDemXmlInfo(std::string_view bytes, std::string_view name)
{
    detail::HeadReader head{std::string(name)};
    head.Feed(bytes, true);
    DemTileInfo info = head.Info();
    info.Path.File = base::PathOfUtf8(name);
    info.Bytes = bytes.size();
    return info;
}

std::uint64_t ReadMemoryBound(const DemTileInfo& tile)
{
    constexpr std::uint64_t CellBytes = sizeof(float) + sizeof(CellClass);
    const std::uint64_t cells = static_cast<std::uint64_t>(tile.Columns) * static_cast<std::uint64_t>(tile.Rows);
    const bool refused = tile.Bytes > 0 && cells > PresizedGridCells && tile.Bytes / MinTupleBytes < cells / SparseGridShare;
    return (refused ? 0 : cells * CellBytes) + ReaderFixedBytes;
}

namespace detail {

struct HeadReader::State {
    explicit State(std::string n) : Name(std::move(n)), Parser(Name, MetadataParser::Mode::Head) {}
    std::string Name;
    MetadataParser Parser;
    bool First = true;
    std::string_view Encoding;  // of bytes the scan cannot read, named
    std::uint64_t Fed = 0;
};

HeadReader::HeadReader(std::string name) : m_state(std::make_unique<State>(std::move(name))) {}

HeadReader::~HeadReader() = default;

bool HeadReader::Feed(std::string_view piece, bool last)
{
    State& s = *m_state;
    if (s.First && !piece.empty()) {
        s.First = false;
        s.Encoding = XmlBytesName(XmlBytesOf(piece));
    }
    if (!s.Encoding.empty()) return true;
    s.Parser.Feed(piece, last);
    s.Fed += piece.size();
    return s.Parser.Stopped() || s.Parser.Finished() || s.Fed > XmlHeadLimit;
}

DemTileInfo HeadReader::Info() const
{
    const State& s = *m_state;
    if (!s.Encoding.empty()) Fail(s.Name, MessageId::XmlEncodingOfBytes, {std::string(s.Encoding)});
    const bool atList = s.Parser.Stopped() && !s.Parser.Decision();
    if ((!s.Parser.Stopped() && !s.Parser.Finished()) || (atList && s.Parser.TupleStart() > XmlHeadLimit))
        Fail(s.Name, MessageId::XmlHeadTooLong, {std::to_string(XmlHeadLimit)});
    return detail::HeadOf(s.Parser, s.Name).Info;
}

}  // namespace detail

}  // namespace korvale::dem
