/*
 * Shares a set number of bytes among pieces of work that reserve memory before using it. Reserve
 * and Grow go through Take, which serves requests in ticket order and waits until the bytes fit;
 * TryReserve and TryReserveMore do not queue. Bytes come back through Give, which wakes the
 * waiters. The counts, the tickets and the total are guarded by m_mutex. The process-wide budget
 * gets its total once, from KORVALE_MEMORY or else from the limits of machine and process.
 */
#include "base/MemoryBudget.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "ProcessState.h"
#include "base/Ascii.h"
#include "base/Error.h"
#include "base/Stop.h"

namespace korvale::base {

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

#ifndef _WIN32
std::uint64_t LimitOf(int resource) noexcept
{
    struct rlimit limit {};
    // 0 stands for no limit, and DefaultMemoryBudget passes over it.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}
#endif

// How often a wait looks whether a stop was asked for: a signal handler can
// set the flag, but wakes no one.
constexpr auto StopPoll = std::chrono::milliseconds(10);

}  // namespace

MemoryLimits LimitsOfThisProcess() noexcept
{
    MemoryLimits limits;
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is set first.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) limits.Physical = status.ullTotalPhys;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) limits.Physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    limits.AddressSpace = LimitOf(RLIMIT_AS);
    limits.Data = LimitOf(RLIMIT_DATA);
#endif
    return limits;
}

std::uint64_t DefaultMemoryBudget(const MemoryLimits& limits) noexcept
{
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    for (const std::uint64_t limit : {limits.Physical, limits.AddressSpace, limits.Data})
        if (limit > 0) smallest = std::min(smallest, limit);
    if (smallest == std::numeric_limits<std::uint64_t>::max()) smallest = 4096 * MiB;  // nothing known
    // A quarter, but at least 512 MiB, is left to everything outside the budget: 16 GiB gives a
    // budget of 12 GiB, 1 GiB gives 512 MiB, and 512 MiB falls to the floor of 64 MiB.
    const std::uint64_t reserve = std::max<std::uint64_t>(512 * MiB, smallest / 4);
    return std::max<std::uint64_t>(64 * MiB, smallest > reserve ? smallest - reserve : 0);
}

std::optional<std::uint64_t> ParseMemorySize(std::string_view text) noexcept
{
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests value * 10 + digit for overflow before computing it.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return {};
        value = value * 10 + digit;
    }
    if (i == 0) return {};
    std::string_view unit = text.substr(i);
    int shift = 0;
    if (!unit.empty()) {
        constexpr std::string_view Units = "KMGT";
        const std::size_t at = Units.find(UpperAscii(unit[0]));
        if (at == std::string_view::npos) return {};
        // K, M, G and T shift by 10, 20, 30 and 40 bits, so "512M" is 512 << 20 = 536870912.
        shift = 10 * static_cast<int>(at + 1);
        unit.remove_prefix(1);
        if (!unit.empty() && !EqualIgnoringAsciiCase(unit, "B") && !EqualIgnoringAsciiCase(unit, "iB")) return {};
    }
    // Refuses a size of zero and one whose shift would lose high bits.
    if (value == 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return {};
    return value << shift;
}

std::string MemorySizeText(std::uint64_t bytes)
{
    constexpr const char* Units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    int unit = 0;
    while (unit < 3 && bytes >= (std::uint64_t{1024} << (10 * (unit + 1)))) ++unit;
    // For 1536 bytes the size is 1024, so tenths is 10 + (5120 + 512) / 1024 = 15, shown as "1.5
    // KiB". Dividing before multiplying by 10 keeps large counts from overflowing.
    const std::uint64_t size = std::uint64_t{1} << (10 * (unit + 1));
    // Tenths, rounded half up, in integers: no locale, no floating point.
    const std::uint64_t tenths = bytes / size * 10 + (bytes % size * 10 + size / 2) / size;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + Units[unit];
}

// The source is left without budget or bytes, so the same bytes are not given back twice.
MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        // What this reservation held must go back first, or those bytes would stay counted with no
        // owner.
        Release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void MemoryBudget::Reservation::Grow(std::uint64_t more, const std::string& what)
{
    if (m_budget == nullptr) throw Error(what, MessageId::Unexpected, {"a reservation of no budget grows"});
    std::unique_lock lock(m_budget->m_mutex);
    // The bytes already held are passed along because they stay taken during the wait. With a
    // total of 100 and 60 held, 50 more could never fit, so Take throws at once.
    m_budget->Take(lock, more, m_bytes, what);
    m_bytes += more;
}

void MemoryBudget::Reservation::ShrinkTo(std::uint64_t bytes) noexcept
{
    if (m_budget == nullptr || bytes >= m_bytes) return;
    m_budget->Give(m_bytes - bytes);
    m_bytes = bytes;
}

std::uint64_t MemoryBudget::Total() const
{
    const std::lock_guard lock(m_mutex);
    return m_total;
}

void MemoryBudget::SetTotal(std::uint64_t total)
{
    {
        const std::lock_guard lock(m_mutex);
        m_total = total;
    }
    // A larger total may let a waiting request in.
    m_changed.notify_all();
}

