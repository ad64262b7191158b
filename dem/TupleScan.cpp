#include "TupleScan.h"

#include <algorithm>
#include <array>
#include <utility>

#include "DemFailure.h"
#include "HeightText.h"
#include "ProductTables.h"
#include "XmlText.h"

namespace korvale::dem::detail {

using base::MessageId;

ClassWords::ClassWords(std::string_view text, CellClass cellClass) : Size(text.size()), Class(cellClass)
{
    std::array<char, 16> pattern{}, mask{};
    std::copy(text.begin(), text.end(), pattern.begin());
    pattern[text.size()] = ',';
    std::fill_n(mask.begin(), text.size() + 1, '\xFF');
    std::memcpy(m_pattern, pattern.data(), sizeof m_pattern);
    std::memcpy(m_mask, mask.data(), sizeof m_mask);
}

TupleScan::TupleScan(bool shiftJis, float* heights, CellClass* classes, std::size_t capacity,
                     std::size_t firstLine, std::string_view name)
    : m_shiftJis(shiftJis), m_heights(heights), m_classes(classes), m_capacity(capacity), m_line(firstLine),
      m_name(name)
{
}

void TupleScan::FailAt(MessageId what, std::string more) const
{
    Fail(m_name, what, {std::to_string(m_line), std::move(more)});
}

const char* TupleScan::Scan(const char* p, const char* const end, bool last, bool& closed)
{
    closed = false;
    // The count in a local, so the hot loop keeps it in a register.
    std::size_t count = m_count;
    auto store = [&](float height, CellClass cellClass) {
        if (count == m_capacity)
            Fail(m_name, MessageId::TupleListTooLong, {std::to_string(m_capacity), CellsWord(m_capacity)});
        m_heights[count] = height;  // -9999 and -9999.0 are NoData as they are
        m_classes[count] = cellClass;
        ++count;
    };
    // Every way out keeps the count.
    struct Keep {
        std::size_t& Into;
        const std::size_t& From;
        ~Keep() { Into = From; }
    } keep{m_count, count};
    for (;;) {
        while (p < end && IsBlank(*p)) m_line += *p++ == '\n';
        // A tuple is scanned only when all of it is here.
        if (!last && static_cast<std::size_t>(end - p) < TupleWindow) return p;
        if (p == end) FailAt(MessageId::TupleListUnended);
        if (*p == '<') {
            if (p + 1 < end && p[1] == '/') {
                closed = true;
                return p;
            }
            FailAt(MessageId::TupleMarkup);
        }
        const char* const start = p;
        // Most tuples have the class of the one before, or of the one before
        // that (along a coast): compared with it and its comma in two 8-byte
        // words.
        bool same = m_last.Matches(p, end);
        if (!same && m_previous.Matches(p, end)) {
            std::swap(m_last, m_previous);
            same = true;
        }

        // The usual line: one tuple of that class, the line end right after
        // its height. Lines are found by memchr, so the next line's start
        // does not wait for this line's height to be read.
        const std::size_t span = std::min<std::size_t>(static_cast<std::size_t>(end - p), MaxTupleBytes + 1);
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', span));
        if (lineEnd != nullptr && same) {
            const char* tupleEnd = lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
            float height = 0.0f;
            if (ParseHeight(p + m_last.Size + 1, end, height) == tupleEnd) {
                store(height, m_last.Class);
                ++m_line;
                p = lineEnd + 1;
                continue;
            }
        }

        // Any other tuple: of another class, several on a line, blanks about.
        const char* comma = p + m_last.Size;
        if (!same) {
            const std::size_t classSpan = std::min<std::size_t>(static_cast<std::size_t>(end - p), MaxClassBytes + 1);
            comma = static_cast<const char*>(std::memchr(p, ',', classSpan));
            if (comma == nullptr) FailAt(MessageId::TupleNotPair);
            const std::string_view text(p, static_cast<std::size_t>(comma - p));
            const auto& texts = ClassTexts();
            const auto c = std::find_if(texts.begin(), texts.end(), [&](const ClassText& t) {
                return (m_shiftJis ? t.Cp932 : t.Utf8) == text;
            });
            if (c == texts.end()) {
                // A Shift_JIS class is not quoted: the message is UTF-8.
                std::string quoted;
                if (!m_shiftJis) quoted.append(" ").append(Quoted(text));
                FailAt(MessageId::TupleUnknownClass, std::move(quoted));
            }
            m_previous = m_last;
            m_last = ClassWords(text, c->Class);
        }
        float height = 0.0f;
        const char* next = ParseHeight(comma + 1, end, height);
        if (next == nullptr || (next < end && !IsBlank(*next) && *next != '<')) FailAt(MessageId::TupleHeightNotNumber);
        // Longer than the window, it may not have been all there.
        if (static_cast<std::size_t>(next - start) > MaxTupleBytes)
            FailAt(MessageId::TupleTooLong, std::to_string(MaxTupleBytes));
        store(height, m_last.Class);
        p = next;
    }
}

}  // namespace korvale::dem::detail
