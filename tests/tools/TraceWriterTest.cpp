/*
 * Steps a demo world, writes one trace line and parses it back to check that nothing is lost on
 * the way through JSON. The line joins two moments: the controller outputs are those captured
 * before the last step, while time, contacts and bodies are the world's after it. The order
 * capture, step, line is therefore what the test depends on.
 */
#include "headless/TraceWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "dynamics/Creature.h"
#include "world/DemoWorld.h"

namespace {

// Copies the outputs by value, so a later step cannot change a list taken earlier. The lists
// follow the order of world.bodies, and the test expects the same order in the line's controllers.
std::vector<std::vector<float>> creatureOutputs(const World& world) {
    std::vector<std::vector<float>> outputs;
    for (const Body* b : world.bodies)
        if (const auto* c = dynamic_cast<const Creature*>(b))
            outputs.push_back(c->controller.outputs);
    return outputs;
}

// Bit patterns, so that -0.0 against 0.0 or a last-bit difference fails.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(TraceWriter, LineReadsBackToTheExactStateAndTheOutputsControlRead) {
    DemoWorld world(2024);
    TraceWriter writer(world);
    for (int i = 0; i < 40; ++i) world.step();

    writer.captureControllerOutputs();
    const std::vector<std::vector<float>> read = creatureOutputs(world);
    world.step();
    // The controllers have moved on; the record must still show what control read.
    ASSERT_NE(creatureOutputs(world), read);

    const std::string text = writer.line(41);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const nlohmann::json line = nlohmann::json::parse(text);
    // Tested on the raw text, because nlohmann::json sorts an object's keys and the parsed line no
    // longer shows their order. rfind with position 0 matches only at the start.
    EXPECT_EQ(text.rfind("{\"step\":41,\"time\":", 0), 0u);  // keys in the documented order
    EXPECT_EQ(line["step"].get<std::uint64_t>(), 41u);
    EXPECT_EQ(bits(line["time"].get<double>()), bits(world.time));
    EXPECT_EQ(line["contacts"].get<std::size_t>(), world.contactList.size());

    const nlohmann::json& bodies = line["bodies"];
    ASSERT_EQ(bodies.size(), world.leafBodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = *world.leafBodies[i];
        const double expected[] = {b.position.x, b.position.y, b.angle,
                                   b.velocity.x, b.velocity.y, b.angularVelocity};
        ASSERT_EQ(bodies[i].size(), 6u);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(bits(bodies[i][k].get<double>()), bits(expected[k]))
                << "body " << i << " value " << k;
    }

    const nlohmann::json& controllers = line["controllers"];
    ASSERT_EQ(controllers.size(), read.size());
    for (std::size_t c = 0; c < read.size(); ++c) {
        ASSERT_EQ(controllers[c].size(), read[c].size());
        for (std::size_t k = 0; k < read[c].size(); ++k) {
            const double value = controllers[c][k].get<double>();
            // Widening a float to double is exact, so the parsed number must have the very bits of
            // the widened output, and narrowing it again must give the same float.
            EXPECT_EQ(bits(value), bits(static_cast<double>(read[c][k])));
            EXPECT_EQ(static_cast<float>(value), read[c][k]);
        }
    }
}

}  // namespace
