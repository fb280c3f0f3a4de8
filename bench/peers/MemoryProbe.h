#pragma once

// Memory: each engine builds and steps the scene in a child process of its own,
// forked before any other scene is built so that it starts small. The child
// reports the most heap it held in use at the end of any step (mallinfo2: bytes
// in use in the arenas plus mmapped blocks) and its resident set, both counted
// from just before the engine was built; the parent reads the child's peak
// resident set from the kernel. A peer's child first builds this program's
// world to read the layout, then frees it and gives what it can back to the
// system, so that the peer's figures start from the layout alone.

#include <array>
#include <cmath>

#include "bench/peers/Engine.h"
#include "bench/peers/PeerMatching.h"

namespace peers {

// One engine's figures in megabytes; NaN where the engine did not run or its
// child failed.
struct MemoryFigure {
    double heapMB = std::nan("");
    double residentMB = std::nan("");
};

// The figures of each selected engine on the creature world of `creatures`
// creatures stepped `steps` times, the peers running their springs as
// `springs` says. Call it while this process is still small: the children
// start from it. Flushes stdout and stderr before each fork.
std::array<MemoryFigure, engineKinds> measureMemory(int creatures, int steps,
                                                     const std::array<bool, engineKinds>& use, Springs springs);

}  // namespace peers
