// The XML DEM reader: expat for the metadata before and after the tuple list,
// a hand scan for the tuple list itself.
//
// A whole read parses the document twice with expat, neither time the tuple
// list: the first parser stops where the tuple list starts (so it never sees
// it), the tuple list is scanned by hand to its closing '<', and a second
// parser is given the bytes before the list and those after it, which form a
// well-formed document with an empty list, for the start point that follows
// the list and for the check that the document is complete. The head is a
// few kilobytes, so parsing it twice costs microseconds.
//
// Shift_JIS files are parsed byte for byte: expat is told the encoding maps
// each byte to the code point of the same number (the markup is ASCII, and no
// Shift_JIS trail byte is one of < > & " '), and the only non-ASCII texts the
// reader looks at, the type and the cell classes, are compared with their
// Shift_JIS bytes.
#include "dem/XmlDem.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include <expat.h>

#ifdef KORVALE_EXPAT_SONAME
#include "LateLibrary.h"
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
#include "XmlDemHead.h"
#include "base/Ascii.h"
#include "dem/MeshCode.h"
#include "base/Utf8Path.h"

namespace korvale::dem {

namespace {

using base::MessageId;
using detail::BrokenError;
using detail::Fail;
using detail::NotDemError;

// expat joins a namespace and a local name with this; neither contains it.
constexpr char NamespaceSeparator = ' ';
constexpr std::string_view FgdNamespace = "http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema";
constexpr std::string_view GmlNamespace = "http://www.opengis.net/gml/3.2";

// A captured text longer than this is cut: every text the reader uses is short.
constexpr std::size_t MaxTextBytes = 1024;

// How far the envelope may lie from the mesh code's corners, degrees (about
// 0.1 m; the nine decimals are within 5e-10, a cell is 5.6e-5).
constexpr double EnvelopeTolerance = 1e-6;

struct ClassText {
    CellClass Class;
    std::string_view Utf8;
    std::string_view Cp932;
};

constexpr std::array<ClassText, 9> ClassTexts{{
    {CellClass::Ground, "地表面", "\x92\x6E\x95\x5C\x96\xCA"},
    {CellClass::Surface, "表層面", "\x95\x5C\x91\x77\x96\xCA"},
    {CellClass::Sea, "海水面", "\x8A\x43\x90\x85\x96\xCA"},
    {CellClass::InlandWater, "内水面", "\x93\xE0\x90\x85\x96\xCA"},
    {CellClass::NoValue, "データなし", "\x83\x66\x81\x5B\x83\x5E\x82\xC8\x82\xB5"},
    {CellClass::NoValue, "データ無し", "\x83\x66\x81\x5B\x83\x5E\x96\xB3\x82\xB5"},
    {CellClass::Other, "その他", "\x82\xBB\x82\xCC\x91\xBC"},
    {CellClass::SeaBottom, "海水底面", "\x8A\x43\x90\x85\x92\xEA\x96\xCA"},
    {CellClass::InlandWaterBottom, "内水底面", "\x93\xE0\x90\x85\x92\xEA\x96\xCA"},
}};
constexpr std::size_t MaxClassBytes = 15;

// The <type> texts GSI writes, and the product each names. DEM5B and DEM5C
// share one; the file name tells them apart (and picks among the 5 m or the
// 10 m products whenever it names one).
enum class Family : std::uint8_t { FiveMetre, TenMetre, OneMetre };
struct TypeText {
    DemProduct Product;
    Family Resolution;
    std::string_view Utf8;
    std::string_view Cp932;
};
constexpr std::array<TypeText, 5> TypeTexts{{
    {DemProduct::Dem5A, Family::FiveMetre, "5mメッシュ（標高）",
     "5m\x83\x81\x83\x62\x83\x56\x83\x85\x81\x69\x95\x57\x8D\x82\x81\x6A"},
    {DemProduct::Dem5B, Family::FiveMetre, "5mメッシュ（数値地形）",
     "5m\x83\x81\x83\x62\x83\x56\x83\x85\x81\x69\x90\x94\x92\x6C\x92\x6E\x8C\x60\x81\x6A"},
    {DemProduct::Dem10B, Family::TenMetre, "10mメッシュ（標高）",
     "10m\x83\x81\x83\x62\x83\x56\x83\x85\x81\x69\x95\x57\x8D\x82\x81\x6A"},
    {DemProduct::Dem10A, Family::TenMetre, "10mメッシュ（火山標高）",
     "10m\x83\x81\x83\x62\x83\x56\x83\x85\x81\x69\x89\xCE\x8E\x52\x95\x57\x8D\x82\x81\x6A"},
    {DemProduct::Dem1A, Family::OneMetre, "1mメッシュ（標高）",
     "1m\x83\x81\x83\x62\x83\x56\x83\x85\x81\x69\x95\x57\x8D\x82\x81\x6A"},
}};

struct ProductToken {
    DemProduct Product;
    Family Resolution;
    std::string_view Name;
};
constexpr std::array<ProductToken, 6> ProductTokens{{
    {DemProduct::Dem5A, Family::FiveMetre, "DEM5A"},
    {DemProduct::Dem5B, Family::FiveMetre, "DEM5B"},
    {DemProduct::Dem5C, Family::FiveMetre, "DEM5C"},
    {DemProduct::Dem10A, Family::TenMetre, "DEM10A"},
    {DemProduct::Dem10B, Family::TenMetre, "DEM10B"},
    {DemProduct::Dem1A, Family::OneMetre, "DEM1A"},
}};

struct SrsLabel {
    DemDatum Datum;
    std::string_view Name;
};
constexpr std::array<SrsLabel, 3> SrsLabels{{
    {DemDatum::Jgd2000, "fguuid:jgd2000.bl"},
    {DemDatum::Jgd2011, "fguuid:jgd2011.bl"},
    {DemDatum::Jgd2024, "fguuid:jgd2024.bl"},
}};

// Names of expat for Shift_JIS and Microsoft's superset of it.
constexpr std::array<std::string_view, 9> ShiftJisNames{
    "shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "windows-31j", "cp932", "ms932"};

constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) noexcept
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The last part of a path or entry name.
std::string_view FileNameOf(std::string_view name) noexcept
{
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The product a file name carries as a '-' or '_' separated part
// ("FG-GML-5238-74-00-DEM5B-20161001.xml"), and the date part after it.
struct NameParts {
    std::optional<ProductToken> Product;
    std::string Date;  // yyyy-mm-dd
};

NameParts PartsOfName(std::string_view name)
{
    std::string_view file = FileNameOf(name);
    if (const std::size_t dot = file.find_last_of('.'); dot != std::string_view::npos) file = file.substr(0, dot);
    NameParts parts;
    bool afterProduct = false;
    while (!file.empty()) {
        const std::size_t end = std::min(file.find_first_of("-_"), file.size());
        const std::string_view part = file.substr(0, end);
        file.remove_prefix(std::min(end + 1, file.size()));
        if (afterProduct) {
            afterProduct = false;
            const bool digits = part.size() == 8 && std::all_of(part.begin(), part.end(), [](char c) {
                                    return c >= '0' && c <= '9';
                                });
            const int month = digits ? (part[4] - '0') * 10 + (part[5] - '0') : 0;
            const int day = digits ? (part[6] - '0') * 10 + (part[7] - '0') : 0;
            if (month >= 1 && month <= 12 && day >= 1 && day <= 31) {
                parts.Date = std::string(part.substr(0, 4)) + "-" + std::string(part.substr(4, 2)) + "-" +
                             std::string(part.substr(6, 2));
            }
            continue;
        }
        for (const ProductToken& t : ProductTokens) {
            if (base::EqualIgnoringAsciiCase(part, t.Name)) {
                parts.Product = t;
                afterProduct = true;
            }
        }
    }
    return parts;
}

// A <devDate> time position as yyyy-mm-dd, or nothing.
std::string DateOfText(std::string_view text)
{
    text = Trimmed(text);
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
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            bytes.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            bytes.push_back(utf8[i]);
        }
    }
    return bytes;
}

// Blank-separated numbers of a text: exactly `count` of them, or nothing.
template <typename T, std::size_t N>
std::optional<std::array<T, N>> NumbersOf(std::string_view text)
{
    std::array<T, N> values{};
    const char* p = text.data();
    const char* end = p + text.size();
    for (std::size_t i = 0; i < N; ++i) {
        while (p < end && IsBlank(*p)) ++p;
        const auto [next, ec] = std::from_chars(p, end, values[i]);
        if (ec != std::errc() || (next < end && !IsBlank(*next))) return std::nullopt;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(values[i])) return std::nullopt;
        }
        p = next;
    }
    while (p < end && IsBlank(*p)) ++p;
    if (p != end) return std::nullopt;
    return values;
}

