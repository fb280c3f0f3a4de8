/*
 * Reads scenes from JSON text and files, builds worlds from them and checks the result body by
 * body, as text and by running. Reading gives a Scene, build(seed) turns it into a World, and
 * toText writes it back, so several tests go round that circle and compare scenes, worlds or whole
 * traces from traceOf. The scene's name matters as well as its text: it heads messages about the
 * scene, and its folder is where relative controller paths are looked up. Other tests feed input
 * that must be refused and compare the message, down to the neighbouring double at the limits of a
 * range.
 */
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "dynamics/CompoundBody.h"
#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "dynamics/NeuralController.h"
#include "dynamics/OscillatorController.h"
#include "scene/InputError.h"
#include "scene/TraceWriter.h"
#include "support/TempDirectory.h"
#include "world/World.h"

namespace {

// Every kind of body after the demo scene, so the order of addBody, the
// parameters and the member indices of springs can all be checked.
const char* const everyKind = R"({
  "demo": true,
  "bodies": [
    {"type": "ball", "radius": 0.25, "x": 1.5, "y": 2.5},
    {"type": "capsule", "halfLength": 0.4, "radius": 0.05, "x": 3, "y": 1, "angle": 0.5},
    {"type": "border", "x": 1, "y": 2, "nx": 3, "ny": -4},
    {"type": "border", "x": 0, "y": 7, "nx": 0, "ny": -2},
    {"type": "creature", "x": 4, "y": 3},
    {"type": "compound",
     "members": [{"radius": 0.1, "x": 1, "y": 1}, {"radius": 0.2, "x": 2, "y": 1},
                 {"radius": 0.3, "x": 3, "y": 1}],
     "springs": [{"a": 2, "b": 0, "restLength": 1.5, "stiffness": 4},
                 {"a": 0, "b": 1, "restLength": 0, "stiffness": 0}]}
  ],
  "mouse": [
    {"beforeStep": 3, "action": "down", "x": 1.5, "y": 2.5},
    {"beforeStep": 3, "action": "move", "x": 0.1, "y": -2},
    {"beforeStep": 9, "action": "up", "x": 2, "y": 2}
  ]
})";

TEST(Scene, BuildsEveryBodyKindInFileOrderAfterTheDemo) {
    const Scene scene = Scene::fromText(everyKind, "every.json");
    const std::unique_ptr<World> world = scene.build(7);

    // The demo fills indices 0 to 12, so the file's six bodies are at 13 to 18, which the casts
    // below rely on. A wrong count stops the test here, before an index can run past the end.
    ASSERT_EQ(world->bodies.size(), 13u + 6u);
    // Leaves are counted inside creatures and compounds: 33 from the demo, 4 for the ball, the
    // capsule and the two walls, 11 balls of the creature and 3 of the compound, 51 in all.
    EXPECT_EQ(world->leafBodies.size(), 33u + 4u + 11u + 3u);

    const auto* ball = dynamic_cast<Ball*>(world->bodies[13]);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->radius, 0.25);
    EXPECT_EQ(ball->position, Vec2(1.5, 2.5));

    const auto* capsule = dynamic_cast<Capsule*>(world->bodies[14]);
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->halfLength, 0.4);
    EXPECT_EQ(capsule->radius, 0.05);
    EXPECT_EQ(capsule->position, Vec2(3.0, 1.0));
    EXPECT_EQ(capsule->angle, 0.5);

    // The wall tests need a unit normal; the file may give any direction.
    const auto* slanted = dynamic_cast<Border*>(world->bodies[15]);
    ASSERT_NE(slanted, nullptr);
    // The direction (3, -4) has length 5, so the unit normal is (0.6, -0.8), within rounding. The
    // wall below, (0, -2) of length 2, divides exactly and is compared without a tolerance.
    EXPECT_NEAR(slanted->wallNormal.x, 0.6, 1e-15);
    EXPECT_NEAR(slanted->wallNormal.y, -0.8, 1e-15);
    const auto* upper = dynamic_cast<Border*>(world->bodies[16]);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->wallNormal, Vec2(0.0, -1.0));
    EXPECT_EQ(upper->extentMin.y, 7.0);  // an axis-aligned wall keeps its half-plane extents

    const auto* creature = dynamic_cast<Creature*>(world->bodies[17]);
    ASSERT_NE(creature, nullptr);
    // The first ball sits 0.4 from the creature's centre, in the direction of its angleOffset, so
    // the expected x is computed from that angle rather than written as a number.
    EXPECT_NEAR(creature->members[0]->position.x, 4.0 + 0.4 * std::cos(creature->angleOffset),
                1e-12);

    const auto* compound = dynamic_cast<CompoundBody*>(world->bodies[18]);
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->members.size(), 3u);
    EXPECT_EQ(dynamic_cast<Ball*>(compound->members[1])->radius, 0.2);
    ASSERT_EQ(compound->springs.size(), 2u);
    // The springs' a and b count within the compound's own members: a 2 and b 0 mean its third and
    // first ball, in that order, wherever the compound stands in the world.
    EXPECT_EQ(compound->springs[0].bodyA, compound->members[2]);
    EXPECT_EQ(compound->springs[0].bodyB, compound->members[0]);
    EXPECT_EQ(compound->springs[0].restLength, 1.5);
    EXPECT_EQ(compound->springs[0].stiffness, 4.0);
    EXPECT_EQ(compound->springs[1].bodyA, compound->members[0]);
    EXPECT_EQ(world->leafBodies.back(), compound->members[2]);

    ASSERT_EQ(scene.mouseEvents.size(), 3u);
    EXPECT_EQ(scene.mouseEvents[0].beforeStep, 3u);
    EXPECT_EQ(scene.mouseEvents[0].action, MouseAction::leftDown);
    EXPECT_EQ(scene.mouseEvents[1].action, MouseAction::move);
    EXPECT_EQ(scene.mouseEvents[1].y, -2.0f);
    EXPECT_EQ(scene.mouseEvents[2].beforeStep, 9u);
    EXPECT_EQ(scene.mouseEvents[2].action, MouseAction::leftUp);
}

