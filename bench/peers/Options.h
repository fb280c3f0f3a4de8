#pragma once

// What one run of the peer benchmark measures: the command line fills it, and
// every default here is the one --help shows.

#include <string>
#include <vector>

#include "bench/peers/PeerMatching.h"
#include "support/Scenes.h"

namespace peers {

struct Options {
    std::vector<int> sizes{2, 8, 32, 128, 512};
    int earlyStart = 200;
    int earlySteps = 200;
    int lateStart = 2000;
    int lateSteps = 100;
    bool late = true;
    int demoSeeds = 10;
    unsigned int demoFirstSeed = 1;
    int demoSteps = 2000;
    int chunk = 10;
    int memorySize = 512;
    int memorySteps = -1;  // -1: to the end of the last window
    int repeats = 5;       // runs of ours alone per size for the cost per creature
    std::vector<std::string> engines{"ours", "box2d", "chipmunk"};
    std::string springs = "both";  // constraints, forces or both (constraints first)
    // The creature worlds' seed: creature i's controller is seeded with it + i.
    unsigned int creatureSeed = defaultSceneSeed;
};

// The spring configurations that o runs, in the order they are measured and printed.
inline std::vector<Springs> springConfigurations(const Options& o) {
    if (o.springs == "constraints") return {Springs::constraints};
    if (o.springs == "forces") return {Springs::forces};
    return {Springs::constraints, Springs::forces};
}

// The per-creature reference is the median over this many N = 8 worlds, the
// first seeded with o.creatureSeed and each next one 8 higher, so that no two
// share a creature seed: one N = 8 world's late cost varies several times over
// between seeds (a cluster of contacts forms or does not).
inline constexpr int referenceWorlds = 5;
inline unsigned int referenceSeed(const Options& o, int world) { return o.creatureSeed + 8u * unsigned(world); }

// The steps run for the memory figures: --memory-steps, or by default to the
// end of the last window.
inline int memorySteps(const Options& o) {
    return o.memorySteps >= 0 ? o.memorySteps
           : o.late           ? o.lateStart + o.lateSteps
                              : o.earlyStart + o.earlySteps;
}

}  // namespace peers
