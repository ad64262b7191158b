// The tuple list of an XML DEM, nearly all of a file, scanned by hand: one
// "class,height" per cell, the class compared as bytes (CP932 in a Shift_JIS
// file) and the height read by HeightText.h, to the '<' that closes the list.
// The list is scanned piece by piece as the file is read: a piece is scanned
// while a whole tuple (TupleWindow bytes) lies ahead, and the caller moves
// the rest to the front of its buffer before the next piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Messages.h"
#include "dem/DemGrid.h"

namespace korvale::dem::detail {

/// The longest tuple with the blanks before it that a scan may need to see
/// at once; a tuple itself is at most MaxTupleBytes long.
inline constexpr std::size_t MaxTupleBytes = 64;
inline constexpr std::size_t TupleWindow = 2 * MaxTupleBytes;

/// A class text and its comma as two 8-byte words and their masks (a class
/// text is at most 15 bytes), to compare a tuple's start with at once.
class ClassWords {
public:
    ClassWords() = default;
    ClassWords(std::string_view text, CellClass cellClass);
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

class TupleScan {
public:
    /// Tuples go to heights and classes from index 0, at most capacity of
    /// them. firstLine: the line the list starts on, for errors.
    TupleScan(bool shiftJis, float* heights, CellClass* classes, std::size_t capacity, std::size_t firstLine,
              std::string_view name);

    /// Scans from p. Returns where the closing '<' is (closed set), or, when
    /// more bytes follow end (not last), where fewer than TupleWindow bytes
    /// remain. Throws base::Error (BadDemTile) naming the file, with the line,
    /// where a tuple breaks the format, and when the bytes end (last) inside
    /// the list.
    const char* Scan(const char* p, const char* end, bool last, bool& closed);

    std::size_t Count() const noexcept { return m_count; }

private:
    [[noreturn]] void FailAt(base::MessageId what, std::string more = {}) const;

    bool m_shiftJis;
    float* m_heights;
    CellClass* m_classes;
    std::size_t m_capacity;
    std::size_t m_count = 0;
    std::size_t m_line;
    std::string m_name;
    ClassWords m_last, m_previous;  // the class of the tuple before, and of the one before that
};

}  // namespace korvale::dem::detail