// A text of the file in a message, as one line: a line end in it broke the
// converter's line of the error in two.
std::string Quoted(std::string_view text)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "'" + s + "'".
    std::string quoted(1, '\'');
    quoted.append(text.substr(0, 80));
    std::replace_if(quoted.begin(), quoted.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    quoted.push_back('\'');
    return quoted;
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

    MetadataParser(std::string_view name, Mode mode)
        : m_name(name), m_mode(mode), m_parser(XML_ParserCreateNS(nullptr, NamespaceSeparator))
    {
        if (m_parser == nullptr) throw std::bad_alloc();
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(m_parser, &OnText);
        XML_SetUnknownEncodingHandler(m_parser, &OnUnknownEncoding, this);
    }
    ~MetadataParser() { XML_ParserFree(m_parser); }
    MetadataParser(const MetadataParser&) = delete;
    MetadataParser& operator=(const MetadataParser&) = delete;

    /// Parses the next bytes unless parsing has stopped. Never throws: a
    /// malformed document becomes the decision.
    void Feed(std::string_view bytes, bool last)
    {
        if (m_stopped) return;
        // expat copies what it is given into a buffer of its own before
        // parsing it, so it gets small pieces: parsing stops at the tuple
        // list, a few kilobytes in, and the rest is never copied.
        constexpr std::size_t Piece = 16384;
        do {
            const std::size_t n = std::min(bytes.size(), Piece);
            const bool final = last && n == bytes.size();
            if (XML_Parse(m_parser, bytes.data(), static_cast<int>(n), final ? XML_TRUE : XML_FALSE) !=
                XML_STATUS_OK) {
                if (!m_stopped) Malformed();
                m_stopped = true;
                return;
            }
            bytes.remove_prefix(n);
        } while (!bytes.empty() && !m_stopped);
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
        static_cast<MetadataParser*>(self)->Start(name, attributes);
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) { static_cast<MetadataParser*>(self)->End(name); }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length)
    {
        auto* p = static_cast<MetadataParser*>(self);
        if (p->m_capture != nullptr && p->m_capture->size() < MaxTextBytes)
            p->m_capture->append(text, static_cast<std::size_t>(length));
    }
    static int XMLCALL OnUnknownEncoding(void* self, const XML_Char* name, XML_Encoding* info)
    {
        const std::string_view encoding = name;
        if (std::none_of(ShiftJisNames.begin(), ShiftJisNames.end(),
                         [&](std::string_view n) { return base::EqualIgnoringAsciiCase(n, encoding); })) {
            auto* parser = static_cast<MetadataParser*>(self);
            parser->Decide(BrokenError(parser->m_name, MessageId::XmlEncodingNotRead, {Quoted(encoding)}));
            return XML_STATUS_ERROR;
        }
        for (int b = 0; b < 256; ++b) info->map[b] = b;
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        static_cast<MetadataParser*>(self)->m_data.ShiftJis = true;
        return XML_STATUS_OK;
    }

    void Decide(base::Error error)
    {
        if (!m_decision) m_decision.emplace(std::move(error));
    }
    void Stop(base::Error error)
    {
        Decide(std::move(error));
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
        for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
            if (name == a[0]) return a[1];
        return {};
    }

    void Start(const XML_Char* qualified, const XML_Char** attributes)
    {
        const Tag tag = TagOf(qualified);
        const Tag parent = m_stack.empty() ? Tag::Other : m_stack.back();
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
                Stop(NotDemError(m_name, MessageId::XmlOtherFeature, {Quoted(LocalNameOf(qualified))}));
                return;
            }
        } else if (m_inDem) {
            StartInDem(tag, parent, attributes);
            if (m_stopped) return;
        }
        m_stack.push_back(tag);
    }

    void StartInDem(Tag tag, Tag parent, const XML_Char** attributes)
    {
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
            if (parent != Tag::DataBlock || m_data.SawTupleList) break;
            m_data.SawTupleList = true;
            if (m_mode == Mode::Head) {
                const XML_Index at = XML_GetCurrentByteIndex(m_parser);
                const int count = XML_GetCurrentByteCount(m_parser);
                if (at < 0 || count <= 0) {
                    Stop(BrokenError(m_name, MessageId::XmlTupleListOutside));
                    return;
                }
                m_tupleStart = static_cast<std::size_t>(at) + static_cast<std::size_t>(count);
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
        target.clear();
        m_capture = &target;
    }

    void End(const XML_Char*)
    {
        m_capture = nullptr;
        if (m_stack.empty()) return;
        const Tag tag = m_stack.back();
        m_stack.pop_back();
        if (tag == Tag::Dem && m_stack.size() == 1) m_inDem = false;
        if (m_stack.empty() && m_data.DemCount == 0) Stop(NotDemError(m_name, MessageId::XmlNoDem));
    }

    std::string m_name;
    Mode m_mode;
    XML_Parser m_parser;
    Metadata m_data;
    std::vector<Tag> m_stack;
    std::string* m_capture = nullptr;
    bool m_inDem = false;
    bool m_stopped = false;
    bool m_finished = false;
    std::size_t m_tupleStart = 0;
    std::optional<base::Error> m_decision;
};

