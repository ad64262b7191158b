// The state behind Process.h: internal to base.
#pragma once

#include <atomic>
#include <mutex>

#include "ScratchRegistry.h"
#include "base/MemoryBudget.h"
#include "base/Process.h"

namespace korvale::base {

struct ProcessState {
    MemoryBudget Budget{0};
    std::once_flag BudgetSet;  // the default total, on first use
    ScratchRegistry Scratch;
    std::atomic<bool> Stop{false};
    std::atomic<int> Signal{0};
};

}  // namespace korvale::base
