#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <memory>

#include "AllocationCounter.h"
#include "support/Scenes.h"

namespace {

// Steps the scene before measuring, so that the creatures are moving and the
// contact arrays have grown: the steady state of a running world.
constexpr int warmUpSteps = 200;

void stepScene(benchmark::State& state, World& world) {
    runSteps(world, warmUpSteps);
    double contacts = 0.0;
    for (auto _ : state) {
        world.step();
        contacts += static_cast<double>(world.contactList.size());
    }
    state.counters["contacts"] = benchmark::Counter(contacts, benchmark::Counter::kAvgIterations);
    state.counters["bodies"] = static_cast<double>(world.leafBodies.size());
}

// The step benchmarks run a fixed number of steps: the cost of a step depends
// on the path the world takes, so two builds compare fairly only over the same
// stretch of simulated time.

// One step of the demo scene: 2 creatures, 6 balls, a capsule, 4 walls.
void BM_DemoStep(benchmark::State& state) {
    auto world = makeDemoWorld();
    stepScene(state, *world);
}
BENCHMARK(BM_DemoStep)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// One step of the demo scene tiled to hold the given number of creatures, in an
// arena grown in proportion.
void BM_CreatureWorldStep(benchmark::State& state) {
    auto world = makeCreatureWorld(static_cast<int>(state.range(0)));
    stepScene(state, *world);
}
BENCHMARK(BM_CreatureWorldStep)->ArgName("creatures")->Arg(2)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreatureWorldStep)->ArgName("creatures")->Arg(8)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreatureWorldStep)->ArgName("creatures")->Arg(32)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The broad phase alone (findContacts, with the shape tests it runs) on the
// tiled world after the warm-up, with the box sweep and with the literal
// two-pass sweep, timed alternately in one run. "ratio" is the box sweep's time
// over the literal one's; "pairs" the pairs tested, "xPairs" the pairs the
// literal sweep stores because they overlap on x.
void BM_BroadPhase(benchmark::State& state) {
    auto world = makeCreatureWorld(static_cast<int>(state.range(0)));
    runSteps(*world, warmUpSteps);
    double seconds[2] = {0.0, 0.0};
    for (auto _ : state) {
        for (int literal = 0; literal < 2; ++literal) {
            world->literalBroadPhase = literal == 1;
            for (Body* body : world->bodies) body->clearContacts();
            world->contactList.clear();
            world->sideArena.clear();
            const auto start = std::chrono::steady_clock::now();
            world->findContacts();
            seconds[literal] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["boxes_us"] = 1e6 * seconds[0] / iterations;
    state.counters["literal_us"] = 1e6 * seconds[1] / iterations;
    state.counters["ratio"] = seconds[0] / seconds[1];
    state.counters["pairs"] = static_cast<double>(world->overlapXY.size());
    state.counters["xPairs"] = static_cast<double>(world->overlapX.size());
}
BENCHMARK(BM_BroadPhase)->ArgName("creatures")->Arg(2)->Arg(32)->Arg(128)->Arg(512)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Heap allocations per step after a long warm-up (argument 0: the demo scene).
// Contact sides live in the world's arena, so "allocs", all allocations per
// step, should be 0; "stepsAllocating" counts the steps that made any. They
// happen when a step finds more contacts than any step before it (the contact
// list, the side arena and the solver's arrays grow) or a body bears more sides
// than ever before (its side list grows).
void BM_StepAllocations(benchmark::State& state) {
    const int creatures = static_cast<int>(state.range(0));
    std::unique_ptr<World> world = creatures == 0 ? makeDemoWorld() : makeCreatureWorld(creatures);
    runSteps(*world, 2000);
    std::size_t allocations = 0;
    std::size_t contacts = 0;
    std::size_t stepsAllocating = 0;
    for (auto _ : state) {
        AllocationCounter::allocations = 0;
        AllocationCounter::counting = true;
        world->step();
        AllocationCounter::counting = false;
        contacts += world->contactList.size();
        allocations += AllocationCounter::allocations;
        if (AllocationCounter::allocations > 0) ++stepsAllocating;
    }
    const auto steps = static_cast<double>(state.iterations());
    state.counters["contacts"] = static_cast<double>(contacts) / steps;
    state.counters["allocs"] = static_cast<double>(allocations) / steps;
    state.counters["stepsAllocating"] = static_cast<double>(stepsAllocating);
}
BENCHMARK(BM_StepAllocations)->ArgName("creatures")->Arg(0)->Arg(2)->Arg(8)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
