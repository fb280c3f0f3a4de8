// libFuzzer target: any bytes as a scene file. A scene must either be refused
// with an InputError or build a world that steps without crashing, hanging or
// tripping the sanitizers. A fuzzed scene may name any path as a creature's
// controller file; the reader takes only a regular file of bounded size, so
// /dev/zero or a FIFO is refused at once instead of hanging the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "dynamics/solver/ContactSolver.h"
#include "scene/InputError.h"
#include "scene/Scene.h"
#include "world/World.h"

namespace {

// Keeps each input cheap, so the fuzzer spends its time on variety: a scene is
// stepped only while it has at most this many balls in all.
constexpr std::size_t ballBudget = 120;
constexpr std::uint64_t stepsPerInput = 4;

std::size_t ballCount(const Scene& scene) {
    std::size_t balls = scene.demo ? 28 : 0;
    for (const BodyEntry& entry : scene.bodies) {
        if (const auto* compound = std::get_if<CompoundEntry>(&entry))
            balls += compound->members.size();
        else if (std::holds_alternative<CreatureEntry>(entry))
            balls += 11;
        else
            balls += 1;
    }
    return balls;
}

// The solver method for an input, from its bytes (FNV-1a), so that every
// input meets one of the three and a finding replays with the same one.
ContactSolver::Method methodFor(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    switch (hash % 3) {
        case 0: return ContactSolver::Method::Groups;
        case 1: return ContactSolver::Method::Islands;
        default: return ContactSolver::Method::Literal;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Scene scene;
    try {
        scene = Scene::fromText(text, "fuzz.json");
    } catch (const InputError&) {
        return 0;
    }
    if (ballCount(scene) > ballBudget) return 0;
    // The record's seed and length count, as in a replayed session; the length
    // only up to the budget of steps.
    const auto world = scene.build(scene.seed.value_or(1));
    world->solver->method = methodFor(data, size);
    const std::uint64_t steps = std::min(scene.steps.value_or(stepsPerInput), stepsPerInput);
    std::size_t next = 0;
    for (std::uint64_t step = 1; step <= steps; ++step) {
        while (next < scene.mouseEvents.size() && scene.mouseEvents[next].beforeStep == step)
            applyMouseEvent(*world, scene.mouseEvents[next++]);
        world->step();
    }
    return 0;
}
