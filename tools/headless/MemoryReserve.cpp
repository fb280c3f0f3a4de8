/*
 * One file-level pointer ties the object to its new-handler, which takes no arguments.
 */
#include "headless/MemoryReserve.h"

#include <cstdlib>

namespace {

void* reserve = nullptr;  // owned while a MemoryReserve lives

void giveBackReserve() {
    // Null on a second failure: free then does nothing and only the throw remains.
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve(std::size_t bytes) {
    reserve = std::malloc(bytes);
    if (reserve == nullptr) throw std::bad_alloc();
    previous = std::set_new_handler(giveBackReserve);
}

MemoryReserve::~MemoryReserve() {
    std::set_new_handler(previous);
    std::free(reserve);
    reserve = nullptr;
}
