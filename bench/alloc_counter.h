// Heap allocation counting for the benchmarks: the program's global operator new is replaced (alloc_counter.cpp)
// and counts every allocation of every thread.
#pragma once

#include <cstdint>

namespace bench {

/// Allocations (operator new and its array, aligned and nothrow forms) since the program started.
uint64_t allocations();

}  // namespace bench