// The metadata as a tile: product, datum, grid and lattice. Throws base::Error.
struct Head {
    DemTileInfo Info;
    int LowX = 0, LowY = 0;
    GeoTransform Geo;
    LatticeTicks Ticks;
};

// The type text's row of the table: the file's text, or in a Shift_JIS file
// its bytes, is one of GSI's.
const TypeText& TypeOf(const Metadata& m, std::string_view name)
{
    const std::string typeBytes = m.ShiftJis ? BytesOfLatin1(Trimmed(m.Type)) : std::string(Trimmed(m.Type));
    const auto type = std::find_if(TypeTexts.begin(), TypeTexts.end(), [&](const TypeText& t) {
        return (m.ShiftJis ? t.Cp932 : t.Utf8) == typeBytes;
    });
    if (type == TypeTexts.end()) {
        if (typeBytes.empty()) Fail(name, MessageId::XmlNoType);
        Fail(name, MessageId::XmlUnknownType, {m.ShiftJis ? std::string("(Shift_JIS)") : Quoted(typeBytes)});
    }
    return *type;
}

// The type decides the resolution; within it, a product the file name
// carries decides (DEM5B or DEM5C above all).
DemProduct ProductOf(const TypeText& type, std::string_view name)
{
    const NameParts parts = PartsOfName(name);
    if (parts.Product && parts.Product->Resolution == type.Resolution) return parts.Product->Product;
    return type.Product;
}

