// The metadata reader: one expat parser per read, fed in pieces.
//
// Shift_JIS files are parsed byte for byte: expat is told the encoding maps
// each byte to the code point of the same number (the markup is ASCII, and no
// Shift_JIS trail byte is one of < > & " '), and the only non-ASCII texts the
// reader looks at, the type and the cell classes, are compared with their
// Shift_JIS bytes.
#include "XmlMetadata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include <expat.h>

#ifdef KORVALE_EXPAT_SONAME
#include "LateLibrary.h"
// These lines must follow the expat header: as plain macros they would otherwise rewrite its
// declarations. An expat function newly called in this file needs a line here too, or it is called
// directly and not through KORVALE_LATE_FUNCTION.
#define XML_ErrorString KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_ErrorString)
#define XML_GetCurrentByteCount KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_GetCurrentByteCount)
#define XML_GetCurrentByteIndex KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_GetCurrentByteIndex)
#define XML_GetCurrentLineNumber KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_GetCurrentLineNumber)
#define XML_GetErrorCode KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_GetErrorCode)
#define XML_Parse KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_Parse)
#define XML_ParserCreateNS KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_ParserCreateNS)
#define XML_ParserFree KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_ParserFree)
#define XML_SetCharacterDataHandler KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_SetCharacterDataHandler)
#define XML_SetElementHandler KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_SetElementHandler)
#define XML_SetUnknownEncodingHandler KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_SetUnknownEncodingHandler)
#define XML_SetUserData KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_SetUserData)
#define XML_StopParser KORVALE_LATE_FUNCTION(KORVALE_EXPAT_SONAME, XML_StopParser)
#endif

#include "DemFailure.h"
#include "ProductTables.h"
#include "TileName.h"
#include "XmlText.h"
#include "base/Ascii.h"
#include "dem/MeshCode.h"

namespace korvale::dem::detail {

namespace {

using base::MessageId;

// expat joins a namespace and a local name with this; neither contains it.
constexpr char NamespaceSeparator = ' ';
// Compared whole and by case with what expat reports, whatever prefix the document uses. A root in
// another namespace is therefore not a Dataset, and the document is refused as no DEM.
constexpr std::string_view FgdNamespace = "http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema";
constexpr std::string_view GmlNamespace = "http://www.opengis.net/gml/3.2";

// A captured text longer than this is cut: every text the reader uses is short.
constexpr std::size_t MaxTextBytes = 1024;

// How far the envelope may lie from the mesh code's corners, degrees (about
// 0.1 m; the nine decimals are within 5e-10, a cell is 5.6e-5).
constexpr double EnvelopeTolerance = 1e-6;

// A <devDate> time position as yyyy-mm-dd, or nothing.
std::string DateOfText(std::string_view text)
{
    text = Trimmed(text);
    // A time may follow the day: "2016-10-01T00:00:00" gives "2016-10-01". What is checked is the
    // shape, digits with dashes at indexes 4 and 7.
    if (text.size() < 10) return {};
    const std::string_view day = text.substr(0, 10);
    for (std::size_t i = 0; i < day.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? day[i] != '-' : (day[i] < '0' || day[i] > '9')) return {};
    }
    return std::string(day);
}

// Code points below 256, UTF-8 encoded by expat, back to the bytes of a file
// parsed byte for byte. Anything else is kept as it is.
std::string BytesOfLatin1(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Code points 0x80 to 0xFF are the ones whose UTF-8 starts with C2 or C3, the low two bits
        // of that byte being the top two of the code point. Byte 0x83 of the file arrives as C2 83
        // and becomes (2 << 6) | 0x03 = 0x83 again; C3 A9 becomes 0xE9.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            bytes.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            bytes.push_back(utf8[i]);
        }
    }
    return bytes;
}

