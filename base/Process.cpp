/*
 * Gives callers an adopted host's process state, or this module's own while none is adopted.
 */
#include "base/Process.h"

#include <atomic>

#include "ProcessState.h"

namespace korvale::base {

namespace {

ProcessState g_own;
std::atomic<ProcessState*> g_adopted{nullptr};

}  // namespace

ProcessState& ThisProcess() noexcept
{
    ProcessState* adopted = g_adopted.load(std::memory_order_acquire);
    return adopted ? *adopted : g_own;
}

void AdoptProcessState(ProcessState* host) noexcept
{
    // Null, or g_own itself, goes back to g_own.
    g_adopted.store(host == &g_own ? nullptr : host, std::memory_order_release);
}

}  // namespace korvale::base
