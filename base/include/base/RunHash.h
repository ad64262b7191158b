// What tells the parts of one sharded run from another's: FNV-1a, 64 bits,
// over the values and texts that shape the output (no secret to keep; the
// same on every machine, so parts made apart agree).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvale::base {

class RunHash {
public:
    /// Adds a value's bytes (a number or an enum; little-endian machines
    /// agree with each other).
    template <typename T>
    void Add(T value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (const unsigned char b : bytes) m_hash = (m_hash ^ b) * 0x100000001b3ull;
    }
    /// Adds a text and its length, so that two texts are not one.
    void AddText(std::string_view text)
    {
        Add(static_cast<std::uint64_t>(text.size()));
        for (const char c : text) Add(c);
    }
    std::uint64_t Value() const noexcept { return m_hash; }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ull;
};

}  // namespace korvale::base
