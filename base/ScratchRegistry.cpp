/*
 * Keeps the paths of named scratch files in fixed slots that a signal handler can walk at any
 * moment. The atomic state of a slot guards its path and length: Add fills them before marking the
 * slot Live, and both Remove and RemoveFilesNow must claim it from Live. Unlinking leaves the slot
 * taken until Remove is called.
 */
#include "ScratchRegistry.h"

#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <wchar.h>
#else
#include <unistd.h>
#endif

namespace korvale::base {

namespace {

// What writers add beside a file they write by path, removed with it: GDAL's
// overviews, masks and side metadata (the COG driver builds its overviews in
// "NAME.ovr.tmp"), SQLite's journals.
#ifdef _WIN32
#define KORVALE_T(s) L##s
#else
#define KORVALE_T(s) s
#endif
constexpr const std::filesystem::path::value_type* SideSuffixes[] = {
    KORVALE_T(".ovr"),     KORVALE_T(".ovr.tmp"), KORVALE_T(".msk"), KORVALE_T(".msk.ovr.tmp"), KORVALE_T(".aux.xml"),
    KORVALE_T("-journal"), KORVALE_T("-wal"),     KORVALE_T("-shm"),
};
#undef KORVALE_T
// Room for a suffix and its terminator: the longest, ".msk.ovr.tmp", takes 12 + 1.
constexpr std::size_t LongestSuffix = 16;

void Unlink(const std::filesystem::path::value_type* path) noexcept
{
    // A handler may interrupt code between a failed call and its look at errno.
    const int saved = errno;
#ifdef _WIN32
    _wunlink(path);
#else
    ::unlink(path);
#endif
    errno = saved;
}

}  // namespace

int ScratchRegistry::Add(const std::filesystem::path& path) noexcept
{
    const auto& native = path.native();
    // At most 3999 characters, which leaves room for the terminator.
    if (native.size() >= MaxLength) return -1;
    for (std::size_t i = 0; i < Slots; ++i) {
        int expected = Free;
        if (!m_states[i].compare_exchange_strong(expected, Filling, std::memory_order_acquire)) continue;
        native.copy(m_paths[i], native.size());
        m_paths[i][native.size()] = 0;
        m_lengths[i] = native.size();
        // Publishes path and length together: a handler that sees Live sees both complete.
        m_states[i].store(Live, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void ScratchRegistry::Remove(int slot) noexcept
{
    if (slot < 0) return;
    std::atomic<int>& state = m_states[static_cast<std::size_t>(slot)];
    // A handler that is unlinking it gives it back once done.
    for (int expected = Live; !state.compare_exchange_weak(expected, Free, std::memory_order_acq_rel); expected = Live)
        std::this_thread::yield();
}

void ScratchRegistry::RemoveFilesNow() noexcept
{
    Char name[MaxLength + LongestSuffix];
    for (std::size_t i = 0; i < Slots; ++i) {
        int expected = Live;
        if (!m_states[i].compare_exchange_strong(expected, Removing, std::memory_order_acquire)) continue;
        const std::size_t length = m_lengths[i];
        for (std::size_t k = 0; k <= length; ++k) name[k] = m_paths[i][k];
        Unlink(name);
        for (const Char* suffix : SideSuffixes) {
            std::size_t k = 0;
            for (; suffix[k] != 0; ++k) name[length + k] = suffix[k];
            name[length + k] = 0;
            Unlink(name);
        }
        // Back to Live, not Free: the owner still holds this slot number, and its Remove could
        // otherwise drop another file's path.
        m_states[i].store(Live, std::memory_order_release);
    }
}

}  // namespace korvale::base
