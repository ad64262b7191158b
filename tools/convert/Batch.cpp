/*
 * Runs conversions on a pool, keeping each result in its input's slot until the pool's second
 * callback passes it to report and empties the slot.
 */
#include "Batch.h"

#include <optional>

#include "base/Stop.h"
#include "base/ThreadPool.h"

namespace korvale::convert {

void RunInOrder(std::size_t count, int threads, const std::vector<std::ptrdiff_t>& writeAfter,
                gis::GisModule* gis,
                const std::function<ConvertResult(std::size_t, Worker&, const std::function<void()>&)>& work,
                const std::function<void(std::size_t, ConvertResult&)>& report)
{
    base::ThreadPool pool(threads);
    std::vector<Worker> workers(pool.WorkersFor(count));
    for (Worker& worker : workers) worker.Gis = gis;
    std::vector<std::optional<ConvertResult>> results(count);
    pool.Run(
        count,
        [&](std::size_t i, std::size_t w) {
            // Once a stop is asked for, the inputs not begun are left alone.
            if (base::StopRequested()) {
                // An empty result still fills the slot, because the report step dereferences it.
                results[i].emplace();
                return;
            }
            // With writeAfter {-1, -1, 0}, input 2 converts freely but waits for input 0 before
            // writing.
            results[i] = work(i, workers[w], [&, i] {
                if (writeAfter[i] >= 0) pool.WaitFor(static_cast<std::size_t>(writeAfter[i]));
            });
        },
        [&](std::size_t i) {
            report(i, *results[i]);
            results[i].reset();
        });
}

raster::Executor PipelineThreads()
{
    return [](std::size_t n, const std::function<void(std::size_t)>& job) {
        // Each call builds its own pool, so 4 jobs get 4 threads, gone when the statement ends.
        base::ThreadPool(static_cast<int>(n)).Run(n, [&](std::size_t i, std::size_t) { job(i); });
    };
}

}  // namespace korvale::convert
