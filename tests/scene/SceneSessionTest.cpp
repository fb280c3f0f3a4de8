#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bodies/Body.h"
#include "headless/HeadlessRunner.h"
#include "scene/InputError.h"
#include "scene/SceneSession.h"
#include "scene/SessionLog.h"
#include "support/TempDirectory.h"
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
    TempDirectory dir;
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
    TempDirectory dir;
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

// A scene with a wall whose normal is not of unit length (normalising it a
// second time can change its last bit), a compound body on a spring and the
// demo's creatures, whose controllers the seed decides.
const char* const workbenchScene = R"({"demo": true, "bodies": [
  {"type": "border", "x": 5.9, "y": 0, "nx": -3, "ny": 0.3},
  {"type": "compound", "members": [{"radius": 0.1, "x": 1, "y": 3}, {"radius": 0.15, "x": 1.4, "y": 3}],
   "springs": [{"a": 0, "b": 1, "restLength": 0.4, "stiffness": 3}]},
  {"type": "capsule", "halfLength": 0.3, "radius": 0.07, "x": 2.5, "y": 3.3, "angle": 0.3}]})";

// What the person does, each after the given number of steps: grab the
// compound's first ball, drag it, let the right button move the pull while
// the left holds, two events between the same two steps, and let go.
struct PersonInput {
    std::uint64_t afterStep;
    MouseAction action;
    float x, y;
};
const PersonInput personInputs[] = {
    {0, MouseAction::leftDown, 1.0f, 3.0f},  {4, MouseAction::move, 1.6f, 2.2f},
    {9, MouseAction::move, 2.9f, 1.1f},      {20, MouseAction::rightDown, 3.3f, 0.6f},
    {20, MouseAction::move, 3.5f, 0.5f},     {35, MouseAction::rightUp, 4.0f, 2.0f},
    {61, MouseAction::leftUp, 4.1f, 2.1f},   {70, MouseAction::rightDown, 0.5f, 0.5f},
    {71, MouseAction::rightUp, 0.5f, 0.5f},
};
constexpr std::uint64_t recordedSteps = 130;

void stepWith(SessionLog& log, World& world) {
    log.beforeStep();
    world.step();
    log.afterStep();
}

// A session recorded through the log and written as a scene file runs again
// to the byte: in the headless tool from the file alone (its seed and length
// included), and in the window's replay, which ignores the person's mouse
// meanwhile and says when it has ended. With --every the traces still end
// at the last recorded step.
TEST(SessionLogTest, ARecordedSessionReplaysToTheSameTraceHeadlessAndInTheWindow) {
    const Scene scene = Scene::fromText(workbenchScene, "workbench.json");
    for (const std::uint64_t every : {1u, 7u}) {
        SCOPED_TRACE(every);
        TempDirectory dir;
        const std::string windowTrace = (dir / "window.jsonl").string();
        SessionLog log;
        log.traceTo(windowTrace, every);
        std::unique_ptr<World> world = scene.build(11);
        log.attach(*world, SessionLog::Mode::recording, scene);
        std::uint64_t taken = 0;
        for (const PersonInput& input : personInputs) {
            for (; taken < input.afterStep; ++taken) stepWith(log, *world);
            log.personMouse(input.action, input.x, input.y);
            if (taken == 0) {
                EXPECT_NE(world->draggedBody, nullptr) << "the press grabbed nothing";
            }
        }
        for (; taken < recordedSteps; ++taken) stepWith(log, *world);
        const Scene record = log.stopRecording(scene, 11);
        ASSERT_EQ(record.mouseEvents.size(), std::size(personInputs));
        EXPECT_EQ(record.mouseEvents[4].beforeStep, 21u);
        EXPECT_EQ(record.steps, recordedSteps);
        // Steps after the end of the recording are neither recorded nor traced.
        stepWith(log, *world);
        log.personMouse(MouseAction::leftDown, 1.0f, 1.0f);
        log.detach();
        const std::string recordFile = (dir / "record.json").string();
        writeText(recordFile, record.toText());

        HeadlessRunner::Options options;
        options.scenePath = recordFile;
        options.tracePath = (dir / "headless.jsonl").string();
        options.stepsGiven = false;
        options.every = every;
        options.quiet = true;
        std::ostringstream out, err;
        ASSERT_EQ(HeadlessRunner::run(options, out, err), 0) << err.str();
        const std::string recorded = readText(windowTrace);
        EXPECT_EQ(readText(options.tracePath), recorded);
        EXPECT_NE(recorded.find("{\"step\":130,"), std::string::npos);

        const Scene back = Scene::fromFile(recordFile);
        SessionLog replay;
        replay.traceTo((dir / "replay.jsonl").string(), every);
        std::uint64_t endedAt = 0;
        replay.onReplayEnded = [&] { endedAt = replay.stepsTaken(); };
        std::unique_ptr<World> again = back.build(back.seed.value_or(0));
        replay.attach(*again, SessionLog::Mode::replay, back);
        for (std::uint64_t step = 0; step < recordedSteps; ++step) {
            replay.personMouse(step % 2 ? MouseAction::leftDown : MouseAction::leftUp, 3.0f, 2.0f);
            EXPECT_EQ(replay.mode(), SessionLog::Mode::replay) << step;
            stepWith(replay, *again);
        }
        EXPECT_EQ(endedAt, recordedSteps);
        EXPECT_EQ(replay.mode(), SessionLog::Mode::plain);
        replay.detach();
        EXPECT_EQ(readText(dir / "replay.jsonl"), recorded);
    }
}

}  // namespace
