// The thread pool: every job once on a thread of its own numbering, the
// calling thread told of the jobs in order while later ones still run, the
// lowest failure rethrown once all have ended, and waits on earlier jobs.
// Where a test needs a job to be held, it is held at a known point until
// another event has happened, never for a time.
#include "base/ThreadPool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvale::base {
namespace {

// Set once; waited for by a job that must not end before it. The wait gives
// up after a minute only so that a broken pool fails instead of hanging.
class Flag {
public:
    void Set()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

TEST(ThreadCount, IsTheRequestOrOnePerCore)
{
    EXPECT_EQ(ThreadCount(3), 3u);
    EXPECT_GE(ThreadCount(0), 1u);
    EXPECT_EQ(ThreadCount(-1), ThreadCount(0));
    EXPECT_EQ(ThreadPool(4).WorkersFor(2), 2u);
    EXPECT_EQ(ThreadPool(4).WorkersFor(9), 4u);
    EXPECT_EQ(ThreadPool(4).WorkersFor(0), 0u);
}

TEST(ThreadPool, RunsEveryJobOnceAndTellsThemInOrder)
{
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        constexpr std::size_t Count = 200;
        ThreadPool pool(threads);
        const std::size_t workers = pool.WorkersFor(Count);
        std::vector<std::atomic<int>> runs(Count);
        std::vector<std::size_t> workerOf(Count);
        std::vector<std::size_t> told;
        pool.Run(
            Count,
            [&](std::size_t i, std::size_t worker) {
                ++runs[i];
                workerOf[i] = worker;
            },
            [&](std::size_t i) { told.push_back(i); });
        for (std::size_t i = 0; i < Count; ++i) {
            EXPECT_EQ(runs[i], 1) << i;
            EXPECT_LT(workerOf[i], workers) << i;
            EXPECT_EQ(told[i], i);
        }
        EXPECT_EQ(told.size(), Count);
    }
}

// The converter prints an input's messages as soon as it and those before
// it are done, not once every input is.
TEST(ThreadPool, TellsOfAJobWhileLaterOnesStillRun)
{
    Flag firstTold;
    bool heldJobSawIt = false;
    ThreadPool(2).Run(
        3,
        [&](std::size_t i, std::size_t) {
            if (i == 1) heldJobSawIt = firstTold.Wait();
        },
        [&](std::size_t i) {
            if (i == 0) firstTold.Set();
        });
    EXPECT_TRUE(heldJobSawIt);
}

// One thread is the calling thread: no thread is started and each job is
// told right after it ran.
TEST(ThreadPool, OneWorkerRunsOnTheCallingThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> events;
    ThreadPool(1).Run(
        3,
        [&](std::size_t i, std::size_t worker) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(worker, 0u);
            events.push_back("job " + std::to_string(i));
        },
        [&](std::size_t i) { events.push_back("done " + std::to_string(i)); });
    EXPECT_EQ(events, (std::vector<std::string>{"job 0", "done 0", "job 1", "done 1", "job 2", "done 2"}));
}

TEST(ThreadPool, RethrowsTheLowestFailureOnceEveryJobHasEnded)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::atomic<int> ran{0};
        std::vector<std::size_t> told;
        try {
            ThreadPool(threads).Run(
                8,
                [&](std::size_t i, std::size_t) {
                    ++ran;
                    if (i == 5) throw std::runtime_error("job 5");
                    if (i == 3) throw std::runtime_error("job 3");
                },
                [&](std::size_t i) { told.push_back(i); });
            ADD_FAILURE() << "nothing was thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 3");
        }
        EXPECT_EQ(ran, 8);
        EXPECT_EQ(told, (std::vector<std::size_t>{0, 1, 2}));
    }
    EXPECT_THROW(ForEachParallel(4, 2, [](std::size_t i) {
                     if (i == 2) throw std::runtime_error("two");
                 }),
                 std::runtime_error);
}

// Inputs whose outputs share a name write in input order: job i waits for
// job i - 2 before it "writes".
TEST(ThreadPool, AJobWaitsForAnEarlierOne)
{
    for (const int threads : {1, 3, 6}) {
        SCOPED_TRACE(threads);
        constexpr std::size_t Count = 40;
        ThreadPool pool(threads);
        std::mutex mutex;
        std::vector<std::size_t> writes;
        pool.Run(Count, [&](std::size_t i, std::size_t) {
            if (i >= 2) pool.WaitFor(i - 2);
            const std::lock_guard lock(mutex);
            writes.push_back(i);
        });
        ASSERT_EQ(writes.size(), Count);
        std::vector<std::size_t> at(Count);
        for (std::size_t k = 0; k < Count; ++k) at[writes[k]] = k;
        for (std::size_t i = 2; i < Count; ++i) EXPECT_LT(at[i - 2], at[i]) << i;
    }
}

TEST(ThreadPool, KeepsStatePerWorker)
{
    ThreadPool pool(4);
    constexpr std::size_t Count = 100;
    // Each worker's slot is touched by its own thread alone.
    std::vector<std::set<std::thread::id>> threadsOf(pool.WorkersFor(Count));
    std::mutex mutex;
    pool.Run(Count, [&](std::size_t, std::size_t worker) {
        const std::lock_guard lock(mutex);
        threadsOf[worker].insert(std::this_thread::get_id());
    });
    for (const auto& ids : threadsOf) EXPECT_LE(ids.size(), 1u);
}

}  // namespace
}  // namespace korvale::base
