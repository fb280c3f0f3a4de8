/*
 * Turns a world's state into one JSON text per step. The constructor gathers the creatures once,
 * captureControllerOutputs copies their controllers' outputs, and line writes the latest copy
 * beside the bodies' current state. Creatures added after construction are not traced.
 */
#include "headless/TraceWriter.h"

#include <nlohmann/json.hpp>

#include "dynamics/Creature.h"
#include "world/World.h"

TraceWriter::TraceWriter(const World& world) : world(world) {
    for (const Body* body : world.bodies)
        if (const auto* creature = dynamic_cast<const Creature*>(body))
            creatures.push_back(creature);
    // One slot per creature, so before the first capture line writes an empty array for each.
    outputs.resize(creatures.size());
}

void TraceWriter::captureControllerOutputs() {
    for (std::size_t i = 0; i < creatures.size(); ++i)
        outputs[i] = creatures[i]->controller.outputs;
}

std::string TraceWriter::line(std::uint64_t step) const {
    // ordered_json keeps the keys in the documented order instead of sorting them.
    nlohmann::ordered_json record;
    record["step"] = step;
    record["time"] = world.time;
    record["contacts"] = world.contactList.size();
    nlohmann::ordered_json& bodies = record["bodies"] = nlohmann::ordered_json::array();
    for (const Body* b : world.leafBodies) {
        bodies.push_back({b->position.x, b->position.y, b->angle, b->velocity.x, b->velocity.y,
                          b->angularVelocity});
    }
    // ordered_json keeps its members in a vector, so adding this key can move them: bodies must
    // not be used from here on.
    nlohmann::ordered_json& controllers = record["controllers"] = nlohmann::ordered_json::array();
    for (const std::vector<float>& out : outputs) {
        nlohmann::ordered_json values = nlohmann::ordered_json::array();
        // Widening is exact, so 0.1f is written as 0.10000000149011612.
        for (const float value : out) values.push_back(static_cast<double>(value));
        controllers.push_back(std::move(values));
    }
    return record.dump();
}