TEST(Scene, WithoutTheDemoHoldsOnlyItsOwnBodies) {
    // A missing demo key means the same as false: an empty object builds a world without bodies,
    // walls included.
    const std::unique_ptr<World> empty = Scene::fromText("{}", "empty.json").build(1);
    EXPECT_TRUE(empty->bodies.empty());
    const std::unique_ptr<World> one =
        Scene::fromText(R"({"demo": false, "bodies": [{"type": "creature", "x": 1, "y": 1}]})",
                        "one.json")
            .build(1);
    EXPECT_EQ(one->bodies.size(), 1u);
    EXPECT_EQ(one->leafBodies.size(), 11u);
}

TEST(Scene, SameSeedGivesCreaturesTheSameControllers) {
    const Scene scene = Scene::fromText(everyKind, "every.json");
    const auto first = scene.build(99);
    const auto second = scene.build(99);
    const auto other = scene.build(100);
    // Index 17 is the file's creature: 13 demo bodies, then the ball, the capsule and two walls.
    // The worlds are compared as built, without a step, so all three can be built before the
    // comparison.
    const auto outputs = [](const World& w, std::size_t i) {
        return dynamic_cast<const Creature*>(w.bodies[i])->controller.outputs;
    };
    EXPECT_EQ(outputs(*first, 17), outputs(*second, 17));
    EXPECT_NE(outputs(*first, 17), outputs(*other, 17));
}

