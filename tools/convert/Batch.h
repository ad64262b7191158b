// Converting many inputs on the thread pool (base/ThreadPool.h) while the
// messages come out in the order of the inputs, as one thread would give them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "Convert.h"
#include "raster/Pipeline.h"

namespace korvale::convert {

/// Converts input i for every i below count, on up to `threads` threads
/// (each with a Worker of its own, given gis), and
/// calls report(i, result) on the calling thread for each i in order, as soon
/// as input i and all before it are done. work(i, worker, beforeWriting)
/// converts input i and calls beforeWriting once before it writes anything:
/// that waits until input writeAfter[i] has finished (when it is not -1), so
/// inputs whose outputs share a name replace each other in input order.
/// One thread runs everything on the calling thread. Once a stop is asked
/// for (base/Stop.h), inputs not yet begun report an empty result.
void RunInOrder(std::size_t count, int threads, const std::vector<std::ptrdiff_t>& writeAfter,
                gis::GisModule* gis,
                const std::function<ConvertResult(std::size_t, Worker&, const std::function<void()>&)>& work,
                const std::function<void(std::size_t, ConvertResult&)>& report);

/// The threads of one pipeline run on the project's pool: every job at once,
/// as the pipeline's workers wait for each other.
raster::Executor PipelineThreads();

}  // namespace korvale::convert
