/*
 * Builds worlds and controllers for tests, so that the same arguments set up the same scene. A
 * world comes from one of three makers: the demo, an empty walled arena, or a square grid of tiles
 * holding creatures, balls and a capsule. The two drive functions then replace the controller of
 * each creature already in a world, so they must run after the creatures are added. Seeds are
 * counted up from the caller's value, which ties each creature's seed to its place in the order of
 * creation or of the body list.
 */
#include "support/Scenes.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"
#include "dynamics/OscillatorController.h"

std::unique_ptr<DemoWorld> makeDemoWorld(unsigned int seed) {
    return std::make_unique<DemoWorld>(seed);
}

namespace {
void addWalls(World& world, double width, double height) {
    // The third and fourth arguments point into the arena: (1, 0) on the wall at x = 0, (-1, 0) on
    // the one at x = width.
    world.addBody(new Border(0.0, height / 2.0, 1.0, 0.0, "left border"));
    world.addBody(new Border(width, height / 2.0, -1.0, 0.0, "right border"));
    world.addBody(new Border(width / 2.0, 0.0, 0.0, 1.0, "bottom border"));
    world.addBody(new Border(width / 2.0, height, 0.0, -1.0, "upper border"));
}
}  // namespace

std::unique_ptr<World> makeArena(double width, double height) {
    auto world = std::make_unique<World>();
    addWalls(*world, width, height);
    return world;
}

std::unique_ptr<World> makeCreatureWorld(int creatureCount, unsigned int seed) {
    // Each of the n by n tiles holds two creatures, so n is recovered from the count and checked
    // by multiplying back. 8 gives sqrt(4) = 2 and 2·2·2 = 8; 6 gives sqrt(3), rounded to 2, and 8
    // differs from 6, so it throws. 0 fails on n < 1.
    const int n = static_cast<int>(std::lround(std::sqrt(creatureCount / 2.0)));
    if (n < 1 || 2 * n * n != creatureCount)
        throw std::invalid_argument("creatureCount must be 2n² for some n >= 1");

    // The demo scene's ball table: radius, x, y as single-precision values.
    static constexpr float ballRows[6][3] = {
        {0.1f, 5.0f, 3.0f}, {0.2f, 0.4f, 0.6f}, {0.1f, 0.8f, 0.9f},
        {0.2f, 1.7f, 2.8f}, {0.25f, 4.7f, 2.5f}, {0.1f, 3.5f, 1.0f},
    };

    auto world = std::make_unique<World>();
    addWalls(*world, 6.0 * n, 4.0 * n);
    unsigned int creatureSeed = seed;
    for (int ty = 0; ty < n; ++ty) {
        for (int tx = 0; tx < n; ++tx) {
            // Tiles are 6 by 4 with no walls between them; at tx = 1, ty = 0 the first creature
            // stands at (7, 1).
            const double ox = 6.0 * tx;
            const double oy = 4.0 * ty;
            world->addBody(new Creature(ox + 1.0, oy + 1.0, creatureSeed++, CreatureSensors{}, world->random));
            world->addBody(new Creature(ox + 2.0, oy + 2.0, creatureSeed++, CreatureSensors{}, world->random));
            for (const auto& row : ballRows) {
                world->addBody(new Ball(double(row[0]), ox + double(row[1]), oy + double(row[2]), "ball",
                                        0, 0.0, 0.5, blackColour, transparentColour));
            }
            world->addBody(new Capsule(double(0.3f), double(0.1f), ox + 3.0, oy + double(2.2f),
                                       (pi / 180.0) * 10.0, "capsule", 0, 0, 0.5, blackColour,
                                       transparentColour));
        }
    }
    return world;
}

void runSteps(World& world, int n) {
    for (int i = 0; i < n; ++i) world.step();
}

std::unique_ptr<NeuralController> makeSeededNetwork(unsigned int inputCount, unsigned int outputCount,
                                                    unsigned int hidden, unsigned int seed, float scale,
                                                    bool recurrent) {
    std::mt19937 generator(seed);
    // The top 24 bits as a float in [0, 1): exact, unlike the library's
    // distributions, whose results may differ between standard libraries.
    auto draw = [&generator, scale] {
        const float u = static_cast<float>(generator() >> 8) * 0x1p-24f;
        // Maps [0, 1) to [-scale, scale) for a positive scale: u = 0.75 gives half of scale.
        return scale * (2.0f * u - 1.0f);
    };
    auto layer = [&draw](unsigned int inputs, unsigned int units) {
        NeuralLayer l{inputs, units, std::vector<float>(std::size_t(inputs) * units), std::vector<float>(units)};
        // Weights are drawn before biases, and the hidden layer before the output layer; another
        // order gives a different network for the same seed.
        for (float& w : l.weights) w = draw();
        for (float& b : l.biases) b = draw();
        return l;
    };
    std::vector<NeuralLayer> layers;
    // A recurrent network's first layer is widened by outputCount: 10 inputs and 5 outputs make
    // 15.
    layers.push_back(layer(inputCount + (recurrent ? outputCount : 0), hidden));
    layers.push_back(layer(hidden, outputCount));
    return std::make_unique<NeuralController>(inputCount, outputCount, std::move(layers), recurrent);
}

void driveCreaturesByNetworks(World& world, unsigned int hidden, unsigned int seed) {
    for (Body* body : world.bodies) {
        // Other bodies are skipped without using up a seed, so adding a ball leaves the creatures'
        // networks unchanged.
        if (auto* creature = dynamic_cast<Creature*>(body))
            creature->setController(
                makeSeededNetwork(creature->inputCount(), Creature::controlOutputs, hidden, seed++));
    }
}

void driveCreaturesByOscillators(World& world) {
    // offset, amplitude, frequency (Hz), phase (rad): a slow mouth, a pulsing
    // thrust and rolls that take turns.
    const std::vector<OscillatorOutput> gait{
        {0.3, 0.3, 0.5, 0.0}, {0.6, 0.4, 1.0, 0.0}, {0.3, 0.3, 0.25, 0.0}, {0.3, 0.3, 0.25, pi}, {0.0, 0.0, 0.0, 0.0}};
    for (Body* body : world.bodies) {
        if (auto* creature = dynamic_cast<Creature*>(body))
            creature->setController(std::make_unique<OscillatorController>(creature->inputCount(), gait, world.dt));
    }
}