// What a scene file says comes back from the text the scene writes: every
// body kind (a wall's normal as given, so that it normalises to the very same
// bits), the seed and length of a recorded session and every mouse action,
// with floats and awkward doubles exact. Writing the read scene again gives
// the same text.
TEST(Scene, WrittenTextReadsBackToTheSameScene) {
    // 4294967295 is the largest seed accepted. -0.30000001192092896 is the float nearest -0.3,
    // spelled out as a double, and the -0.0 is there for its sign, which must survive as well.
    const char* const recorded = R"({"seed": 4294967295, "steps": 12, "mouse": [
        {"beforeStep": 1, "action": "down", "x": 0.1, "y": -0.30000001192092896},
        {"beforeStep": 1, "action": "rightDown", "x": 1e-05, "y": 123456.7},
        {"beforeStep": 5, "action": "move", "x": -0.0, "y": 3},
        {"beforeStep": 7, "action": "rightUp", "x": 2, "y": 2},
        {"beforeStep": 7, "action": "up", "x": 2, "y": 2}]})";
    // 0.30000000000000004 is what 0.1 + 0.2 gives in double, a neighbour of 0.3 that fewer than 17
    // digits would lose; a fixed number of decimals could turn 1e-300 into 0.
    const char* const withSlantedWall = R"({"bodies": [
        {"type": "border", "x": 0.1, "y": 0.2, "nx": 0.7, "ny": 0.1},
        {"type": "ball", "radius": 0.1, "x": 0.30000000000000004, "y": 1e-300}]})";
    for (const char* text : {everyKind, recorded, withSlantedWall}) {
        const Scene scene = Scene::fromText(text, "scene.json");
        const std::string written = scene.toText();
        const Scene back = Scene::fromText(written, "written.json");
        // Comparing the texts covers what the field checks below do not, such as the springs, and
        // shows that a second writing changes nothing.
        EXPECT_EQ(back.toText(), written);
        EXPECT_EQ(back.demo, scene.demo);
        EXPECT_EQ(back.seed, scene.seed);
        EXPECT_EQ(back.steps, scene.steps);
        ASSERT_EQ(back.mouseEvents.size(), scene.mouseEvents.size()) << written;
        for (std::size_t i = 0; i < scene.mouseEvents.size(); ++i) {
            const MouseEvent& a = scene.mouseEvents[i];
            const MouseEvent& b = back.mouseEvents[i];
            EXPECT_EQ(b.beforeStep, a.beforeStep) << i;
            EXPECT_EQ(b.action, a.action) << i;
            // -0.0 == 0.0 holds, so the equality on the next line would miss a lost sign.
            EXPECT_EQ(std::signbit(b.x), std::signbit(a.x)) << i;
            EXPECT_EQ(b.x, a.x) << i;
            EXPECT_EQ(b.y, a.y) << i;
        }
        // The same seed for both worlds makes a difference between them come from the scenes
        // alone. They are not stepped, so positions and angles are the ones building gave.
        const std::unique_ptr<World> first = scene.build(5);
        const std::unique_ptr<World> second = back.build(5);
        ASSERT_EQ(second->leafBodies.size(), first->leafBodies.size());
        for (std::size_t i = 0; i < first->leafBodies.size(); ++i) {
            EXPECT_EQ(second->leafBodies[i]->position, first->leafBodies[i]->position) << i;
            EXPECT_EQ(second->leafBodies[i]->angle, first->leafBodies[i]->angle) << i;
            // The cast gives null for a leaf that is not a wall, and only walls have a normal to
            // compare. The comparison is exact: a normal written already normalised could differ
            // in its last bit once normalised again.
            const auto* wall = dynamic_cast<const Border*>(first->leafBodies[i]);
            if (wall) {
                EXPECT_EQ(dynamic_cast<const Border*>(second->leafBodies[i])->wallNormal,
                          wall->wallNormal);
            }
        }
    }
}

