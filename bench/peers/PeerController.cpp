// A peer creature's controller: the same kind of random walk as this program's,
// drawn from a generator of its own.

#include "bench/peers/PeerController.h"

#include <algorithm>

namespace peers {

PeerController::PeerController(const std::array<float, 5>& start, unsigned int seed)
    : outputs(start), generator(seed) {}

void PeerController::step() {
    for (float& out : outputs) {
        const float u = static_cast<float>(generator() % 32768u) * (1.0f / 32767.0f);
        out = std::clamp(out + (u - 0.5f) * 0.1f, 0.0f, 1.0f);
    }
}

}  // namespace peers
