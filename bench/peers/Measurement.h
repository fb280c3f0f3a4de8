#pragma once

// The timing: every engine of a contest stepped in alternating chunks, so that
// a busy machine slows them alike, and the figures of the creature worlds and
// the demo scene gathered for the report. Progress goes to stderr; nothing
// here prints the report.

#include <array>
#include <vector>

#include "bench/peers/Contest.h"
#include "bench/peers/Engine.h"
#include "bench/peers/Options.h"

namespace peers {

// Seconds per step of each engine over `steps` steps after the first `start`,
// measured in rounds of `chunk` steps per engine, the engines' order turning
// each round. Missing engines give NaN.
std::array<double, engineKinds> measureWindow(Contest& contest, int start, int steps, int chunk);

// One window of one creature world: seconds per step of each engine.
struct WindowFigures {
    int creatures;
    bool late;
    std::array<double, engineKinds> seconds;
};

// Ours alone, the same windows run `repeats` times on identical worlds (the
// layout and seed fix every step): seconds per step of each run.
struct AloneFigures {
    int creatures;
    unsigned int seed;  // the world's creature seed
    std::vector<double> early, late;
};

// How the engines of one creature world ended its windows, to show that they
// moved alike: each engine's mean member speed (units/s) over the measured
// rounds and its bodies outside the arena. Engines not run are not present.
struct EndFigures {
    int creatures;
    std::array<bool, engineKinds> present;
    std::array<double, engineKinds> meanSpeed;
    std::array<int, engineKinds> escaped;
};

struct CreatureFigures {
    Springs springs;                     // how the peers ran their springs
    std::vector<WindowFigures> windows;  // early then late, per size in order
    std::vector<EndFigures> ends;        // per size in order
    std::vector<AloneFigures> alone;     // per size, when measured with ours alone
    // The N = 8 worlds of the per-creature reference (referenceSeed in
    // Options.h), measured with alone; empty otherwise.
    std::vector<AloneFigures> reference;
    bool kept = true;                    // every engine kept all its bodies in the arena
};

// The demo scene for each seed from its first step.
struct DemoFigures {
    Springs springs;  // how the peers ran their springs
    std::vector<unsigned int> seeds;
    std::vector<std::array<double, engineKinds>> seconds;  // per seed: seconds per step of each engine
    bool kept = true;                                      // every engine kept all its bodies in the arena
};

// Ours alone on the creature world of n creatures seeded with seed: `repeats`
// runs of each window.
AloneFigures measureOursAlone(const Options& o, int n, unsigned int seed);

// The creature worlds of every size in o.sizes (sizes <= 0 are skipped), the
// peers running their springs as `springs` says. With `alone` (and ours in
// use, and o.repeats > 0) also the runs of ours alone and the reference worlds;
// ours alone does not depend on the peers' springs, so one configuration of a
// run measures them.
CreatureFigures measureCreatureWorlds(const Options& o, const std::array<bool, engineKinds>& use, Springs springs,
                                      bool alone);

// The demo scene for o.demoSeeds seeds from o.demoFirstSeed (none when that is
// <= 0), the peers running their springs as `springs` says.
DemoFigures measureDemo(const Options& o, const std::array<bool, engineKinds>& use, Springs springs);

}  // namespace peers
