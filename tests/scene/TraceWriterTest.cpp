#include "scene/TraceWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dynamics/Creature.h"
#include "world/DemoWorld.h"

namespace {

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
            EXPECT_EQ(bits(value), bits(static_cast<double>(read[c][k])));
            EXPECT_EQ(static_cast<float>(value), read[c][k]);
        }
    }
}

std::string formatted(double x) {
    std::string text;
    TraceWriter::appendNumber(text, x);
    return text;
}

TEST(TraceWriter, NumbersInTheirShortestExactFormAndTheTraceLayout) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.32229365917844077, "0.3222936591784408"},  // a longer form reads back the same
        {0.1, "0.1"},
        {2.0, "2.0"},
        {-3.5, "-3.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.04, "0.04"},
        {1234.5678, "1234.5678"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.000015, "1.5e-05"},
        {1e-300, "1e-300"},
        {5e-324, "5e-324"},
        {1e14, "100000000000000.0"},
        {1.5e14, "150000000000000.0"},
        {1e15, "1e+15"},
        {1.2345e20, "1.2345e+20"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatted(c.value), c.text) << c.text;

    // Random bit patterns: each reads back exactly and is never longer than the
    // shortest round trip needs (the digits of the scientific shortest form).
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        const double x = std::bit_cast<double>(random());
        if (!std::isfinite(x)) continue;
        const std::string text = formatted(x);
        EXPECT_EQ(bits(nlohmann::json::parse(text).get<double>()), bits(x)) << text;
        char shortest[32];
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, x,
                                       std::chars_format::scientific).ptr;
        const std::string sci(shortest, end);
        // Significant digits: from the first non-zero digit to the last one.
        const auto significant = [](const std::string& t) {
            std::string digits;
            for (char ch : t.substr(0, t.find('e')))
                if (ch >= '0' && ch <= '9') digits += ch;
            const std::size_t first = digits.find_first_not_of('0');
            return first == std::string::npos
                       ? std::string()
                       : digits.substr(first, digits.find_last_not_of('0') - first + 1);
        };
        ASSERT_EQ(significant(text), significant(sci)) << text << " vs " << sci;
        // Where the JSON library's own output has the same digits, the text is
        // the same to the byte: traces keep the layout they always had.
        const std::string library = nlohmann::json(x).dump();
        if (significant(library) == significant(sci)) {
            EXPECT_EQ(text, library);
        }
    }
}

}  // namespace
