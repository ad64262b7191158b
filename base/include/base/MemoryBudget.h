// One budget of memory for the work a process has in flight, so that work
// which would not fit waits for memory instead of failing part way, and what
// a run gives does not depend on how many threads share the memory. Each
// unit of work (an input's conversion, a sheet the mosaic holds, a load in
// the viewer) reserves its whole need before it starts; a need larger than
// the whole budget is refused at once, naming the sizes.
//
// Why it cannot deadlock: a unit holds one reservation and asks for it in one
// request before it holds anything else, so nothing waits while holding
// memory another waiter needs; requests are granted strictly in the order
// they came, so a large one is not passed over forever. The one unit that
// grows its reservation (the mosaic, sheet by sheet) runs when no other unit
// of its run does, so it waits only on reservations that end by themselves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::base {

/// The limits a default budget comes from, bytes; 0 where there is none.
struct MemoryLimits {
    std::uint64_t Physical = 0;      // the machine's physical memory
    std::uint64_t AddressSpace = 0;  // the process's address space (RLIMIT_AS)
    std::uint64_t Data = 0;          // its data segment (RLIMIT_DATA)
};

/// The limits of this process on this machine.
MemoryLimits LimitsOfThisProcess() noexcept;

/// The smallest of the limits, less a reserve for what no reservation counts
/// (the program and its libraries, thread stacks, GDAL's block cache, the
/// allocator's slack): a quarter of it, at least 512 MiB; never below 64 MiB.
std::uint64_t DefaultMemoryBudget(const MemoryLimits& limits) noexcept;

/// A size as the option and the environment variable take it: a whole
/// number of bytes, or followed by K, M, G or T (powers of 1024, either
/// case, "B" or "iB" after it allowed): "512M", "2G", "1500000000". Nothing
/// for anything else, 0 included.
std::optional<std::uint64_t> ParseMemorySize(std::string_view text) noexcept;

/// A size for messages, in powers of 1024 with one decimal ("2.3 GB",
/// "512.0 MB", "800 bytes"), in the "C" locale.
std::string MemorySizeText(std::uint64_t bytes);

class MemoryBudget {
public:
    /// A share of the budget, given back when it goes (or on Release).
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation() { Release(); }

        std::uint64_t Bytes() const noexcept { return m_bytes; }
        /// Asks for `more` bytes besides those held, waiting as Reserve does;
        /// throws as Reserve does when the whole would exceed the budget.
        void Grow(std::uint64_t more, const std::string& what);
        /// Gives back all but `bytes` (no more than held).
        void ShrinkTo(std::uint64_t bytes) noexcept;
        void Release() noexcept { ShrinkTo(0); }

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, std::uint64_t bytes) noexcept : m_budget(budget), m_bytes(bytes) {}
        MemoryBudget* m_budget = nullptr;
        std::uint64_t m_bytes = 0;
    };

    explicit MemoryBudget(std::uint64_t total) noexcept : m_total(total) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    std::uint64_t Total() const;
    /// Sets the total; before any work, as the reservations held stay.
    void SetTotal(std::uint64_t total);
    /// Reserved now, and the most that was ever reserved at once.
    std::uint64_t InUse() const;
    std::uint64_t HighWater() const;
    /// The high-water mark from now on starts at what is reserved now.
    void ResetHighWater();
    /// Requests waiting for their turn now.
    std::size_t Waiting() const;

    /// bytes of the budget, once they fit and every request before this one
    /// was granted. Throws Error(what, MemoryNeedTooLarge) at once when bytes
    /// exceed the whole budget, and Error(what, Stopped) when the process is
    /// asked to stop (Stop.h) while it waits.
    Reservation Reserve(std::uint64_t bytes, const std::string& what);
    /// bytes of the budget when they fit now and nobody waits; else nothing.
    std::optional<Reservation> TryReserve(std::uint64_t bytes);
    /// `more` bytes added to reservation (one of this budget's, or an empty
    /// one) when they fit now and nobody waits; false, and nothing changed,
    /// otherwise.
    bool TryReserveMore(Reservation& reservation, std::uint64_t more);

private:
    // Waits, under lock, until `bytes` more fit and this request's turn has
    // come; then takes them.
    void Take(std::unique_lock<std::mutex>& lock, std::uint64_t bytes, std::uint64_t held, const std::string& what);
    void Give(std::uint64_t bytes) noexcept;
    // Under lock: the turn passes to the next request still waiting.
    void Advance() noexcept;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_total;
    std::uint64_t m_inUse = 0;
    std::uint64_t m_highWater = 0;
    std::uint64_t m_nextTicket = 0;  // the number the next request draws
    std::uint64_t m_serving = 0;     // the number whose turn it is
    std::vector<std::uint64_t> m_abandoned;  // numbers of requests that stopped waiting before their turn
};

/// The budget every unit of work of this process shares (one per process,
/// the GIS module's included: Process.h). Its total is, on first use,
/// KORVALE_MEMORY when that holds a size (ParseMemorySize), else
/// DefaultMemoryBudget of this process's limits; a program's option may set
/// it before any work.
MemoryBudget& ProcessMemoryBudget();

/// The budget KORVALE_MEMORY asks for: nothing when it is not set; error set
/// (to a phrase naming it) when it is set to no size.
std::optional<std::uint64_t> MemoryBudgetOfEnvironment(std::string* error = nullptr);

}  // namespace korvale::base
