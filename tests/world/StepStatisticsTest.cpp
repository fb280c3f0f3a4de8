#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bodies/Ball.h"
#include "draw/Colour.h"
#include "dynamics/solver/ContactSolver.h"
#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "support/Scenes.h"
#include "world/StepStatistics.h"
#include "world/World.h"

namespace {

Ball* addBall(World& world, double radius, double x, double y) {
    auto* ball = new Ball(radius, x, y, "ball", 0, 0.0, 1.0, Colour("black"), transparentColour);
    world.addBody(ball);
    return ball;
}

// Balls of radius 0.25 at these centres in a 6 x 4 arena, stepped once.
struct Case {
    const char* name;
    std::vector<std::pair<double, double>> centres;
    int contacts;
    int largestGroup;
};

TEST(StepStatisticsTest, ContactsAndTheLargestCoupledGroupOfTheLastStep) {
    const Case cases[] = {
        {"apart", {{1.0, 1.0}, {3.0, 2.0}}, 0, 0},
        {"two touching balls", {{2.0, 2.0}, {2.49, 2.0}}, 1, 1},
        // A row of four, each touching the next: three contacts coupled through
        // the two middle balls.
        {"a row of four", {{2.0, 2.0}, {2.49, 2.0}, {2.98, 2.0}, {3.47, 2.0}}, 3, 3},
        // A pile in the corner: two on the floor, the first against the wall,
        // one on top of both. Walls couple nothing, but every wall contact
        // shares a ball with another contact: all six are one group.
        {"a pile in a corner", {{0.25, 0.25}, {0.74, 0.25}, {0.5, 0.66}}, 6, 6},
        // Two pairs far apart: two groups of one.
        {"two pairs", {{1.0, 2.0}, {1.49, 2.0}, {4.0, 2.0}, {4.49, 2.0}}, 2, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<World> world = makeArena(6.0, 4.0);
        for (auto [x, y] : c.centres) addBall(*world, 0.25, x, y);
        world->step();
        const StepStatistics figures = stepStatistics(*world);
        EXPECT_EQ(figures.contacts, c.contacts) << c.name;
        EXPECT_EQ(figures.largestGroup, c.largestGroup) << c.name;
        EXPECT_EQ(figures.fallBacks, 0) << c.name;
    }
}

TEST(StepStatisticsTest, AStepWithoutContactsReportsNoGroupThoughTheSolverKeepsItsLast) {
    std::unique_ptr<World> world = makeArena(6.0, 4.0);
    addBall(*world, 0.25, 2.0, 2.0);
    Ball* second = addBall(*world, 0.25, 2.49, 2.0);
    world->step();
    ASSERT_EQ(stepStatistics(*world).largestGroup, 1);
    second->position = Vec2(4.0, 2.0);
    second->updateExtents();
    world->step();
    EXPECT_EQ(stepStatistics(*world).contacts, 0);
    EXPECT_EQ(stepStatistics(*world).largestGroup, 0);
}

TEST(StepStatisticsTest, FallBacksAreCountedSinceTheWorldBegan) {
    std::unique_ptr<World> world = makeArena(6.0, 4.0);
    world->solver->statistics.fallBacks = 3;  // as the solver leaves it after three fall-backs
    EXPECT_EQ(stepStatistics(*world).fallBacks, 3);
}

TEST(StepStatisticsTest, CreatureOutputsInBodyOrder) {
    std::unique_ptr<DemoWorld> world = makeDemoWorld();
    runSteps(*world, 5);
    std::vector<float> outputs = {42.0f};  // replaced, not appended to
    const int creatures = creatureOutputs(*world, outputs);
    std::vector<float> expected;
    for (Body* body : world->bodies) {
        if (auto* creature = dynamic_cast<Creature*>(body))
            expected.insert(expected.end(), creature->controller.outputs.begin(),
                            creature->controller.outputs.end());
    }
    EXPECT_EQ(creatures, 2);
    EXPECT_EQ(outputs.size(), 10u);
    EXPECT_EQ(outputs, expected);
}

// The inputs of the chosen creature only, and only when its controller takes
// any: the demo's second creature gets an external controller, the first keeps
// the random one.
TEST(StepStatisticsTest, CreatureInputsOfTheChosenCreature) {
    std::unique_ptr<DemoWorld> world = makeDemoWorld();
    std::vector<Creature*> creatures;
    for (Body* body : world->bodies)
        if (auto* creature = dynamic_cast<Creature*>(body)) creatures.push_back(creature);
    ASSERT_EQ(creatures.size(), 2u);
    creatures[1]->setController(std::make_unique<ExternalController>(creatures[1]->inputCount(), 5));
    runSteps(*world, 3);

    std::vector<float> inputs = {42.0f};  // replaced, not appended to
    creatureInputs(*world, 1, inputs);
    EXPECT_EQ(inputs, creatures[1]->activeController().inputs);
    EXPECT_EQ(inputs.size(), 50u);
    EXPECT_NEAR(inputs[0] * inputs[0] + inputs[1] * inputs[1], 1.0f, 1e-6f) << "a unit heading was sensed";
    for (const int none : {0, 2, -1}) {
        inputs = {42.0f};
        creatureInputs(*world, none, inputs);
        EXPECT_TRUE(inputs.empty()) << none;
    }
}

TEST(StepStatisticsTest, ASimulationThatIsNoWorldHasNoFigures) {
    struct Empty : Simulation {
        void step() override { ++stepCount; }
    } empty;
    empty.step();
    const StepStatistics figures = stepStatistics(empty);
    EXPECT_EQ(figures.contacts, 0);
    EXPECT_EQ(figures.largestGroup, 0);
    EXPECT_EQ(figures.fallBacks, 0);
    std::vector<float> outputs = {1.0f};
    EXPECT_EQ(creatureOutputs(empty, outputs), 0);
    EXPECT_TRUE(outputs.empty());
    creatureInputs(empty, 0, outputs = {1.0f});
    EXPECT_TRUE(outputs.empty());
}

}  // namespace