TEST(Scene, SeedAndStepsAreOptionalAndChecked) {
    const Scene plain = Scene::fromText("{}", "plain.json");
    EXPECT_FALSE(plain.seed);
    EXPECT_FALSE(plain.steps);
    // An unset seed is left out of the text, not written as 0, which reading would refuse.
    EXPECT_EQ(plain.toText().find("seed"), std::string::npos);
    // 2^53 is the largest step count accepted; beyond it a double no longer holds every whole
    // number, so the 2^53 + 1 among the refusals below would round back to it if read as a double.
    EXPECT_EQ(Scene::fromText(R"({"steps": 9007199254740992})", "s.json").steps,
              std::uint64_t{1} << 53);
    // The messages here are beginnings, some cut short before the range is complete, so a case
    // pins the name, the place and the value read.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"seed": 0})", "s.json: /seed: got 0; expected a seed from 1 to 4294967295"},
        {R"({"seed": 4294967296})", "s.json: /seed: got 4294967296; expected a seed from 1"},
        {R"({"seed": 1.5})", "s.json: /seed: got 1.5; expected a seed"},
        {R"({"steps": -1})", "s.json: /steps: got -1; expected a whole number of steps"},
        {R"({"steps": "10"})", "s.json: /steps: got the string \"10\"; expected a whole number"},
        // One past 2^53, and the count whose loop never ended.
        {R"({"steps": 9007199254740993})",
         "s.json: /steps: got 9007199254740993; expected a whole number of steps from 0 to "
         "9007199254740992"},
        {R"({"steps": 18446744073709551615})", "s.json: /steps: got 18446744073709551615; expected"},
    };
    for (const auto& [text, message] : bad) {
        try {
            Scene::fromText(text, "s.json");
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::exception& e) {
            // rfind with position 0 can match only at the start, so this asks whether the text
            // begins with message without searching the rest.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

// The trace lines of steps steps of the scene's world, as the headless tool writes them.
std::string traceOf(const Scene& scene, unsigned int seed, int steps) {
    const std::unique_ptr<World> world = scene.build(seed);
    TraceWriter writer(*world);
    std::string trace;
    for (int step = 1; step <= steps; ++step) {
        // The capture comes before the step and the line after it, in that order for each step;
        // steps count from 1, so steps = 3 gives the lines for 1, 2 and 3.
        writer.captureControllerOutputs();
        world->step();
        trace += writer.line(static_cast<std::uint64_t>(step)) + "\n";
    }
    return trace;
}

// A ball and creatures with sensors, one creature per controller kind, two
// of them touching so the sensors read something; the neural weights are
// floats a double cannot hold exactly.
const char* const sensing = R"({
  "bodies": [
    {"type": "border", "x": 0, "y": 0, "nx": 0, "ny": 1},
    {"type": "ball", "radius": 0.2, "x": 3, "y": 0.2, "sensors": {"count": 3, "phase": 0.25, "fullScale": 2}},
    {"type": "creature", "x": 1, "y": 0.6, "sensors": {"count": 2},
     "controller": {"version": 1, "kind": "oscillator", "clockFrequency": 0.5, "outputs": [
        {"offset": 0.5, "amplitude": 0.4, "frequency": 1.5, "phase": 0.1},
        {"offset": 0.9, "amplitude": 0.1, "frequency": 0.7}, {"amplitude": 0.3, "frequency": 2},
        {"offset": 0.1}, {}]}},
    {"type": "creature", "x": 2, "y": 0.6,
     "controller": {"version": 1, "kind": "neural", "recurrent": true, "clockFrequency": 1.3, "layers": [
        {"weights": [[0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8,
                      0.9, 1.1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6,
                      0.7, 0.8, 0.9, 1.1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.1, 0.3, -0.3, 0.3,
                      -0.3, 0.3]],
         "biases": [0.01]},
        {"weights": [[1.7], [-2.3], [0.33], [-0.77], [0.1]], "biases": [0.1, -0.1, 0.2, -0.2, 0.3]}]}},
    {"type": "creature", "x": 4, "y": 0.6, "sensors": {"count": 1, "phase": -1, "fullScale": 0.25},
     "controller": {"version": 1, "kind": "external", "clockFrequency": 2}},
    {"type": "creature", "x": 5, "y": 1.6, "controller": {"version": 1, "kind": "random"}}
  ]
})";

TEST(Scene, SensorsAndControllersAreBuiltAsTheFileSays) {
    const Scene scene = Scene::fromText(sensing, "sensing.json");
    const std::unique_ptr<World> world = scene.build(3);
    // Index 0 is the wall, 1 the ball and 2 to 5 the creatures, in the order oscillator, neural,
    // external, random.
    ASSERT_EQ(world->bodies.size(), 6u);

    const auto* ball = dynamic_cast<const Ball*>(world->bodies[1]);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->sensorCount, 3);
    EXPECT_EQ(ball->sensorPhase, 0.25);
    EXPECT_EQ(ball->sensorFullScale, 2.0);

    const auto* walker = dynamic_cast<const Creature*>(world->bodies[2]);
    ASSERT_NE(walker, nullptr);
    // The input vector has 50 values plus one per sensor on each of the 11 balls: 11 × 2 + 50 =
    // 72.
    EXPECT_EQ(walker->inputCount(), 72u);
    for (const Body* member : walker->members) {
        EXPECT_EQ(member->sensorCount, 2);
        // The file gives only a count for this creature, so the full scale of 0.5 and the phase of
        // 0 are the defaults.
        EXPECT_EQ(member->sensorFullScale, 0.5);
        EXPECT_EQ(dynamic_cast<const Ball*>(member)->sensorPhase, 0.0);
    }
    // Casting the address gives null for another kind of controller, where casting the reference
    // would throw.
    const auto* wave = dynamic_cast<const OscillatorController*>(&walker->activeController());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->inputCount, 72u);
    EXPECT_EQ(wave->stepSeconds(), world->dt);
    EXPECT_EQ(wave->waves()[1].offset, 0.9);
    EXPECT_EQ(walker->clockFrequency, 0.5);

    const auto* thinker = dynamic_cast<const Creature*>(world->bodies[3]);
    ASSERT_NE(thinker, nullptr);
    EXPECT_EQ(thinker->members[0]->sensorCount, 0);
    const auto* net = dynamic_cast<const NeuralController*>(&thinker->activeController());
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(net->recurrent());
    // Without sensors the vector has 50 values; a recurrent net takes 5 more, as many as its last
    // layer has outputs, so the first layer's row in the file has 55 weights.
    EXPECT_EQ(net->layers()[0].inputs, 55u);
    // The weights are stored row by row as floats. The second layer has five rows of one weight,
    // so index 1 is the second row, and the expected value needs the f suffix since -2.3 as a
    // double is another number.
    EXPECT_EQ(net->layers()[1].weights[1], -2.3f);
    EXPECT_EQ(thinker->clockFrequency, 1.3);

    const auto* puppet = dynamic_cast<const Creature*>(world->bodies[4]);
    ASSERT_NE(puppet, nullptr);
    EXPECT_EQ(dynamic_cast<const Ball*>(puppet->members[10])->sensorPhase, -1.0);
    EXPECT_EQ(puppet->members[10]->sensorFullScale, 0.25);
    EXPECT_NE(dynamic_cast<const ExternalController*>(&puppet->activeController()), nullptr);

    // Said explicitly, the random kind is the default: the creature keeps its own.
    const auto* wanderer = dynamic_cast<const Creature*>(world->bodies[5]);
    ASSERT_NE(wanderer, nullptr);
    EXPECT_FALSE(wanderer->customController);

    // Every creature made its random controller from the same seed, whatever drives it.
    EXPECT_EQ(walker->controller.outputs, wanderer->controller.outputs);
}

