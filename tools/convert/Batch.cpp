#include "tools/convert/Batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace korvale::convert {

void RunInOrder(std::size_t count, int threads, const std::vector<std::ptrdiff_t>& writeAfter,
                gis::GisModule* gis,
                const std::function<ConvertResult(std::size_t, Worker&, const std::function<void()>&)>& work,
                const std::function<void(std::size_t, ConvertResult&)>& report)
{
    const std::size_t poolSize = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1)));
    if (poolSize <= 1) {
        // Inputs finish in order here, so nothing is waited for.
        Worker worker;
        worker.Gis = gis;
        for (std::size_t i = 0; i < count; ++i) {
            ConvertResult result = work(i, worker, {});
            report(i, result);
        }
        return;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<ConvertResult>> results(count);
    std::vector<char> finished(count, 0);
    std::atomic<std::size_t> next{0};
    // Inputs are taken in increasing order, so the one waited for has been
    // taken already and waits, if at all, for an earlier one: no cycle.
    auto waitFor = [&](std::ptrdiff_t earlier) {
        if (earlier < 0) return;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished[static_cast<std::size_t>(earlier)] != 0; });
    };
    auto run = [&] {
        Worker worker;
        worker.Gis = gis;
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            ConvertResult result = work(i, worker, [&, i] { waitFor(writeAfter[i]); });
            {
                const std::lock_guard lock(mutex);
                results[i] = std::move(result);
                finished[i] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(poolSize);
    for (std::size_t t = 0; t < poolSize; ++t) {
        try {
            pool.emplace_back(run);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for still finish the work
        }
    }
    if (pool.empty()) {
        // No thread at all: the calling thread does it, in order.
        run();
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<ConvertResult> result;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return finished[i] != 0; });
            result = std::move(results[i]);
            results[i].reset();
        }
        report(i, *result);
    }
    for (std::thread& t : pool) t.join();
}

}  // namespace korvale::convert