// The elements the reader looks at; every other one is Other (or, in GSI's
// namespace, a feature that is no DEM).
enum class Tag : std::uint8_t {
    Other,
    FgdOther,
    Dataset,
    Dem,
    Type,
    Mesh,
    DevDate,
    Coverage,
    BoundedBy,
    Envelope,
    LowerCorner,
    UpperCorner,
    GridEnvelope,
    Low,
    High,
    DataBlock,
    TupleList,
    GridFunction,
    SequenceRule,
    StartPoint,
    TimePosition,
};

struct TagName {
    Tag Id;
    std::string_view Local;
};
// A name of this namespace missing here turns into FgdOther, which as a child of the root before
// any DEM refuses the document. An unlisted GML name is merely Other and is passed over.
constexpr std::array<TagName, 6> FgdTags{{
    {Tag::Dataset, "Dataset"},
    {Tag::Dem, "DEM"},
    {Tag::Type, "type"},
    {Tag::Mesh, "mesh"},
    {Tag::DevDate, "devDate"},
    {Tag::Coverage, "coverage"},
}};
constexpr std::array<TagName, 13> GmlTags{{
    {Tag::BoundedBy, "boundedBy"},
    {Tag::Envelope, "Envelope"},
    {Tag::LowerCorner, "lowerCorner"},
    {Tag::UpperCorner, "upperCorner"},
    {Tag::GridEnvelope, "GridEnvelope"},
    {Tag::Low, "low"},
    {Tag::High, "high"},
    {Tag::DataBlock, "DataBlock"},
    {Tag::TupleList, "tupleList"},
    {Tag::GridFunction, "GridFunction"},
    {Tag::SequenceRule, "sequenceRule"},
    {Tag::StartPoint, "startPoint"},
    {Tag::TimePosition, "timePosition"},
}};

std::string_view LocalNameOf(std::string_view qualified) noexcept
{
    const std::size_t sep = qualified.find(NamespaceSeparator);
    return sep == std::string_view::npos ? qualified : qualified.substr(sep + 1);
}

Tag TagOf(std::string_view qualified) noexcept
{
    const std::size_t sep = qualified.find(NamespaceSeparator);
    // expat reports a name without a separator when the element is in no namespace, so a bare
    // "DEM" is not taken for GSI's.
    if (sep == std::string_view::npos) return Tag::Other;
    const std::string_view ns = qualified.substr(0, sep);
    const std::string_view local = qualified.substr(sep + 1);
    if (ns == FgdNamespace) {
        for (const TagName& t : FgdTags)
            if (t.Local == local) return t.Id;
        return Tag::FgdOther;
    }
    if (ns == GmlNamespace) {
        for (const TagName& t : GmlTags)
            if (t.Local == local) return t.Id;
    }
    return Tag::Other;
}

}  // namespace