// Written back, sensors and controllers read in to an equal scene whose world
// runs the same trace, bit for bit; and a scene built twice runs alike.
TEST(Scene, SensorsAndControllersRoundTripAndRunTheSameTrace) {
    const Scene scene = Scene::fromText(sensing, "sensing.json");
    const std::string written = scene.toText();
    const Scene back = Scene::fromText(written, "written.json");
    // Equality of the scenes and of the texts are separate checks: the first would notice a value
    // the writer drops, the second one that is written differently the next time.
    EXPECT_TRUE(back == scene) << written;
    EXPECT_EQ(back.toText(), written);

    const std::string trace = traceOf(scene, 11, 300);
    // Running the same scene twice comes first: unless a run repeats, a difference between scene
    // and back would say nothing about the text.
    EXPECT_EQ(traceOf(scene, 11, 300), trace);
    EXPECT_EQ(traceOf(back, 11, 300), trace);
    // One creature keeps its random controller, so the seed still has a say even though the others
    // are given theirs.
    EXPECT_NE(traceOf(scene, 12, 300), trace);
    // The sensors saw the ground: the run exercised them.
    const std::unique_ptr<World> world = scene.build(11);
    // The sum starts at 0 and ends above it only if some sensor gave a positive reading, so a run
    // in which nothing was felt fails.
    double touch = 0.0;
    for (int step = 0; step < 100; ++step) {
        world->step();
        for (const Body* leaf : world->leafBodies)
            for (double reading : leaf->sensors) touch += reading;
    }
    EXPECT_GT(touch, 0.0);
}

// Neither a random controller said explicitly nor zero sensors change a run.
TEST(Scene, DefaultsSaidExplicitlyRunAsWithout) {
    const Scene plain = Scene::fromText(
        R"({"demo": true, "bodies": [{"type": "creature", "x": 4.5, "y": 1}]})", "plain.json");
    const Scene explicitDefaults = Scene::fromText(
        R"({"demo": true, "bodies": [{"type": "creature", "x": 4.5, "y": 1,
            "sensors": {"count": 0}, "controller": {"version": 1, "kind": "random"}}]})",
        "explicit.json");
    EXPECT_EQ(traceOf(explicitDefaults, 8, 300), traceOf(plain, 8, 300));
}

