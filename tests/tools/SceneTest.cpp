/*
 * Turns scene text into a Scene with fromText, then checks the worlds that build(seed) makes from
 * it, the fields left on the Scene (mouse events, seed, steps), or the text that toText writes
 * back. Several tests share the everyKind literal and rely on its order: the demo fills
 * world->bodies[0] to [12], so the file's six bodies sit at fixed indices 13 to 18. Adding or
 * moving a body in that literal shifts those indices and the leaf counts.
 */
#include "headless/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "dynamics/CompoundBody.h"
#include "dynamics/Creature.h"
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

    // ASSERT, because the indexing below would run past the end of a shorter list. The first term
    // is the demo's share, the second the file's.
    ASSERT_EQ(world->bodies.size(), 13u + 6u);
    // A body made of parts counts by its parts here: 33 leaves from the demo, 4 for the ball,
    // capsule and two walls, 11 for the creature, 3 for the compound's balls.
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
    // The file gives (3, -4), whose length is 5, so the unit normal is (0.6, -0.8). Division may
    // round, hence the tolerance; (0, -2) below becomes (0, -1) exactly and is compared without
    // one.
    EXPECT_NEAR(slanted->wallNormal.x, 0.6, 1e-15);
    EXPECT_NEAR(slanted->wallNormal.y, -0.8, 1e-15);
    const auto* upper = dynamic_cast<Border*>(world->bodies[16]);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->wallNormal, Vec2(0.0, -1.0));
    EXPECT_EQ(upper->extentMin.y, 7.0);  // an axis-aligned wall keeps its half-plane extents

    const auto* creature = dynamic_cast<Creature*>(world->bodies[17]);
    ASSERT_NE(creature, nullptr);
    // The first member sits 0.4 from the creature's centre in the direction angleOffset, so its x
    // is 4 plus 0.4 times the cosine.
    EXPECT_NEAR(creature->members[0]->position.x, 4.0 + 0.4 * std::cos(creature->angleOffset),
                1e-12);

    const auto* compound = dynamic_cast<CompoundBody*>(world->bodies[18]);
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->members.size(), 3u);
    EXPECT_EQ(dynamic_cast<Ball*>(compound->members[1])->radius, 0.2);
    ASSERT_EQ(compound->springs.size(), 2u);
    // Spring ends are indices into the compound's own members, not into world->bodies. The first
    // spring says a = 2, b = 0, so a larger index may come first and the ends keep their order.
    EXPECT_EQ(compound->springs[0].bodyA, compound->members[2]);
    EXPECT_EQ(compound->springs[0].bodyB, compound->members[0]);
    EXPECT_EQ(compound->springs[0].restLength, 1.5);
    EXPECT_EQ(compound->springs[0].stiffness, 4.0);
    EXPECT_EQ(compound->springs[1].bodyA, compound->members[0]);
    // The compound is last in the file, so its last member must also be the last leaf.
    EXPECT_EQ(world->leafBodies.back(), compound->members[2]);

    // Events 0 and 1 both come before step 3, so only their place in the list tells which happens
    // first; file order has to survive.
    ASSERT_EQ(scene.mouseEvents.size(), 3u);
    EXPECT_EQ(scene.mouseEvents[0].beforeStep, 3u);
    EXPECT_EQ(scene.mouseEvents[0].action, MouseAction::leftDown);
    EXPECT_EQ(scene.mouseEvents[1].action, MouseAction::move);
    EXPECT_EQ(scene.mouseEvents[1].y, -2.0f);
    EXPECT_EQ(scene.mouseEvents[2].beforeStep, 9u);
    EXPECT_EQ(scene.mouseEvents[2].action, MouseAction::leftUp);
}

TEST(Scene, WithoutTheDemoHoldsOnlyItsOwnBodies) {
    // The Scene is a temporary that dies at the end of this statement while the world lives on, so
    // a built world must not point back into its scene.
    const std::unique_ptr<World> empty = Scene::fromText("{}", "empty.json").build(1);
    EXPECT_TRUE(empty->bodies.empty());
    const std::unique_ptr<World> one =
        Scene::fromText(R"({"demo": false, "bodies": [{"type": "creature", "x": 1, "y": 1}]})",
                        "one.json")
            .build(1);
    EXPECT_EQ(one->bodies.size(), 1u);
    // One creature is a single entry in bodies but contributes all 11 of its parts as leaves.
    EXPECT_EQ(one->leafBodies.size(), 11u);
}