std::int64_t NearestTicks(double degrees) noexcept
{
    return std::llround(degrees * static_cast<double>(TicksPerDegree));
}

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
    const double south = (*lower)[0], west = (*lower)[1], north = (*upper)[0], east = (*upper)[1];
    if (!(north > south) || !(east > west)) Fail(name, MessageId::XmlEnvelopeNoArea);
    if (south < -90.0 || north > 90.0 || west < -180.0 || east > 360.0) Fail(name, MessageId::XmlEnvelopeOffEarth);

    const auto low = NumbersOf<int, 2>(m.Low);
    const auto high = NumbersOf<int, 2>(m.High);
    if (!low || !high) Fail(name, MessageId::XmlLimitsNotNumbers);
    const std::int64_t columns = std::int64_t{(*high)[0]} - (*low)[0] + 1;
    const std::int64_t rows = std::int64_t{(*high)[1]} - (*low)[1] + 1;
    if (columns < 1 || rows < 1) Fail(name, MessageId::XmlGridNoCells);
    if (static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows) > MaxDemCells)
        Fail(name, MessageId::XmlGridTooLarge, {std::to_string(columns), std::to_string(rows)});
    info.Columns = static_cast<int>(columns);
    info.Rows = static_cast<int>(rows);
    h.LowX = (*low)[0];
    h.LowY = (*low)[1];

    if (info.Product != DemProduct::Dem1A) {
        const auto area = AreaOfMeshCode(info.Code);
        if (!area) Fail(name, MessageId::XmlCodeNamesNoMesh, {Quoted(info.Code)});
        h.Ticks = LatticeOfArea(*area, info.Columns, info.Rows);
        if (!h.Ticks.Exact)
            Fail(name, MessageId::XmlGridNotTicks, {std::to_string(columns), std::to_string(rows), info.Code});
        const double corners[4][2] = {{south, DegreesOfTicks(area->South)},
                                      {west, DegreesOfTicks(area->West)},
                                      {north, DegreesOfTicks(area->South + area->Height)},
                                      {east, DegreesOfTicks(area->West + area->Width)}};
        for (const auto& c : corners)
            if (!(std::abs(c[0] - c[1]) <= EnvelopeTolerance))
                Fail(name, MessageId::XmlEnvelopeNotMesh, {info.Code});
        h.Geo = GeoOfTicks(h.Ticks);
    } else {
        // No lattice is known for the product: the envelope's corners snapped
        // to whole ticks, when the grid cuts them into whole ticks.
        MeshArea snapped;
        snapped.South = NearestTicks(south);
        snapped.West = NearestTicks(west);
        snapped.Height = NearestTicks(north) - snapped.South;
        snapped.Width = NearestTicks(east) - snapped.West;
        h.Ticks = LatticeOfArea(snapped, info.Columns, info.Rows);
        // An envelope narrower than a tick snaps to no width at all.
        if (h.Ticks.ColumnStep <= 0 || h.Ticks.RowStep <= 0) h.Ticks = {};
        if (h.Ticks.Exact) {
            h.Geo = GeoOfTicks(h.Ticks);
        } else {
            h.Geo = {west, (east - west) / static_cast<double>(columns), north,
                     (north - south) / static_cast<double>(rows)};
        }
    }

    info.Date = PartsOfName(name).Date;
    if (info.Date.empty()) info.Date = DateOfText(m.DevDate);
    info.Geo = h.Geo;
    info.Ticks = h.Ticks;
    return h;
}

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// 10^-k as the nearest doubles, and 10^k.
constexpr std::array<double, 7> TenthPowers{1.0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6};
constexpr std::array<std::uint32_t, 7> TenPowers{1, 10, 100, 1000, 10000, 100000, 1000000};