// A controller file named by a relative path is found beside the scene file,
// whatever the working folder; written back, the scene holds it inline.
TEST(Scene, ControllerFilesAreFoundFromTheSceneFilesFolderAndWrittenInline) {
    TempDirectory dir;
    std::filesystem::create_directories(dir / "scenes" / "controllers");
    dir.write("scenes/controllers/gait.json",
              R"({"version": 1, "kind": "oscillator", "outputs": [{"frequency": 2}, {}, {}, {}, {}]})");
    // The first creature names the file relative to the scene's folder, the second by the path
    // from dir.file, and both must lead to the same controller.
    const std::string scenePath = dir.write(
        "scenes/walk.json", R"({"bodies": [{"type": "creature", "x": 1, "y": 1, "controller": "controllers/gait.json"},
                                          {"type": "creature", "x": 3, "y": 1, "controller": ")" +
                                dir.file("scenes/controllers/gait.json") + R"("}]})");
    const Scene scene = Scene::fromFile(scenePath);
    ASSERT_EQ(scene.bodies.size(), 2u);
    const auto& relative = std::get<CreatureEntry>(scene.bodies[0]);
    ASSERT_TRUE(relative.controller);
    EXPECT_EQ(relative.controller->outputs[0].frequency, 2.0);
    EXPECT_TRUE(std::get<CreatureEntry>(scene.bodies[1]).controller == relative.controller);

    const std::string written = scene.toText();
    EXPECT_EQ(written.find("gait.json"), std::string::npos) << written;
    // Read under a name in another folder, the text still gives an equal scene, as it no longer
    // refers to a controller file.
    EXPECT_TRUE(Scene::fromText(written, "elsewhere.json") == scene);

    // The same file's name, relative to the working folder, is not where the scene looks.
    try {
        // The name passed with the text stands for the scene's path, so gait.json is looked for in
        // scenes, while it is in scenes/controllers.
        Scene::fromText(R"({"bodies": [{"type": "creature", "x": 1, "y": 1, "controller": "gait.json"}]})",
                        dir.file("scenes/walk.json"));
        ADD_FAILURE() << "a controller beside the scene was found";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read controller file \"" + dir.file("scenes/gait.json") +
                                             "\": No such file or directory");
    }
}

