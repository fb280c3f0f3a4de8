// A world stepped on several threads: the same states, contacts and forces to
// the last bit as on one, step after step, and the thread count may change
// between steps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dynamics/Contact.h"
#include "dynamics/solver/ContactSolver.h"
#include "support/Scenes.h"
#include "world/World.h"

namespace {

// The exact bits of what a step leaves: every leaf body's state, every
// contact's force and overlap, and each body's sides in order.
std::vector<double> stateOf(const World& world) {
    std::vector<double> state;
    for (const Body* body : world.leafBodies) {
        state.insert(state.end(), {body->position.x, body->position.y, body->angle, body->velocity.x,
                                   body->velocity.y, body->angularVelocity});
        for (const BodyContact* side : body->contacts)
            state.insert(state.end(), {static_cast<double>(side->index), side->force, side->armCrossNormal});
    }
    for (const Contact& c : world.contactList) state.insert(state.end(), {c.force, c.overlap});
    return state;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(WorldThreadsTest, ACrowdedWorldStepsAlikeOnOneTwoAndFourThreads) {
    // 50 creatures: enough bodies, tests and contacts for every phase to split.
    std::unique_ptr<World> one = makeCreatureWorld(50);
    std::unique_ptr<World> two = makeCreatureWorld(50);
    std::unique_ptr<World> four = makeCreatureWorld(50);
    for (World* world : {two.get(), four.get()}) {
        world->parallelLeavesFrom = 0;  // every phase splits, however small the world
        world->solver->parallelFrom = 0;
    }
    two->setThreads(2);
    four->setThreads(4);
    EXPECT_EQ(four->threads(), 4);
    std::size_t contacts = 0;
    for (int step = 1; step <= 300; ++step) {
        one->step();
        two->step();
        four->step();
        contacts += one->contactList.size();
        const std::vector<double> expected = stateOf(*one);
        ASSERT_TRUE(sameBits(expected, stateOf(*two))) << "two threads part ways in step " << step;
        ASSERT_TRUE(sameBits(expected, stateOf(*four))) << "four threads part ways in step " << step;
    }
    EXPECT_GT(contacts / 300, 100u) << "too few contacts for the solver to split its groups";
}

TEST(WorldThreadsTest, TheThreadCountMayChangeBetweenStepsAndIsChecked) {
    std::unique_ptr<World> steady = makeCreatureWorld(18, 99);
    std::unique_ptr<World> changing = makeCreatureWorld(18, 99);
    changing->parallelLeavesFrom = 0;
    changing->solver->parallelFrom = 0;
    const int counts[] = {1, 3, 2, 1, 2};
    for (int step = 0; step < 200; ++step) {
        changing->setThreads(counts[(step / 40) % 5]);
        steady->step();
        changing->step();
        ASSERT_TRUE(sameBits(stateOf(*steady), stateOf(*changing))) << "step " << step + 1;
    }
    for (int bad : {0, -1, World::maxThreads + 1}) EXPECT_THROW(changing->setThreads(bad), std::invalid_argument);
    EXPECT_EQ(changing->threads(), 2) << "a refused count changes nothing";
}

}  // namespace
