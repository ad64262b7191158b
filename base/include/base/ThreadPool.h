// The one way work is spread over cores: a run of numbered jobs on a pool of
// threads, each thread taking the next number as it ends a job, while the
// calling thread hears of the jobs in their order. The converter runs its
// inputs on it and the GIS module its tiles and strips, so both start, share
// and end threads the same way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace korvale::base {

/// The threads a request for `threads` means: threads when positive, one per
/// core otherwise (at least 1).
std::size_t ThreadCount(int threads) noexcept;

class ThreadPool {
public:
    /// job(index, worker): worker, 0 .. WorkersFor(count) - 1, names the
    /// thread the job runs on, for state kept per thread.
    using Job = std::function<void(std::size_t index, std::size_t worker)>;
    using Done = std::function<void(std::size_t index)>;

    /// A pool of at most ThreadCount(threads) threads.
    explicit ThreadPool(int threads) noexcept : m_threads(ThreadCount(threads)) {}
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// How many threads Run uses for count jobs: never more than count.
    std::size_t WorkersFor(std::size_t count) const noexcept;

    /// Runs job(i, worker) for every i below count, the numbers taken in
    /// increasing order, each thread taking the next as it ends one (so jobs
    /// given longest first end together). Meanwhile, on the calling thread,
    /// done(i) for each i in order as soon as job i and every job before it
    /// have returned. With one worker everything runs on the calling thread,
    /// done(i) right after job i. A thread that cannot be started leaves its
    /// share to the others (to the calling thread when none starts). Every
    /// job runs to its end; then the exception of the lowest i that threw is
    /// rethrown, done having been called for the jobs before it only. One Run
    /// at a time per pool.
    void Run(std::size_t count, const Job& job, const Done& done = {});

    /// Inside a job of Run: waits until job `earlier` has ended. earlier must
    /// be below the waiting job's number: it was taken already (numbers are
    /// taken in order), and whatever it waits for is lower still, so no
    /// wait closes a cycle.
    void WaitFor(std::size_t earlier);

private:
    void Work(std::size_t count, const Job& job, std::size_t worker);
    void Ended(std::size_t index, std::exception_ptr error);

    std::size_t m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char> m_ended;                 // per job of the current run
    std::vector<std::exception_ptr> m_errors;  // likewise
    std::size_t m_next = 0;                    // the next number to take
};

/// ThreadPool(threads).Run(count, job(i)) for work that keeps nothing per
/// thread and reports nothing in order.
void ForEachParallel(std::size_t count, int threads, const std::function<void(std::size_t index)>& job);

}  // namespace korvale::base
