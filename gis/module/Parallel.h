// Work spread over threads of this module's own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace korvale::gis {

/// Runs job(i) for every i below count on up to `threads` threads (0: every
/// core), each thread taking the next i as it finishes one (so jobs given
/// longest first end together); rethrows the exception of the lowest i that
/// threw.
inline void ForEachParallel(std::size_t count, int threads, const std::function<void(std::size_t)>& job)
{
    const std::size_t workers = std::min<std::size_t>(
        count, threads > 0 ? static_cast<std::size_t>(threads) : std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    auto run = [&]() {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                job(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    if (workers <= 1) {
        run();
    } else {
        std::vector<std::thread> pool;
        for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(run);
        for (std::thread& t : pool) t.join();
    }
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace korvale::gis
