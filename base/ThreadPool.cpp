/*
 * Runs numbered jobs on up to m_threads threads while the calling thread passes finished indices
 * to done in ascending order. Workers claim indices from m_next and report through Ended; m_mutex
 * guards that counter and the result of each job, and m_changed wakes Run and WaitFor. A failing
 * job does not stop the others, and its error is rethrown only after the threads are joined.
 */
#include "base/ThreadPool.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace korvale::base {

std::size_t ThreadCount(int threads) noexcept
{
    if (threads > 0) return static_cast<std::size_t>(threads);
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t ThreadPool::WorkersFor(std::size_t count) const noexcept { return std::min(count, m_threads); }

void ThreadPool::Ended(std::size_t index, std::exception_ptr error)
{
    {
        const std::lock_guard lock(m_mutex);
        m_errors[index] = std::move(error);
        m_ended[index] = 1;
    }
    m_changed.notify_all();
}

void ThreadPool::Work(std::size_t count, const Job& job, std::size_t worker)
{
    for (;;) {
        std::size_t i = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_next >= count) return;
            i = m_next++;
        }
        std::exception_ptr error;
        try {
            job(i, worker);
        } catch (...) {
            error = std::current_exception();
        }
        Ended(i, std::move(error));
    }
}

// A job may wait only for a lower index: indices are claimed in ascending order, so that one is
// already running or ended. Waiting for its own index would never return.
void ThreadPool::WaitFor(std::size_t earlier)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_ended[earlier] != 0; });
}

void ThreadPool::Run(std::size_t count, const Job& job, const Done& done)
{
    m_ended.assign(count, 0);
    m_errors.assign(count, nullptr);
    m_next = 0;
    const std::size_t workers = WorkersFor(count);
    std::vector<std::thread> threads;
    if (workers > 1) {
        threads.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            try {
                threads.emplace_back([this, count, &job, w] { Work(count, job, w); });
            } catch (const std::system_error&) {
                break;  // fewer threads than asked for still end the work
            }
        }
    }
    // Alone, the calling thread takes the jobs one by one, each done at once.
    const bool alone = threads.empty();
    // Stays set once a job fails: if job 2 throws, done gets 0 and 1 but not 3, although job 3
    // still runs.
    bool failed = false;
    // What done throws ends the calls of done, not the jobs, which the
    // threads are joined after.
    std::exception_ptr doneError;
    for (std::size_t i = 0; i < count; ++i) {
        if (alone) {
            std::exception_ptr error;
            try {
                job(i, 0);
            } catch (...) {
                error = std::current_exception();
            }
            Ended(i, std::move(error));
        }
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_ended[i] != 0; });
            failed = failed || m_errors[i] != nullptr;
        }
        if (failed || doneError || !done) continue;
        try {
            done(i);
        } catch (...) {
            doneError = std::current_exception();
        }
    }
    // Joined before any rethrow: the workers use job by reference, and destroying a joinable
    // thread terminates the process.
    for (std::thread& t : threads) t.join();
    if (doneError) std::rethrow_exception(doneError);
    // The lowest failed index wins, whichever job failed first in time.
    for (const std::exception_ptr& error : m_errors)
        if (error) std::rethrow_exception(error);
}

void ForEachParallel(std::size_t count, int threads, const std::function<void(std::size_t index)>& job)
{
    ThreadPool(threads).Run(count, [&](std::size_t index, std::size_t) { job(index); });
}

}  // namespace korvale::base