TEST(Scene, BadSensorsAndControllersNameThePlaceInTheirFile) {
    TempDirectory dir;
    const std::string gait = dir.write(
        "gait.json", R"({"version": 1, "kind": "oscillator", "outputs": [{}, {}, {"frequency": -1}, {}, {}]})");
    // The first row has 2 weights where 94 are needed, and the second layer is empty. The message
    // expected below names the first row, so the earlier mistake is the one reported.
    const std::string wide = dir.write(
        "wide.json", R"({"version": 1, "kind": "neural", "layers": [{"weights": [[1, 2]], "biases": [0]}, {}]})");
    const std::string scene = dir.file("scene.json");
    // The wall in front puts the creature at index 1, so the pointers expected below start with
    // /bodies/1 and a wrong index of 0 would be noticed.
    const auto creature = [](const std::string& members) {
        return R"({"bodies": [{"type": "border", "x": 0, "y": 0, "nx": 0, "ny": 1},
                              {"type": "creature", "x": 1, "y": 1, )" + members + "}]}";
    };
    // A mistake in a controller file is reported under that file's path with a pointer from its
    // own root, as in /outputs/2/frequency; a mistake in an inline controller is reported under
    // the scene's path, from /bodies/1/controller on. For a path that cannot be read as a file
    // there is no pointer, only the path and the system's reason.
    const std::pair<std::string, std::string> cases[] = {
        {creature(R"("controller": "gait.json")"),
         gait + ": /outputs/2/frequency: got -1; expected a frequency from 0 to 1000000 hertz"},
        {creature(R"("sensors": {"count": 4}, "controller": "wide.json")"),
         wide + ": /layers/0/weights/0: got 2 weights; expected 94, one per value of the creature's input "
                "vector of 94 values (11 balls × 4 sensors + 50)"},
        {creature(R"("controller": {"version": 3, "kind": "random"})"),
         scene + ": /bodies/1/controller/version: got 3; expected 1: this program reads controller files "
                 "of version 1"},
        {creature(R"("controller": {"version": 1, "kind": "oscillator", "outputs": [{}, {}, {}, {}, {"phase": "x"}]})"),
         scene + ": /bodies/1/controller/outputs/4/phase: got the string \"x\"; expected an angle from "
                 "-1000000 to 1000000"},
        {creature(R"("controller": "")"),
         scene + ": /bodies/1/controller: got the string \"\"; expected a controller file's path or a "
                 "controller object"},
        {creature(R"("controller": 7)"),
         scene + ": /bodies/1/controller: got 7; expected a controller file's path or a controller object"},
        {creature(R"("controller": ".")"),
         "cannot read controller file \"" + dir.file(".") + "\": Is a directory"},
        {creature(R"("sensors": {"count": 65})"),
         scene + ": /bodies/1/sensors/count: got 65; expected a whole number of sensors from 0 to 64"},
        {creature(R"("sensors": {"count": -1})"),
         scene + ": /bodies/1/sensors/count: got -1; expected a whole number of sensors from 0 to 64"},
        {creature(R"("sensors": {"count": 2.5})"),
         scene + ": /bodies/1/sensors/count: got 2.5; expected a whole number of sensors from 0 to 64"},
        {creature(R"("sensors": {"phase": 1})"),
         scene + ": /bodies/1/sensors/count: missing; expected a whole number of sensors from 0 to 64"},
        {creature(R"("sensors": {"count": 1, "fullScale": 0})"),
         scene + ": /bodies/1/sensors/fullScale: got 0; expected a force from 0.000001 to 1000000"},
        {creature(R"("sensors": {"count": 1, "fullScale": -0.5})"),
         scene + ": /bodies/1/sensors/fullScale: got -0.5; expected a force from 0.000001 to 1000000"},
        {creature(R"("sensors": {"count": 1, "range": 2})"),
         scene + ": /bodies/1/sensors/range: unknown key; expected one of \"count\", \"phase\", \"fullScale\""},
        {creature(R"("sensors": [4])"), scene + ": /bodies/1/sensors: got an array; expected an object"},
        {R"({"bodies": [{"type": "ball", "radius": 1, "x": 0, "y": 0, "sensors": {"count": 1, "phase": 1e7}}]})",
         scene + ": /bodies/0/sensors/phase: got 10000000.0; expected an angle from -1000000 to 1000000"},
        {R"({"bodies": [{"type": "compound", "members": [{"radius": 1, "x": 0, "y": 0, "sensors": {"count": 1}}]}]})",
         scene + ": /bodies/0/members/0/sensors: unknown key; expected one of \"radius\", \"x\", \"y\""},
    };
    for (const auto& [text, message] : cases) {
        // Each case overwrites the same scene.json, so the paths in the table, made beforehand,
        // stay right; gait.json and wide.json lie beside it for the relative names.
        dir.write("scene.json", text);
        try {
            Scene::fromFile(scene);
            ADD_FAILURE() << text << " was accepted";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// The shipped example: four sensors on every ball and the inline gait; the
// shipped controller files each read for a creature without sensors.
TEST(Scene, ShippedSensingCreatureAndControllerFilesRead) {
    const std::string scenes = std::string(TOK_SOURCE_DIR) + "/tools/headless/scenes/";
    const Scene scene = Scene::fromFile(scenes + "sensing-creature.json");
    const std::unique_ptr<World> world = scene.build(1);
    const Creature* creature = nullptr;
    for (Body* body : world->bodies)
        if (auto* c = dynamic_cast<Creature*>(body)) creature = c;
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->members[0]->sensorCount, 4);
    EXPECT_NE(dynamic_cast<const OscillatorController*>(&creature->activeController()), nullptr);

    const std::pair<const char*, ControllerKind> files[] = {{"oscillator.json", ControllerKind::oscillator},
                                                             {"neural.json", ControllerKind::neural},
                                                             {"external.json", ControllerKind::external}};
    for (const auto& [name, kind] : files) {
        // The scene comes from text; example.json only supplies the folder from which controllers/
        // is resolved.
        const Scene one = Scene::fromText(
            std::string(R"({"bodies": [{"type": "creature", "x": 1, "y": 1, "controller": "controllers/)") + name +
                R"("}]})",
            scenes + "example.json");
        const auto& entry = std::get<CreatureEntry>(one.bodies[0]);
        ASSERT_TRUE(entry.controller) << name;
        EXPECT_EQ(entry.controller->kind, kind) << name;
    }
}

}  // namespace