TEST(Scene, SameSeedGivesCreaturesTheSameControllers) {
    // The scene is const and built three times, so build must leave it unchanged for the next
    // call.
    const Scene scene = Scene::fromText(everyKind, "every.json");
    const auto first = scene.build(99);
    const auto second = scene.build(99);
    const auto other = scene.build(100);
    const auto outputs = [](const World& w, std::size_t i) {
        // The index must name a Creature, since the cast result is used without a null check; 17
        // is the one from everyKind.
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
    // The seed is the largest one accepted, 2^32 - 1. Two pairs of events share a step, and the x
    // of -0.0 has a sign that is easily lost in writing.
    const char* const recorded = R"({"seed": 4294967295, "steps": 12, "mouse": [
        {"beforeStep": 1, "action": "down", "x": 0.1, "y": -0.30000001192092896},
        {"beforeStep": 1, "action": "rightDown", "x": 1e-05, "y": 123456.7},
        {"beforeStep": 5, "action": "move", "x": -0.0, "y": 3},
        {"beforeStep": 7, "action": "rightUp", "x": 2, "y": 2},
        {"beforeStep": 7, "action": "up", "x": 2, "y": 2}]})";
    // 0.30000000000000004 needs all 17 significant digits to read back as the same double, and
    // 1e-300 would become zero if it passed through a float.
    const char* const withSlantedWall = R"({"bodies": [
        {"type": "border", "x": 0.1, "y": 0.2, "nx": 0.7, "ny": 0.1},
        {"type": "ball", "radius": 0.1, "x": 0.30000000000000004, "y": 1e-300}]})";
    for (const char* text : {everyKind, recorded, withSlantedWall}) {
        const Scene scene = Scene::fromText(text, "scene.json");
        const std::string written = scene.toText();
        const Scene back = Scene::fromText(written, "written.json");
        EXPECT_EQ(back.toText(), written);
        EXPECT_EQ(back.demo, scene.demo);
        // Seed and steps are optional: two absent values compare equal, so this also catches a
        // default written out for a scene that had none.
        EXPECT_EQ(back.seed, scene.seed);
        EXPECT_EQ(back.steps, scene.steps);
        ASSERT_EQ(back.mouseEvents.size(), scene.mouseEvents.size()) << written;
        for (std::size_t i = 0; i < scene.mouseEvents.size(); ++i) {
            const MouseEvent& a = scene.mouseEvents[i];
            const MouseEvent& b = back.mouseEvents[i];
            EXPECT_EQ(b.beforeStep, a.beforeStep) << i;
            EXPECT_EQ(b.action, a.action) << i;
            // -0.0 == 0.0 holds, so the equality check on x alone would miss a lost minus sign.
            EXPECT_EQ(std::signbit(b.x), std::signbit(a.x)) << i;
            EXPECT_EQ(b.x, a.x) << i;
            EXPECT_EQ(b.y, a.y) << i;
        }
        // Both worlds get the same seed, so a difference between them can only come from the
        // written text.
        const std::unique_ptr<World> first = scene.build(5);
        const std::unique_ptr<World> second = back.build(5);
        ASSERT_EQ(second->leafBodies.size(), first->leafBodies.size());
        for (std::size_t i = 0; i < first->leafBodies.size(); ++i) {
            // Exact comparison is deliberate: the written numbers must restore the same doubles,
            // not merely close ones.
            EXPECT_EQ(second->leafBodies[i]->position, first->leafBodies[i]->position) << i;
            EXPECT_EQ(second->leafBodies[i]->angle, first->leafBodies[i]->angle) << i;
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
    // An absent seed must stay absent in the text, not appear as zero, which the reader would
    // reject.
    EXPECT_EQ(plain.toText().find("seed"), std::string::npos);
    // Each pair holds a text and the start of its expected message: file name, path to the value,
    // what was found, what was wanted. 4294967296 is one above the largest seed.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"seed": 0})", "s.json: /seed: got 0; expected a seed from 1 to 4294967295"},
        {R"({"seed": 4294967296})", "s.json: /seed: got 4294967296; expected a seed from 1"},
        {R"({"seed": 1.5})", "s.json: /seed: got 1.5; expected a seed"},
        {R"({"steps": -1})", "s.json: /steps: got -1; expected a whole number of steps"},
        {R"({"steps": "10"})", "s.json: /steps: got the string \"10\"; expected a whole number"},
    };
    for (const auto& [text, message] : bad) {
        try {
            Scene::fromText(text, "s.json");
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::exception& e) {
            // Searching backwards from position 0 can only match at the very start, so the result
            // is 0 for a matching prefix and npos otherwise. Some expected messages are cut short
            // on purpose of this.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