// The expat handlers and the state they share. Start and End keep the stack of open elements,
// which tells where in the document a tag stands; Start points m_capture at a field of m_data,
// OnText fills it and End lets go of it. Handlers are called from within XML_Parse, so they record
// an error as the decision and stop the parser instead of throwing through expat's C code.
class MetadataParser::Impl {
public:
    Impl(std::string_view name, Mode mode)
        : m_name(name), m_mode(mode), m_parser(XML_ParserCreateNS(nullptr, NamespaceSeparator))
    {
        if (m_parser == nullptr) throw std::bad_alloc();
        // expat keeps this pointer for the handlers, so the object must stay at one address; hence
        // it is not copyable. The encoding handler does not get the user data and is given the
        // pointer separately below.
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(m_parser, &OnText);
        XML_SetUnknownEncodingHandler(m_parser, &OnUnknownEncoding, this);
    }
    ~Impl() { XML_ParserFree(m_parser); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    /// Parses the next bytes unless parsing has stopped. Never throws: a
    /// malformed document becomes the decision.
    void Feed(std::string_view bytes, bool last)
    {
        if (m_stopped) return;
        // expat copies what it is given into a buffer of its own before
        // parsing it, so it gets small pieces: parsing stops at the tuple
        // list, a few kilobytes in, and the rest is never copied.
        constexpr std::size_t Piece = 16384;
        // Runs at least once, so that an empty last piece still tells expat that the document has
        // ended. Of 40000 bytes, pieces of 16384, 16384 and 7232 are parsed, and only the third
        // can be final.
        do {
            const std::size_t n = std::min(bytes.size(), Piece);
            const bool final = last && n == bytes.size();
            if (XML_Parse(m_parser, bytes.data(), static_cast<int>(n), final ? XML_TRUE : XML_FALSE) !=
                XML_STATUS_OK) {
                // XML_Parse also reports an error when a handler stopped it. m_stopped, set by the
                // handler beforehand, tells that case from a document expat could not parse.
                if (!m_stopped) Malformed();
                m_stopped = true;
                return;
            }
            bytes.remove_prefix(n);
        } while (!bytes.empty() && !m_stopped);
        // Reached only when expat took the bytes without an error, so a document that broke or was
        // stopped is not finished.
        if (last) m_finished = true;
    }

    bool Stopped() const noexcept { return m_stopped; }
    bool Finished() const noexcept { return m_finished; }
    const std::optional<base::Error>& Decision() const noexcept { return m_decision; }
    const Metadata& Data() const noexcept { return m_data; }
    /// The offset of the first byte after the tuple list's start tag (Head mode).
    std::size_t TupleStart() const noexcept { return m_tupleStart; }

private:
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Impl*>(self)->Start(name, attributes);
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) { static_cast<Impl*>(self)->End(name); }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length)
    {
        auto* p = static_cast<Impl*>(self);
        // expat may hand over one text in several runs, so they are appended. The size is tested
        // before a run is added, so a text can end somewhat above MaxTextBytes.
        if (p->m_capture != nullptr && p->m_capture->size() < MaxTextBytes)
            p->m_capture->append(text, static_cast<std::size_t>(length));
    }
    static int XMLCALL OnUnknownEncoding(void* self, const XML_Char* name, XML_Encoding* info)
    {
        const std::string_view encoding = name;
        // expat asks here only about encodings it does not know itself. Refusing makes XML_Parse
        // fail, and Feed then calls Malformed, but the decision made here came first and stays.
        if (std::none_of(ShiftJisNames.begin(), ShiftJisNames.end(),
                         [&](std::string_view n) { return base::EqualIgnoringAsciiCase(n, encoding); })) {
            auto* parser = static_cast<Impl*>(self);
            parser->Decide(BrokenError(parser->m_name, MessageId::XmlEncodingNotRead, {Quoted(encoding)}));
            return XML_STATUS_ERROR;
        }
        // A map entry that is not negative makes its byte a whole character, so no byte starts a
        // sequence and no convert function is needed. A byte above 0x7F reaches OnText as two
        // bytes of UTF-8, which BytesOfLatin1 turns back.
        for (int b = 0; b < 256; ++b) info->map[b] = b;
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        static_cast<Impl*>(self)->m_data.ShiftJis = true;
        return XML_STATUS_OK;
    }

    void Decide(base::Error error)
    {
        // The first error wins. Later ones are often only its consequence, such as the failed
        // XML_Parse after a refused encoding.
        if (!m_decision) m_decision.emplace(std::move(error));
    }
    void Stop(base::Error error)
    {
        Decide(std::move(error));
        // Set before control returns to Feed, which would otherwise take the abort for malformed
        // XML. The stop is final (XML_FALSE: not resumable), and expat may still call End once,
        // for an empty element stopped in its Start.
        m_stopped = true;
        XML_StopParser(m_parser, XML_FALSE);
    }
    void Malformed()
    {
        const std::string line = std::to_string(XML_GetCurrentLineNumber(m_parser));
        const std::string what = XML_ErrorString(XML_GetErrorCode(m_parser));
        // Bytes that never open an element are no XML, so no DEM either.
        if (!m_data.SawRoot) Decide(NotDemError(m_name, MessageId::XmlNotXml, {what, line}));
        else Decide(BrokenError(m_name, MessageId::XmlMalformed, {what, line}));
    }

    static std::string_view Attribute(const XML_Char** attributes, std::string_view name)
    {
        // expat passes names and values in turn, ended by a null name. A missing attribute and an
        // empty one both give an empty view. The view points into expat's memory and holds only
        // during the handler call.
        for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
            if (name == a[0]) return a[1];
        return {};
    }

    void Start(const XML_Char* qualified, const XML_Char** attributes)
    {
        const Tag tag = TagOf(qualified);
        const Tag parent = m_stack.empty() ? Tag::Other : m_stack.back();
        // The stack does not yet hold the element being started, so its size is the element's
        // depth: 0 for the root, 1 for the root's children, more for what lies inside them.
        if (m_stack.empty()) {
            m_data.SawRoot = true;
            if (tag != Tag::Dataset) {
                Stop(NotDemError(m_name, MessageId::XmlRootNotDataset, {Quoted(LocalNameOf(qualified))}));
                return;
            }
        } else if (m_stack.size() == 1) {
            if (tag == Tag::Dem) {
                if (++m_data.DemCount > 1) {
                    Stop(BrokenError(m_name, MessageId::XmlTwoDems));
                    return;
                }
                m_inDem = true;
            } else if (tag == Tag::FgdOther && m_data.DemCount == 0) {
                // Only features before the DEM refuse the document; one that follows the DEM is
                // passed over.
                Stop(NotDemError(m_name, MessageId::XmlOtherFeature, {Quoted(LocalNameOf(qualified))}));
                return;
            }
        } else if (m_inDem) {
            // When this stops the parser, at the tuple list in Head mode or on an error, the
            // element is not pushed.
            StartInDem(tag, parent, attributes);
            if (m_stopped) return;
        }
        m_stack.push_back(tag);
    }

    void StartInDem(Tag tag, Tag parent, const XML_Char** attributes)
    {
        // Local names alone do not say what a text belongs to, so the elements around it are
        // checked. For a timePosition in the DEM's devDate the stack ends in Dem, DevDate: parent
        // is DevDate and grandparent Dem.
        const Tag grandparent = m_stack.size() >= 2 ? m_stack[m_stack.size() - 2] : Tag::Other;
        switch (tag) {
        case Tag::Type:
            if (parent == Tag::Dem) Capture(m_data.Type);
            break;
        case Tag::Mesh:
            if (parent == Tag::Dem) Capture(m_data.Mesh);
            break;
        case Tag::TimePosition:
            if (parent == Tag::DevDate && grandparent == Tag::Dem) Capture(m_data.DevDate);
            break;
        case Tag::Envelope:
            if (parent == Tag::BoundedBy && grandparent == Tag::Coverage) {
                m_data.SawEnvelope = true;
                m_data.SrsName = Attribute(attributes, "srsName");
            }
            break;
        case Tag::LowerCorner:
            if (parent == Tag::Envelope) Capture(m_data.LowerCorner);
            break;
        case Tag::UpperCorner:
            if (parent == Tag::Envelope) Capture(m_data.UpperCorner);
            break;
        case Tag::Low:
            if (parent == Tag::GridEnvelope) Capture(m_data.Low);
            break;
        case Tag::High:
            if (parent == Tag::GridEnvelope) Capture(m_data.High);
            break;
        case Tag::SequenceRule:
            if (parent == Tag::GridFunction) m_data.SequenceOrder = Attribute(attributes, "order");
            break;
        case Tag::StartPoint:
            if (parent == Tag::GridFunction) Capture(m_data.StartPoint);
            break;
        case Tag::TupleList:
            // A second list would hold heights that are not read.
            if (m_data.SawTupleList) {
                Stop(BrokenError(m_name, MessageId::XmlSecondTupleList));
                return;
            }
            // A tupleList elsewhere is not taken for the heights and parsing goes on. Once the
            // real list has been seen, a further one is refused above, wherever it stands.
            if (parent != Tag::DataBlock) break;
            m_data.SawTupleList = true;
            if (m_mode == Mode::Head) {
                // The index counts from the first byte fed, over all calls of Feed, so it is an
                // offset in the file. A 15-byte start tag at 5000 gives 5015, the first byte of
                // the list's text.
                const XML_Index at = XML_GetCurrentByteIndex(m_parser);
                const int count = XML_GetCurrentByteCount(m_parser);
                // expat gives a count of 0 for an element that comes from an internal entity. Such
                // a list has no place of its own in the file from which the hand scan could start.
                if (at < 0 || count <= 0) {
                    Stop(BrokenError(m_name, MessageId::XmlTupleListOutside));
                    return;
                }
                m_tupleStart = static_cast<std::size_t>(at) + static_cast<std::size_t>(count);
                // Stop is not used, as it would record a decision: stopped without a decision is
                // how callers know that the tuple list was reached.
                m_stopped = true;
                XML_StopParser(m_parser, XML_FALSE);
            }
            break;
        default:
            break;
        }
    }

    void Capture(std::string& target)
    {
        // Cleared first, so of a repeated element the last one counts instead of both texts run
        // together.
        target.clear();
        m_capture = &target;
    }

    void End(const XML_Char*)
    {
        // Any end tag ends the capture, not only that of the captured element: text after a child
        // element is not added.
        m_capture = nullptr;
        // A refused root was never pushed, yet its end may still be reported when it is an empty
        // element.
        if (m_stack.empty()) return;
        const Tag tag = m_stack.back();
        m_stack.pop_back();
        // The stack is already popped, so a size of 1 means that a child of the root has closed.
        // From here on StartInDem is not called, and what follows the DEM cannot overwrite its
        // metadata.
        if (tag == Tag::Dem && m_stack.size() == 1) m_inDem = false;
        if (m_stack.empty() && m_data.DemCount == 0) Stop(NotDemError(m_name, MessageId::XmlNoDem));
    }

    std::string m_name;
    Mode m_mode;
    XML_Parser m_parser;
    Metadata m_data;
    // The tags of the open elements, the root first.
    std::vector<Tag> m_stack;
    // The string of m_data that takes the current text, or null when the text is not wanted.
    std::string* m_capture = nullptr;
    bool m_inDem = false;
    // Set by a decision, by an expat error or, in Head mode, by the tuple list; Feed then ignores
    // further bytes.
    bool m_stopped = false;
    bool m_finished = false;
    std::size_t m_tupleStart = 0;
    std::optional<base::Error> m_decision;
};