// Every bound on a real number in a scene holds to the last bit: the bound
// itself and the next double inside it are read, the next double outside is
// refused with the range the message names. The numbers are written with 17
// significant digits, which JSON reads back to the same double.
TEST(Scene, RealNumberBoundsHoldToTheLastBit) {
    struct Bound {
        const char* place;     // the key's JSON pointer in the scene below
        const char* scene;     // with %s where the number goes
        double limit;
        double inward;         // a value beyond the limit, inside the range
        const char* expected;  // what the refusal says was expected
    };
    // The %s stands where the number is put; the templates must hold no other percent sign, as
    // sceneWith uses them as formats.
    const char* ball = R"({"bodies": [{"type": "ball", "radius": %s, "x": 1, "y": 1}]})";
    const char* ballX = R"({"bodies": [{"type": "ball", "radius": 0.1, "x": %s, "y": 1}]})";
    const char* capsule =
        R"({"bodies": [{"type": "capsule", "halfLength": 0.5, "radius": 0.1, "x": 1, "y": 1, "angle": %s}]})";
    const char* spring = R"({"bodies": [{"type": "compound", "members": [{"radius": 0.1, "x": 1, "y": 1},
        {"radius": 0.1, "x": 2, "y": 1}], "springs": [{"a": 0, "b": 1, "restLength": %s, "stiffness": 1}]}]})";
    const char* fullScale =
        R"({"bodies": [{"type": "ball", "radius": 0.1, "x": 1, "y": 1, "sensors": {"count": 1, "fullScale": %s}}]})";
    const char* frequency = R"({"bodies": [{"type": "creature", "x": 1, "y": 1, "controller":
        {"version": 1, "kind": "oscillator", "outputs": [{"amplitude": 0.5, "frequency": %s}, {}, {}, {}, {}]}}]})";
    const char* amplitude = R"({"bodies": [{"type": "creature", "x": 1, "y": 1, "controller":
        {"version": 1, "kind": "oscillator", "outputs": [{"amplitude": %s}, {}, {}, {}, {}]}}]})";
    // For controller keys the place is only the pointer's tail, without /bodies/0/controller, as
    // the check looks for it anywhere in the message.
    const Bound bounds[] = {
        {"/bodies/0/radius", ball, 1e-4, 1.0, "a number from 0.0001 to 1000"},
        {"/bodies/0/radius", ball, 1e3, 1.0, "a number from 0.0001 to 1000"},
        {"/bodies/0/x", ballX, -1e6, 0.0, "a number from -1000000 to 1000000"},
        {"/bodies/0/x", ballX, 1e6, 0.0, "a number from -1000000 to 1000000"},
        {"/bodies/0/angle", capsule, -1e6, 0.0, "an angle from -1000000 to 1000000"},
        {"/bodies/0/angle", capsule, 1e6, 0.0, "an angle from -1000000 to 1000000"},
        {"/bodies/0/springs/0/restLength", spring, 0.0, 1.0, "a number from 0 to 1000000"},
        {"/bodies/0/springs/0/restLength", spring, 1e6, 1.0, "a number from 0 to 1000000"},
        {"/bodies/0/sensors/fullScale", fullScale, 1e-6, 1.0, "a force from 0.000001 to 1000000"},
        {"/bodies/0/sensors/fullScale", fullScale, 1e6, 1.0, "a force from 0.000001 to 1000000"},
        {"/outputs/0/frequency", frequency, 0.0, 1.0, "a frequency from 0 to 1000000 hertz"},
        {"/outputs/0/frequency", frequency, 1e6, 1.0, "a frequency from 0 to 1000000 hertz"},
        {"/outputs/0/amplitude", amplitude, -1e6, 0.0, "a number from -1000000 to 1000000"},
        {"/outputs/0/amplitude", amplitude, 1e6, 0.0, "a number from -1000000 to 1000000"},
    };
    // %.17g needs at most 24 characters for a finite double, so number has room; the filled scene
    // must stay under 1024 or snprintf would cut it short, and the JSON would then be refused for
    // the wrong reason.
    const auto sceneWith = [](const char* scene, double value) {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", value);
        char text[1024];
        std::snprintf(text, sizeof text, scene, number);
        return std::string(text);
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(testing::Message() << b.place << " at " << b.limit);
        const double inside = std::nextafter(b.limit, b.inward);
        // Outside is the side away from inward: at the lower limit 0.0001, which is below 1.0, the
        // next double down is taken, at 1000 the next one up. At a limit of 0 the outside value is
        // the negative double closest to zero, about -4.9e-324, which must not be read as 0.
        const double outside = std::nextafter(b.limit, b.limit < b.inward ? -HUGE_VAL : HUGE_VAL);
        EXPECT_NO_THROW(Scene::fromText(sceneWith(b.scene, b.limit), "b.json"));
        EXPECT_NO_THROW(Scene::fromText(sceneWith(b.scene, inside), "b.json"));
        try {
            Scene::fromText(sceneWith(b.scene, outside), "b.json");
            ADD_FAILURE() << outside << " was accepted";
        } catch (const InputError& e) {
            const std::string message = e.what();
            // Two searches instead of one comparison, because the refused number stands between
            // the place and the range, and how its digits are printed is not the point here.
            EXPECT_NE(message.find(b.place), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("expected ") + b.expected), std::string::npos) << message;
        }
    }
}