// Eight bytes of a word, little-endian, from the byte at p.
std::uint64_t WordAt(const char* p) noexcept
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// How many of the word's bytes, from its first, are ASCII digits (8: all).
// A byte is a digit when its high nibble is 3 and adding 6 leaves it so; a
// carry out of a byte that is no digit can only spoil the bytes after it.
int LeadingDigits(std::uint64_t w) noexcept
{
    constexpr std::uint64_t High = 0xF0F0F0F0F0F0F0F0ull, Threes = 0x3030303030303030ull;
    const std::uint64_t notDigit = ((w & High) ^ Threes) | (((w + 0x0606060606060606ull) & High) ^ Threes);
    return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The value of the word's first n digits (1 to 8): moved to the top of the
// word (of its low half for up to four, the usual) and combined pairwise (the
// known multiply-and-shift).
inline std::uint32_t ValueOfDigits(std::uint64_t w, int n) noexcept
{
    if (n <= 4) {
        std::uint32_t v = (static_cast<std::uint32_t>(w) << (8 * (4 - n))) & 0x0F0F0F0Fu;
        v = v * 10 + (v >> 8);
        return ((v & 0x00FF00FFu) * 6553601u) >> 16;
    }
    std::uint64_t v = (w << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0Full;
    v = (v * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return static_cast<std::uint32_t>(((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32);
}

// A height as std::from_chars reads it into a float: the nearest float to the
// decimal. The usual form, an optional '-', up to eight digits and a '.' with
// up to six decimals, M x 10^-k with the integer M below 2^24, is read by hand:
// the digits eight bytes at a time, and a multiplication instead of a
// division. The double M x 10^-k is within 2^-52 of the decimal, while every
// midpoint between two floats lies at least 2^-25 x 5^-k (2^-39 for k = 6) of
// it away, or the decimal is itself a float; so rounding that double to float
// gives the decimal's nearest float, the very float from_chars gives, several
// times faster. Anything else goes to from_chars. Returns the end of the
// number, or nullptr when there is none.
inline const char* ParseHeight(const char* p, const char* end, float& value) noexcept
{
    const char* q = p + (p < end && *p == '-');
    if constexpr (std::endian::native == std::endian::little) {
        if (end - q >= 16) {
            const std::uint64_t w = WordAt(q);
            const int whole = LeadingDigits(w);
            const char* after = q + whole;
            std::uint64_t mantissa = whole > 0 && whole < 8 ? ValueOfDigits(w, whole) : 0;
            int decimals = 0;
            if (*after == '.' && IsDigit(after[1]) && IsDigit(after[2]) && !IsDigit(after[3])) {
                // Two decimals, as GSI writes nearly every height.
                mantissa = mantissa * 100 + static_cast<std::uint64_t>((after[1] - '0') * 10 + (after[2] - '0'));
                decimals = 2;
                after += 3;
            } else if (*after == '.') {
                const std::uint64_t f = WordAt(after + 1);
                decimals = LeadingDigits(f);
                if (decimals > 0 && decimals < static_cast<int>(TenPowers.size()))
                    mantissa = mantissa * TenPowers[static_cast<std::size_t>(decimals)] + ValueOfDigits(f, decimals);
                after += 1 + decimals;
            }
            const bool usual = whole > 0 && whole < 8 && decimals < static_cast<int>(TenPowers.size()) &&
                               mantissa < (std::uint64_t{1} << 24) && *after != 'e' && *after != 'E' && *after != '.';
            if (usual) {
                const auto magnitude = static_cast<float>(static_cast<double>(mantissa) *
                                                          TenthPowers[static_cast<std::size_t>(decimals)]);
                value = p != q ? -magnitude : magnitude;
                return after;
            }
        }
    }
    const auto [next, ec] = std::from_chars(p, end, value);
    return ec == std::errc() && std::isfinite(value) ? next : nullptr;
}

// The English word after a count of cells.
const char* CellsWord(std::size_t n) { return n == 1 ? "cell" : "cells"; }

std::size_t LineOf(std::string_view bytes, const char* at) noexcept
{
    return 1 + static_cast<std::size_t>(std::count(bytes.data(), at, '\n'));
}

// The class text of the tuple before and its comma, as two 8-byte words and
// their masks (a class text is at most 15 bytes).
struct LastClass {
    LastClass() = default;
    LastClass(std::string_view text, CellClass cellClass) : Size(text.size()), Class(cellClass)
    {
        std::array<char, 16> pattern{}, mask{};
        std::copy(text.begin(), text.end(), pattern.begin());
        pattern[text.size()] = ',';
        std::fill_n(mask.begin(), text.size() + 1, '\xFF');
        std::memcpy(m_pattern, pattern.data(), sizeof m_pattern);
        std::memcpy(m_mask, mask.data(), sizeof m_mask);
    }
    /// True when the 16 bytes at p begin with the text and its comma.
    bool Matches(const char* p, const char* end) const noexcept
    {
        if (Size == 0 || end - p < 16) return false;
        std::uint64_t word[2];
        std::memcpy(word, p, sizeof word);
        return ((word[0] & m_mask[0]) == m_pattern[0]) & ((word[1] & m_mask[1]) == m_pattern[1]);
    }

    std::size_t Size = 0;
    CellClass Class = CellClass::None;

private:
    std::uint64_t m_pattern[2] = {};
    std::uint64_t m_mask[2] = {};
};

// The tuples from `p` to the '<' that closes the list, into heights and
// classes from index 0. Returns the count and where the '<' is.
struct Scan {
    std::size_t Count = 0;
    const char* End = nullptr;
};

Scan ScanTuples(std::string_view bytes, std::size_t from, bool shiftJis, float* heights, CellClass* classes,
                std::size_t capacity, std::string_view name)
{
    const char* p = bytes.data() + from;
    const char* const end = bytes.data() + bytes.size();
    auto fail = [&](const char* at, MessageId what, std::string more = {}) {
        Fail(name, what, {std::to_string(LineOf(bytes, at)), std::move(more)});
    };
    LastClass last, previous;
    std::size_t count = 0;
    auto store = [&](float height, CellClass cellClass) {
        if (count == capacity) Fail(name, MessageId::TupleListTooLong, {std::to_string(capacity), CellsWord(capacity)});
        heights[count] = height;  // -9999 and -9999.0 are NoData as they are
        classes[count] = cellClass;
        ++count;
    };
    for (;;) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end) Fail(name, MessageId::TupleListUnended);
        if (*p == '<') {
            if (p + 1 < end && p[1] == '/') return {count, p};
            fail(p, MessageId::TupleMarkup);
        }
        // Most tuples have the class of the one before, or of the one before
        // that (along a coast): compared with it and its comma in two 8-byte
        // words.
        bool same = last.Matches(p, end);
        if (!same && previous.Matches(p, end)) {
            std::swap(last, previous);
            same = true;
        }

        // The usual line: one tuple of that class, the line end right after
        // its height. Lines are found by memchr, so the next line's start
        // does not wait for this line's height to be read.
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lineEnd != nullptr && same) {
            const char* tupleEnd = lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
            float height = 0.0f;
            if (ParseHeight(p + last.Size + 1, end, height) == tupleEnd) {
                store(height, last.Class);
                p = lineEnd + 1;
                continue;
            }
        }

        // Any other tuple: of another class, several on a line, blanks about.
        const char* comma = p + last.Size;
        if (!same) {
            const std::size_t span = std::min<std::size_t>(static_cast<std::size_t>(end - p), MaxClassBytes + 1);
            comma = static_cast<const char*>(std::memchr(p, ',', span));
            if (comma == nullptr) fail(p, MessageId::TupleNotPair);
            const std::string_view text(p, static_cast<std::size_t>(comma - p));
            const auto c = std::find_if(ClassTexts.begin(), ClassTexts.end(), [&](const ClassText& t) {
                return (shiftJis ? t.Cp932 : t.Utf8) == text;
            });
            if (c == ClassTexts.end()) {
                // A Shift_JIS class is not quoted: the message is UTF-8.
                std::string quoted;
                if (!shiftJis) quoted.append(" ").append(Quoted(text));
                fail(p, MessageId::TupleUnknownClass, std::move(quoted));
            }
            previous = last;
            last = LastClass(text, c->Class);
        }
        float height = 0.0f;
        const char* next = ParseHeight(comma + 1, end, height);
        if (next == nullptr || (next < end && !IsBlank(*next) && *next != '<')) fail(comma + 1, MessageId::TupleHeightNotNumber);
        store(height, last.Class);
        p = next;
    }
}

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

std::string_view ProductName(DemProduct product) noexcept
{
    switch (product) {
    case DemProduct::Mem50: return "MEM";
    case DemProduct::Dem5A: return "DEM5A";
    case DemProduct::Dem5B: return "DEM5B";
    case DemProduct::Dem5C: return "DEM5C";
    case DemProduct::Dem10A: return "DEM10A";
    case DemProduct::Dem10B: return "DEM10B";
    case DemProduct::Dem1A: return "DEM1A";
    }
    return {};
}

std::string_view TypeTextOf(DemProduct product) noexcept
{
    // DEM5C's is DEM5B's.
    const DemProduct listed = product == DemProduct::Dem5C ? DemProduct::Dem5B : product;
    for (const TypeText& t : TypeTexts)
        if (t.Product == listed) return t.Utf8;
    return {};
}

std::string_view CellClassText(CellClass cellClass) noexcept
{
    for (const ClassText& c : ClassTexts)
        if (c.Class == cellClass) return c.Utf8;
    return {};
}

std::string CatalogueText(const DemTileInfo& tile)
{
    return tile.Date.empty() ? tile.TypeText : tile.TypeText + " " + tile.Date;
}

DemTileInfo ReadDemXmlInfo(std::string_view bytes, std::string_view name)
{
    CheckNotUtf16(IsUtf16(bytes), name);
    MetadataParser head(name, MetadataParser::Mode::Head);
    head.Feed(bytes, true);
    DemTileInfo info = HeadOf(head, name).Info;
    info.Path.File = base::PathOfUtf8(name);
    return info;
}

DemGrid ReadDemXml(std::string_view bytes, std::string_view name)
{
    CheckNotUtf16(IsUtf16(bytes), name);
    MetadataParser head(name, MetadataParser::Mode::Head);
    head.Feed(bytes, true);
    const Head h = HeadOf(head, name);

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
    const Scan scan = ScanTuples(bytes, tupleStart, head.Data().ShiftJis, grid.Heights.data(), grid.Classes.data(),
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
        const auto start = NumbersOf<int, 2>(m.StartPoint);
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
    return HeadOf(s.Parser, s.Name).Info;
}

}  // namespace detail

}  // namespace korvale::dem