std::uint64_t MemoryBudget::InUse() const
{
    const std::lock_guard lock(m_mutex);
    return m_inUse;
}

std::uint64_t MemoryBudget::HighWater() const
{
    const std::lock_guard lock(m_mutex);
    return m_highWater;
}

void MemoryBudget::ResetHighWater()
{
    const std::lock_guard lock(m_mutex);
    m_highWater = m_inUse;
}

std::size_t MemoryBudget::Waiting() const
{
    const std::lock_guard lock(m_mutex);
    // Tickets handed out but not yet served, less those given up: next 7, serving 4 and one
    // abandoned leave 2 waiting.
    return static_cast<std::size_t>(m_nextTicket - m_serving) - m_abandoned.size();
}

void MemoryBudget::Take(std::unique_lock<std::mutex>& lock, std::uint64_t bytes, std::uint64_t held,
                        const std::string& what)
{
    // A request that cannot fit even when everything else is returned is refused before it takes a
    // ticket and blocks those behind it. Subtracting keeps the comparison from overflowing.
    if (bytes > m_total || held > m_total - bytes)
        throw Error(what, MessageId::MemoryNeedTooLarge, {MemorySizeText(held + bytes), MemorySizeText(m_total)});
    const std::uint64_t ticket = m_nextTicket++;
    // Both conditions must hold, so a small request waits behind a large one and cannot keep
    // overtaking it.
    const auto turn = [&] { return m_serving == ticket && m_inUse + bytes <= m_total; };
    while (!turn()) {
        if (StopRequested()) {
            // Its turn passes to the next request, which may fit.
            if (m_serving == ticket)
                Advance();
            else
                m_abandoned.push_back(ticket);
            lock.unlock();
            m_changed.notify_all();
            throw Error(what, MessageId::Stopped);
        }
        m_changed.wait_for(lock, StopPoll);
    }
    Advance();
    m_inUse += bytes;
    m_highWater = std::max(m_highWater, m_inUse);
    // The next ticket may fit as well and is woken now instead of at its next poll. The lock is
    // taken again because Grow still has to update its reservation under it.
    lock.unlock();
    m_changed.notify_all();
    lock.lock();
}

// Needs m_mutex held. Passes over tickets whose owners gave up: serving 4 with 5 and 6 abandoned
// goes to 7, as nobody would ever take those turns.
void MemoryBudget::Advance() noexcept
{
    ++m_serving;
    while (std::erase(m_abandoned, m_serving) > 0) ++m_serving;
}

void MemoryBudget::Give(std::uint64_t bytes) noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        // The minimum keeps the unsigned count from wrapping below zero.
        m_inUse -= std::min(bytes, m_inUse);
    }
    m_changed.notify_all();
}

MemoryBudget::Reservation MemoryBudget::Reserve(std::uint64_t bytes, const std::string& what)
{
    std::unique_lock lock(m_mutex);
    Take(lock, bytes, 0, what);
    return Reservation(this, bytes);
}

std::optional<MemoryBudget::Reservation> MemoryBudget::TryReserve(std::uint64_t bytes)
{
    const std::lock_guard lock(m_mutex);
    // Unequal tickets mean that others are waiting, and taking bytes now would jump the queue.
    // Testing bytes against m_total first keeps the subtraction from wrapping.
    if (m_serving != m_nextTicket || bytes > m_total || m_inUse > m_total - bytes) return {};
    m_inUse += bytes;
    m_highWater = std::max(m_highWater, m_inUse);
    return Reservation(this, bytes);
}

bool MemoryBudget::TryReserveMore(Reservation& reservation, std::uint64_t more)
{
    // Bytes of two budgets cannot be merged; a reservation without a budget joins this one.
    if (reservation.m_budget != nullptr && reservation.m_budget != this) return false;
    std::optional<Reservation> extra = TryReserve(more);
    if (!extra) return false;
    reservation.m_budget = this;
    // The bytes change owner: extra is left with 0 and so has nothing to give back when it is
    // destroyed.
    reservation.m_bytes += std::exchange(extra->m_bytes, 0);
    return true;
}

// An unset or empty variable gives an empty result without an error text; an unreadable one also
// fills error when that is not null.
std::optional<std::uint64_t> MemoryBudgetOfEnvironment(std::string* error)
{
    const char* text = std::getenv("KORVALE_MEMORY");
    if (text == nullptr || *text == 0) return {};
    const auto size = ParseMemorySize(text);
    if (!size && error) *error = "KORVALE_MEMORY='" + std::string(text) + "' is no memory size (such as 512M or 2G)";
    return size;
}

MemoryBudget& ProcessMemoryBudget()
{
    ProcessState& process = ThisProcess();
    std::call_once(process.BudgetSet, [&] {
        // No error text is asked for, so an unreadable setting counts as none and the default
        // applies.
        const auto chosen = MemoryBudgetOfEnvironment();
        process.Budget.SetTotal(chosen ? *chosen : DefaultMemoryBudget(LimitsOfThisProcess()));
    });
    return process.Budget;
}

}  // namespace korvale::base
