// Compares the cost of a step of this program with two general-purpose 2D
// physics libraries, Box2D and Chipmunk2D, running the same scenes: the demo
// arrangement tiled k × k times in one arena (2k² creatures), and the demo scene
// itself over a range of controller seeds. Every figure comes from one run, with
// the engines measured in alternating chunks of steps so that a busy machine
// slows them alike. The peers run their springs as constraints, as forces (the
// work this program does), or both, one configuration after the other. See
// --help and the README for the options.
//
// This file holds the command line and the order of the run; PeerMatching.h
// says how the peers are made to move as this program does.

#include <CLI/CLI.hpp>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/peers/Engine.h"
#include "bench/peers/Measurement.h"
#include "bench/peers/MemoryProbe.h"
#include "bench/peers/Options.h"
#include "bench/peers/Report.h"

using namespace peers;

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Time per step of this program, Box2D and Chipmunk2D on the same scenes"};
    app.add_option("--sizes", o.sizes, "creature counts, each 2k^2 (0: none)")->delimiter(',');
    app.add_option("--early-start", o.earlyStart, "steps before the early window");
    app.add_option("--early-steps", o.earlySteps, "steps in the early window");
    app.add_option("--late-start", o.lateStart, "steps before the late window");
    app.add_option("--late-steps", o.lateSteps, "steps in the late window");
    app.add_flag("!--no-late", o.late, "skip the late window");
    app.add_option("--demo-seeds", o.demoSeeds, "demo scene seeds (0: skip the demo)");
    app.add_option("--demo-first-seed", o.demoFirstSeed, "first demo seed");
    app.add_option("--demo-steps", o.demoSteps, "demo steps measured per seed, from the first");
    app.add_option("--chunk", o.chunk, "steps per engine in each round of the alternation")
        ->check(CLI::PositiveNumber);
    app.add_option("--memory-size", o.memorySize, "creature count of the memory figures (0: skip)");
    app.add_option("--memory-steps", o.memorySteps, "steps run for the memory figures (default: to the end of the last window)");
    app.add_option("--repeats", o.repeats, "runs of ours alone per size for the cost per creature (0: none)")
        ->check(CLI::Range(0, 1000));
    app.add_option("--engines", o.engines, "engines to run")
        ->delimiter(',')
        ->check(CLI::IsMember({"ours", "box2d", "chipmunk"}));
    app.add_option("--springs", o.springs,
                   "the peers' springs: constraints (solved in every iteration), forces (applied once a step, "
                   "as ours) or both, constraints first")
        ->check(CLI::IsMember({"constraints", "forces", "both"}))
        ->capture_default_str();
    app.add_option("--creature-seed", o.creatureSeed,
                   "seed S of the creature worlds: creature i is seeded with S + i; the N = 8 reference "
                   "worlds use S, S + 8, ... S + 32")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    std::array<bool, engineKinds> use{};
    for (const std::string& name : o.engines)
        for (int k = 0; k < engineKinds; ++k)
            if (name == engineNames[k]) use[std::size_t(k)] = true;
    for (int n : o.sizes) {
        const int k = static_cast<int>(std::lround(std::sqrt(n / 2.0)));
        if (n != 0 && (n < 2 || 2 * k * k != n)) {
            std::fprintf(stderr, "--sizes: %d is not 2k^2 for a whole k >= 1\n", n);
            return 2;
        }
    }
    if (o.late && o.lateStart < o.earlyStart + o.earlySteps) {
        std::fprintf(stderr, "--late-start: the late window must begin after the early one ends\n");
        return 2;
    }
    if (o.memorySize != 0) {
        const int k = static_cast<int>(std::lround(std::sqrt(o.memorySize / 2.0)));
        if (o.memorySize < 2 || 2 * k * k != o.memorySize) {
            std::fprintf(stderr, "--memory-size: %d is not 2k^2 for a whole k >= 1\n", o.memorySize);
            return 2;
        }
    }
    std::vector<Springs> configurations = springConfigurations(o);
    // Without a peer the configurations do not differ: ours would run twice over.
    if (!use[box2d] && !use[chipmunk]) configurations.resize(1);
    // First, while this process is still small: the children start from it.
    // Ours does not depend on the peers' springs and is measured once.
    std::vector<std::array<MemoryFigure, engineKinds>> memory(configurations.size());
    if (o.memorySize > 0) {
        for (std::size_t c = 0; c < configurations.size(); ++c) {
            std::fprintf(stderr, "memory at N = %d, springs as %s ...\n", o.memorySize, name(configurations[c]));
            std::array<bool, engineKinds> engines = use;
            if (c > 0) engines[ours] = false;
            memory[c] = measureMemory(o.memorySize, memorySteps(o), engines, configurations[c]);
            if (c > 0) memory[c][ours] = memory[0][ours];
        }
    }
    // Each part prints its tables before the next is measured, so a long run
    // shows its first figures early.
    bool kept = true;
    for (std::size_t c = 0; c < configurations.size(); ++c) {
        const CreatureFigures creatures = measureCreatureWorlds(o, use, configurations[c], c == 0);
        printCreatureWorlds(o, creatures);
        kept = kept && creatures.kept;
    }
    for (Springs springs : configurations) {
        const DemoFigures demo = measureDemo(o, use, springs);
        printDemo(o, demo);
        kept = kept && demo.kept;
    }
    for (std::size_t c = 0; c < configurations.size(); ++c) printMemory(o, memory[c], configurations[c]);
    // A peer that loses bodies through a wall is not running the same scene.
    if (!kept) std::printf("FAILED: an engine lost bodies out of the arena; the figures do not compare.\n");
    return kept ? 0 : 1;
}
