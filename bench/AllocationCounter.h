#pragma once

#include <cstddef>

// Counts heap allocations while switched on. The executable that links
// AllocationCounter.cpp has its global operator new replaced; benchmarks switch
// counting on only around the code they measure. Single-threaded use only.
namespace AllocationCounter {
extern bool counting;
extern std::size_t allocations;  // every operator new while counting
}  // namespace AllocationCounter
