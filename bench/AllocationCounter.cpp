#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Kept in its own file, so that no replaced operator is inlined next to a call
// of the library's own (which the compiler would flag as a mismatched pair).
namespace AllocationCounter {
bool counting = false;
std::size_t allocations = 0;
}  // namespace AllocationCounter

void* operator new(std::size_t size) {
    if (AllocationCounter::counting) ++AllocationCounter::allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
