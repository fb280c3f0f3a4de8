#include <gtest/gtest.h>

#include <string>

#include "../capture/ScratchDirectory.h"
#include "app/SceneSession.h"
#include "bodies/Body.h"
#include "headless/InputError.h"
#include "world/World.h"

namespace {

// Every leaf body's position and velocity after steps steps of world.
std::vector<double> stateAfter(World& world, int steps) {
    for (int i = 0; i < steps; ++i) world.step();
    std::vector<double> state;
    for (const Body* body : world.leafBodies) {
        state.insert(state.end(), {body->position.x, body->position.y, body->angle, body->velocity.x,
                                   body->velocity.y, body->angularVelocity});
    }
    return state;
}

const char* const crowdScene = R"({"demo": true, "bodies": [{"type": "creature", "x": 4.5, "y": 1.0}]})";

// A restart builds the scene again with the same seed: the creatures'
// controllers draw the same numbers, so the run repeats exactly. The
// controllers share one generator, which building a world seeds, so each
// world runs before the next is built.
TEST(SceneSessionTest, RebuildingRepeatsTheRunAndTheSeedDecides) {
    ScratchDirectory dir;
    writeText(dir / "crowd.json", crowdScene);
    SceneSession session(42);
    session.open((dir / "crowd.json").string());
    const std::vector<double> first = stateAfter(*session.build(), 200);
    EXPECT_EQ(first.size(), 6u * (33 + 11));
    EXPECT_EQ(stateAfter(*session.build(), 200), first);

    SceneSession other(43);
    other.open((dir / "crowd.json").string());
    EXPECT_NE(stateAfter(*other.build(), 200), first);
}

TEST(SceneSessionTest, ABadFileLeavesTheSessionAsItWas) {
    ScratchDirectory dir;
    writeText(dir / "crowd.json", crowdScene);
    writeText(dir / "bad.json", R"({"bodies": [{"type": "ball", "radius": -0.1, "x": 1, "y": 1}]})");
    SceneSession session(7);
    session.open((dir / "crowd.json").string());
    const std::vector<double> before = stateAfter(*session.build(), 50);

    const std::string bad = (dir / "bad.json").string();
    for (const std::string& path : {bad, (dir / "missing.json").string()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(session.open(path), InputError);
        EXPECT_EQ(session.path(), (dir / "crowd.json").string());
        EXPECT_EQ(session.seed(), 7u);
        EXPECT_EQ(stateAfter(*session.build(), 50), before);
    }
    try {
        session.open(bad);
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()),
                  bad + ": /bodies/0/radius: got -0.1; expected a number from 0.0001 to 1000");
    }
}

TEST(SceneSessionTest, StartsWithTheDemoSceneAndNeverTheClockInsideTheControllers) {
    SceneSession session(0);  // 0 asks for a seed from the clock, which the session then shows
    EXPECT_NE(session.seed(), 0u);
    EXPECT_TRUE(session.path().empty());
    EXPECT_TRUE(session.scene().demo);
    EXPECT_EQ(session.build()->leafBodies.size(), 33u);
}

}  // namespace
