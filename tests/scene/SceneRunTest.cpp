/*
 * Checks a run stepped by hand against the headless tool, and at its edges. headlessRun runs the
 * tool into a temporary folder and returns the trace and measures as text, and the first test
 * compares those strings with what a SceneRun gives for the same scene, seed and beat. The other
 * tests cover adding bodies to a run under way and a simulation that diverges.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "headless/HeadlessRunner.h"
#include "scene/InputError.h"
#include "scene/SceneRun.h"
#include "support/TempDirectory.h"
#include "world/World.h"

namespace {

const std::string sceneDir = std::string(TOK_SOURCE_DIR) + "/tools/headless/scenes/";

struct HeadlessOutputs {
    std::string trace;
    std::string measures;
};

HeadlessOutputs headlessRun(const std::string& scenePath, unsigned int seed, std::uint64_t steps,
                            std::uint64_t every) {
    TempDirectory dir;
    HeadlessRunner::Options options;
    options.steps = steps;
    options.seed = seed;
    options.scenePath = scenePath;
    options.every = every;
    options.quiet = true;
    options.tracePath = dir.file("t.jsonl");
    options.measuresPath = dir.file("m.json");
    std::ostringstream out, err;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void; after a
    // failed run the files are therefore still read.
    EXPECT_EQ(HeadlessRunner::run(options, out, err), 0) << err.str();
    return {readText(options.tracePath), readText(options.measuresPath)};
}

// Stepped in pieces, off the trace's beat, a run gives the headless tool's
// trace and measures: the scripted mouse events land before their steps and
// the last step is recorded.
TEST(SceneRunTest, PiecesGiveTheHeadlessToolsTraceAndMeasures) {
    struct Case {
        const char* scene;  // "" for the demo
        unsigned int seed;
        std::uint64_t every;
        std::vector<std::uint64_t> pieces;
    };
    // The pieces sum to 1003, 400 and 777 steps; 1003 is no multiple of 10 and 777 none of 50, so
    // those two runs end off the beat and check the extra last line.
    const Case cases[] = {{"", 3, 10, {1, 1, 498, 503}},
                          {"drag-ball.json", 1, 1, {150, 250}},
                          {"sensing-creature.json", 5, 50, {777}}};
    for (const Case& c : cases) {
        const std::string path = *c.scene ? sceneDir + c.scene : std::string();
        std::uint64_t steps = 0;
        for (const std::uint64_t n : c.pieces) steps += n;
        const HeadlessOutputs expected = headlessRun(path, c.seed, steps, c.every);
        SceneRun run(path.empty() ? Scene::demoScene() : Scene::fromFile(path), c.seed, c.every, true);
        for (const std::uint64_t n : c.pieces)
            for (std::uint64_t i = 0; i < n; ++i) run.step();
        EXPECT_EQ(run.trace(), expected.trace) << c.scene;
        EXPECT_EQ(run.measuresJson(), expected.measures) << c.scene;
        EXPECT_EQ(run.pendingMouseEvents(), 0u);
    }
}

TEST(SceneRunTest, CreaturesJoinOnlyBeforeTheFirstStepAndTheLastLineKeepsItsBodies) {
    const Scene ball = Scene::fromText(R"({"bodies": [{"type": "ball", "radius": 0.1, "x": 5, "y": 1}]})", "b");
    const Scene creature = Scene::fromText(R"({"bodies": [{"type": "creature", "x": 3, "y": 2}]})", "c");
    SceneRun run(Scene::demoScene(), 2, 10, true);
    run.addBodies(creature);
    // The demo brings two creatures and the scene just added one.
    EXPECT_EQ(run.measures().creatures().size(), 3u);
    for (int i = 0; i < 5; ++i) run.step();
    const std::string before = run.trace();
    EXPECT_THROW(run.addBodies(creature), InputError);
    run.addBodies(ball);
    // Step 5 is off the beat; its line, made before the ball came, is unchanged.
    EXPECT_EQ(run.trace(), before);
    // A body added late goes to the end of the leaf list, so its index is the size less one.
    EXPECT_EQ(run.leafIndex(run.world().leafBodies.back()),
              static_cast<long>(run.world().leafBodies.size()) - 1);
    EXPECT_EQ(run.leafIndex(nullptr), -1);
}

TEST(SceneRunTest, ADivergedRunThrowsTheHeadlessMessageAndStaysStopped) {
    const Scene stiff = Scene::fromText(
        R"({"bodies": [{"type": "compound", "members": [{"radius": 0.1, "x": 1, "y": 1},)"
        R"({"radius": 0.1, "x": 2, "y": 1}], "springs": [{"a": 0, "b": 1, "restLength": 0.1,)"
        R"("stiffness": 1000000}]}]})",
        "stiff");
    SceneRun run(stiff, 1, 0, false);
    std::string message;
    try {
        // The spring starts stretched by 0.9 at a stiffness of 1000000. The loop's 1000 is only a
        // cap: without a throw the message stays empty and the comparison fails.
        for (int i = 0; i < 1000; ++i) run.step();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "step 64: leaf body 0 (ball) has a non-finite position or velocity; the "
                       "simulation diverged");
    EXPECT_THROW(run.step(), std::runtime_error);
    // The count stays at 64, the step named in the message, so the refused call did not advance
    // it.
    EXPECT_EQ(run.steps(), 64u);
    EXPECT_TRUE(run.trace().empty());
    EXPECT_THROW(run.measuresJson(), std::logic_error);
}

}  // namespace
