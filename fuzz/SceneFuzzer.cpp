// libFuzzer target: any bytes as a scene file. A scene must either be refused
// with an InputError or build a world that steps without crashing, hanging or
// tripping the sanitizers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "headless/InputError.h"
#include "headless/Scene.h"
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
    const auto world = scene.build(1);
    std::size_t next = 0;
    for (std::uint64_t step = 1; step <= stepsPerInput; ++step) {
        while (next < scene.mouseEvents.size() && scene.mouseEvents[next].beforeStep == step)
            applyMouseEvent(*world, scene.mouseEvents[next++]);
        world->step();
    }
    return 0;
}