MetadataParser::MetadataParser(std::string_view name, Mode mode) : m_impl(std::make_unique<Impl>(name, mode)) {}
// Defined here, where Impl is complete, because the unique_ptr needs the whole type to delete it.
MetadataParser::~MetadataParser() = default;
void MetadataParser::Feed(std::string_view bytes, bool last) { m_impl->Feed(bytes, last); }
bool MetadataParser::Stopped() const noexcept { return m_impl->Stopped(); }
bool MetadataParser::Finished() const noexcept { return m_impl->Finished(); }
const std::optional<base::Error>& MetadataParser::Decision() const noexcept { return m_impl->Decision(); }
const Metadata& MetadataParser::Data() const noexcept { return m_impl->Data(); }
std::size_t MetadataParser::TupleStart() const noexcept { return m_impl->TupleStart(); }

namespace {


// The type text's row of the table: the file's text, or in a Shift_JIS file
// its bytes, is one of GSI's.
const TypeText& TypeOf(const Metadata& m, std::string_view name)
{
    // In a Shift_JIS file m.Type holds the UTF-8 that expat made of single bytes, so it is turned
    // back before it is compared with the CP932 column of the table.
    const std::string typeBytes = m.ShiftJis ? BytesOfLatin1(Trimmed(m.Type)) : std::string(Trimmed(m.Type));
    const auto& texts = TypeTexts();
    const auto type = std::find_if(texts.begin(), texts.end(), [&](const TypeText& t) {
        return (m.ShiftJis ? t.Cp932 : t.Utf8) == typeBytes;
    });
    if (type == texts.end()) {
        if (typeBytes.empty()) Fail(name, MessageId::XmlNoType);
        // Shift_JIS bytes are not quoted, since they would not be valid UTF-8 in the message.
        Fail(name, MessageId::XmlUnknownType, {m.ShiftJis ? std::string("(Shift_JIS)") : Quoted(typeBytes)});
    }
    return *type;
}

// The type decides the resolution; within it, a product the file name
// carries decides (DEM5B or DEM5C above all).
DemProduct ProductOf(const TypeText& type, std::string_view name)
{
    const NameParts parts = PartsOfName(name);
    // A name whose product has another resolution than the type is ignored: a renamed file cannot
    // change the resolution its content states.
    if (parts.Product && parts.Product->Resolution == type.Resolution) return parts.Product->Product;
    return type.Product;
}

std::int64_t NearestTicks(double degrees) noexcept
{
    return std::llround(degrees * static_cast<double>(TicksPerDegree));
}

}  // namespace

