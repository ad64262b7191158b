#include "TupleScan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "DemFailure.h"
#include "HeightText.h"
#include "ProductTables.h"
#include "XmlText.h"

namespace korvale::dem::detail {

namespace {

using base::MessageId;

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

}  // namespace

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
            const auto& texts = ClassTexts();
            const auto c = std::find_if(texts.begin(), texts.end(), [&](const ClassText& t) {
                return (shiftJis ? t.Cp932 : t.Utf8) == text;
            });
            if (c == texts.end()) {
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

}  // namespace korvale::dem::detail
