// The scratch files of a process that exist by name now, so that a signal
// handler can remove them with the calls a handler may make (unlink, no
// allocation, no lock). Internal to base: ScratchFile and AtomicFile add
// their named files, Stop.cpp removes them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>

namespace korvale::base {

class ScratchRegistry {
public:
    /// Adds path; the slot to remove it by, or -1 when every slot is taken
    /// or the path is too long (the file is then removed only by its owner).
    int Add(const std::filesystem::path& path) noexcept;
    /// Takes the slot's path out again (the file was committed or removed).
    void Remove(int slot) noexcept;
    /// Unlinks every path held and the side files GDAL and SQLite add under
    /// it (".ovr", ".ovr.tmp", "-journal", ...). Async-signal-safe.
    void RemoveFilesNow() noexcept;

private:
    using Char = std::filesystem::path::value_type;
    static constexpr std::size_t Slots = 512;
    static constexpr std::size_t MaxLength = 4000;  // characters of a path, its side files' suffixes come on top
    // Free -> Filling (the owner writes the path) -> Live; Live -> Removing
    // while a handler unlinks (the owner waits to take the slot back).
    enum : int { Free, Filling, Live, Removing };
    std::array<std::atomic<int>, Slots> m_states{};
    std::array<std::size_t, Slots> m_lengths;
    Char m_paths[Slots][MaxLength];  // no initialiser: untouched pages cost no memory
};

}  // namespace korvale::base