// Turns the parsed texts into checked numbers, throwing at the first thing that does not hold. The
// parser must have stopped or finished. A decision it made goes first, since the metadata is then
// incomplete.
Head HeadOf(const MetadataParser& parser, std::string_view name)
{
    if (parser.Decision()) throw *parser.Decision();
    const Metadata& m = parser.Data();
    if (!m.SawTupleList) {
        if (m.DemCount == 0) throw NotDemError(name, MessageId::XmlEndsBeforeDem);
        Fail(name, MessageId::XmlNoTupleList);
    }
    Head h;
    DemTileInfo& info = h.Info;
    const TypeText& type = TypeOf(m, name);
    info.Product = ProductOf(type, name);
    info.TypeText = type.Utf8;
    info.Code = std::string(Trimmed(m.Mesh));
    if (info.Code.empty()) Fail(name, MessageId::XmlNoMeshCode);

    if (!m.SawEnvelope) Fail(name, MessageId::XmlNoEnvelope);
    const std::string_view srs = Trimmed(m.SrsName);
    const auto label = std::find_if(SrsLabels.begin(), SrsLabels.end(),
                                    [&](const SrsLabel& l) { return base::EqualIgnoringAsciiCase(l.Name, srs); });
    if (label == SrsLabels.end())
        Fail(name, MessageId::XmlUnknownSrs, {Quoted(srs)});
    info.Datum = label->Datum;

    const auto lower = NumbersOf<double, 2>(m.LowerCorner);
    const auto upper = NumbersOf<double, 2>(m.UpperCorner);
    if (!lower || !upper) Fail(name, MessageId::XmlCornersNotNumbers);
    // The corners are written latitude first, then longitude: "35.0 139.0" as the lower corner is
    // south 35 and west 139.
    const double south = (*lower)[0], west = (*lower)[1], north = (*upper)[0], east = (*upper)[1];
    // Written as negated comparisons so that a NaN, which compares false with everything, is
    // refused as well.
    if (!(north > south) || !(east > west)) Fail(name, MessageId::XmlEnvelopeNoArea);
    // Longitudes may be counted from -180 or on to 360, so the east limit is wider than the west
    // one.
    if (south < -90.0 || north > 90.0 || west < -180.0 || east > 360.0) Fail(name, MessageId::XmlEnvelopeOffEarth);

    const auto low = NumbersOf<int, 2>(m.Low);
    const auto high = NumbersOf<int, 2>(m.High);
    if (!low || !high) Fail(name, MessageId::XmlLimitsNotNumbers);
    // Both limits are inclusive: 0 to 224 is 225 columns. The subtraction is done in 64 bits
    // because the difference of two ints may not fit an int.
    const std::int64_t columns = std::int64_t{(*high)[0]} - (*low)[0] + 1;
    const std::int64_t rows = std::int64_t{(*high)[1]} - (*low)[1] + 1;
    if (columns < 1 || rows < 1) Fail(name, MessageId::XmlGridNoCells);
    if (static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows) > MaxDemCells)
        Fail(name, MessageId::XmlGridTooLarge, {std::to_string(columns), std::to_string(rows)});
    info.Columns = static_cast<int>(columns);
    info.Rows = static_cast<int>(rows);
    // Kept because the start point of the list is given in the same numbering: ReadDemXmlFrom
    // subtracts these to find the first cell. With low 0 0, 225 columns and a start of 10 3 that
    // is cell 3 * 225 + 10 = 685.
    h.LowX = (*low)[0];
    h.LowY = (*low)[1];

    if (info.Product != DemProduct::Dem1A) {
        // Here the mesh code, not the envelope, places the grid; the envelope only has to agree
        // with it.
        const auto area = AreaOfMeshCode(info.Code);
        if (!area) Fail(name, MessageId::XmlCodeNamesNoMesh, {Quoted(info.Code)});
        h.Ticks = LatticeOfArea(*area, info.Columns, info.Rows);
        if (!h.Ticks.Exact)
            Fail(name, MessageId::XmlGridNotTicks, {std::to_string(columns), std::to_string(rows), info.Code});
        // Pairs of a corner as the file gives it and the same corner from the mesh code, in
        // degrees.
        const double corners[4][2] = {{south, DegreesOfTicks(area->South)},
                                      {west, DegreesOfTicks(area->West)},
                                      {north, DegreesOfTicks(area->South + area->Height)},
                                      {east, DegreesOfTicks(area->West + area->Width)}};
        // With the tolerance of 1e-6, 35.0000005 passes for 35 and 35.000002 does not.
        for (const auto& c : corners)
            if (!(std::abs(c[0] - c[1]) <= EnvelopeTolerance))
                Fail(name, MessageId::XmlEnvelopeNotMesh, {info.Code});
        // Derived from the ticks, so the rounded decimals of the envelope do not get into the
        // grid's position.
        h.Geo = GeoOfTicks(h.Ticks);
    } else {
        // No lattice is known for the product: the envelope's corners snapped
        // to whole ticks, when the grid cuts them into whole ticks.
        MeshArea snapped;
        snapped.South = NearestTicks(south);
        snapped.West = NearestTicks(west);
        // The difference of two snapped corners, not a snapped height: tiles that state the same
        // latitude for a shared edge then get the same tick for it.
        snapped.Height = NearestTicks(north) - snapped.South;
        snapped.Width = NearestTicks(east) - snapped.West;
        h.Ticks = LatticeOfArea(snapped, info.Columns, info.Rows);
        // An envelope narrower than a tick snaps to no width at all.
        if (h.Ticks.ColumnStep <= 0 || h.Ticks.RowStep <= 0) h.Ticks = {};
        if (h.Ticks.Exact) {
            h.Geo = GeoOfTicks(h.Ticks);
        } else {
            // West edge, column width, north edge and row height in degrees, straight from the
            // envelope. An envelope 0.0125 wide with 225 columns gives about 5.56e-5 per column.
            h.Geo = {west, (east - west) / static_cast<double>(columns), north,
                     (north - south) / static_cast<double>(rows)};
        }
    }

    // The date in the file name goes before the devDate. If neither gives one, the date stays
    // empty, and CatalogueText then shows the type alone.
    info.Date = PartsOfName(name).Date;
    if (info.Date.empty()) info.Date = DateOfText(m.DevDate);
    // Copied into the tile's info too, because HeadReader::Info hands on nothing else of the Head.
    info.Geo = h.Geo;
    info.Ticks = h.Ticks;
    return h;
}

}  // namespace korvale::dem::detail
