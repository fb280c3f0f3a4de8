// The timing of the engines: thread CPU time over alternating chunks of steps.

#include "bench/peers/Measurement.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/Scenes.h"

namespace peers {

namespace {

// Times engines by the CPU time of the calling thread, so time spent waiting for the processor is
// not counted. measureWindow is the core: it brings each engine to the window's start, then steps
// the engines in turn, reading the clock around each chunk. The functions below it build fresh
// contests, run one or two windows on each and collect the figures. Windows on one contest must
// come in ascending order, because an engine's step count only grows.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The steps that are measured, and only those: instruction counters can collect
// this function alone (valgrind --tool=callgrind --toggle-collect='*countedSteps*').
__attribute__((noipa)) void countedSteps(Engine& engine, int n) {
    for (int i = 0; i < n; ++i) engine.step();
    engine.stepsDone += n;
}

// Steps that bring an engine to the start of a window, not measured.
__attribute__((noipa)) void advanceTo(Engine& engine, int stepsDone) {
    // An engine already at or past the target takes no step. After an early window ending at step
    // 400, a late start of 2000 costs 1600 unmeasured steps.
    while (engine.stepsDone < stepsDone) {
        engine.step();
        ++engine.stepsDone;
    }
}

}  // namespace

std::array<double, engineKinds> measureWindow(Contest& contest, int start, int steps, int chunk) {
    std::array<double, engineKinds> seconds{};
    for (auto& e : contest.engines)
        if (e) advanceTo(*e, start);
    int round = 0;
    // chunk must be positive, or done would never reach steps.
    for (int done = 0; done < steps; done += chunk, ++round) {
        // The last round may be shorter: 25 steps in chunks of 10 run as 10, 10 and 5.
        const int n = std::min(chunk, steps - done);
        for (int k = 0; k < engineKinds; ++k) {
            // Round 0 visits kinds 0, 1, 2, round 1 visits 1, 2, 0, and so on, so no engine keeps
            // the same place in the order.
            const int kind = (k + round) % engineKinds;
            Engine* e = contest.engines[std::size_t(kind)].get();
            if (!e) continue;
            const double t0 = threadSeconds();
            countedSteps(*e, n);
            seconds[std::size_t(kind)] += threadSeconds() - t0;
            // Sampled after the clock has been read, so the speed calculation stays out of the
            // timing. A short last round weighs as much as a full one in the mean.
            e->sampleSpeed();
        }
    }
    // Turns the sums into seconds per step. The max avoids dividing by zero: a window of no steps
    // gives 0 for an engine that is present.
    for (int kind = 0; kind < engineKinds; ++kind)
        seconds[std::size_t(kind)] = contest.engines[std::size_t(kind)]
                                         ? seconds[std::size_t(kind)] / std::max(steps, 1)
                                         : std::nan("");
    return seconds;
}

AloneFigures measureOursAlone(const Options& o, int n, unsigned int seed) {
    std::array<bool, engineKinds> oursOnly{};
    oursOnly[ours] = true;
    AloneFigures f{n, seed, {}, {}};
    // Each repeat needs a new contest, since the windows move the world on from its initial state.
    for (int r = 0; r < o.repeats; ++r) {
        // The peers' springs do not matter here: there are no peers.
        Contest contest(makeCreatureWorld(n, seed), seed, oursOnly, Springs::forces);
        f.early.push_back(measureWindow(contest, o.earlyStart, o.earlySteps, o.chunk)[ours]);
        if (o.late) f.late.push_back(measureWindow(contest, o.lateStart, o.lateSteps, o.chunk)[ours]);
    }
    return f;
}

CreatureFigures measureCreatureWorlds(const Options& o, const std::array<bool, engineKinds>& use, Springs springs,
                                      bool alone) {
    CreatureFigures figures;
    figures.springs = springs;
    // Without ours in use or without repeats there is nothing to run alone, which also rules out
    // the reference worlds below.
    alone = alone && use[ours] && o.repeats > 0;
    for (int n : o.sizes) {
        if (n <= 0) continue;
        std::fprintf(stderr, "creature world N = %d, springs as %s ...\n", n, name(springs));
        Contest contest(makeCreatureWorld(n, o.creatureSeed), o.creatureSeed, use, springs);
        figures.windows.push_back({n, false, measureWindow(contest, o.earlyStart, o.earlySteps, o.chunk)});
        if (o.late) figures.windows.push_back({n, true, measureWindow(contest, o.lateStart, o.lateSteps, o.chunk)});
        EndFigures end{n, {}, {}, {}};
        for (int k = 0; k < engineKinds; ++k) {
            const Engine* e = contest.engines[std::size_t(k)].get();
            if (!e) continue;
            end.present[std::size_t(k)] = true;
            // Read after both windows, so the mean covers the samples of the early and the late
            // one together.
            end.meanSpeed[std::size_t(k)] = e->meanSpeed();
            end.escaped[std::size_t(k)] = e->escaped();
        }
        figures.ends.push_back(end);
        // An empty slot counts as kept, and one loss at any size leaves the flag false for good.
        for (const auto& e : contest.engines) figures.kept = figures.kept && (!e || e->escaped() == 0);
        if (alone) {
            std::fprintf(stderr, "creature world N = %d, ours alone ...\n", n);
            figures.alone.push_back(measureOursAlone(o, n, o.creatureSeed));
        }
    }
    // Stays empty when every size was skipped, and then no reference is measured either.
    if (alone && !figures.alone.empty()) {
        for (int k = 0; k < referenceWorlds; ++k) {
            const unsigned int seed = referenceSeed(o, k);
            // The first reference world is the N = 8 world above when that was run.
            const auto same = std::find_if(figures.alone.begin(), figures.alone.end(), [&](const AloneFigures& f) {
                return f.creatures == 8 && f.seed == seed;
            });
            // Reusing the figures saves a second set of identical runs. Entries in alone carry
            // o.creatureSeed, so only k = 0 can match.
            if (same != figures.alone.end()) {
                figures.reference.push_back(*same);
                continue;
            }
            std::fprintf(stderr, "reference world N = 8, creature seed %u, ours alone ...\n", seed);
            figures.reference.push_back(measureOursAlone(o, 8, seed));
        }
    }
    return figures;
}

DemoFigures measureDemo(const Options& o, const std::array<bool, engineKinds>& use, Springs springs) {
    DemoFigures figures;
    figures.springs = springs;
    for (int i = 0; i < o.demoSeeds; ++i) {
        const unsigned int seed = o.demoFirstSeed + unsigned(i);
        std::fprintf(stderr, "demo seed %u, springs as %s ...\n", seed, name(springs));
        Contest contest(makeDemoWorld(seed), seed, use, springs);
        figures.seeds.push_back(seed);
        // Start 0 on a new contest means no warm-up steps.
        figures.seconds.push_back(measureWindow(contest, 0, o.demoSteps, o.chunk));
        for (const auto& e : contest.engines) figures.kept = figures.kept && (!e || e->escaped() == 0);
    }
    return figures;
}

}  // namespace peers
