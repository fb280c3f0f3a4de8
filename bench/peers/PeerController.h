#pragma once

// The random controller's walk for a peer's creature: each output moves by at
// most 0.05 a step and stays in [0, 1]. The peers draw from a generator of their
// own, so that they never disturb the sequence this program's controllers share.

#include <array>
#include <random>

namespace peers {

class PeerController {
public:
    std::array<float, 5> outputs;

    // Starts from this program's controller's start outputs; seed starts this
    // controller's own generator.
    PeerController(const std::array<float, 5>& start, unsigned int seed);

    // Moves every output one step of the walk; called once per engine step.
    void step();

private:
    std::minstd_rand generator;
};

}  // namespace peers
