#include "scene/RunMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bodies/Ball.h"
#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "scene/TraceWriter.h"
#include "support/Scenes.h"
#include "world/DemoWorld.h"
#include "world/World.h"

namespace {

// A creature whose controller holds the outputs given: all 0 keeps the ring
// at rest (mouth closed, no thrust, no roll), so it moves only when moved.
ExternalController& driveExternally(Creature& creature) {
    auto controller = std::make_unique<ExternalController>(creature.inputCount(), 5);
    ExternalController& held = *controller;
    creature.setController(std::move(controller));
    return held;
}

// Puts the ring where its start pose lands after turning by `turn` about the
// starting centre and shifting by `offset`, boxes included, so that the next
// step's broad phase sees it there. A rigid move: the springs stay at rest.
struct Pose {
    Creature& creature;
    std::vector<Vec2> start;
    Vec2 centre;

    explicit Pose(Creature& c) : creature(c) {
        for (const Body* m : c.members) {
            start.push_back(m->position);
            centre += m->position;
        }
        centre = centre * (1.0 / static_cast<double>(start.size()));
    }
    void place(double turn, const Vec2& offset) const {
        creature.extentMin = Vec2(1e300, 1e300);
        creature.extentMax = Vec2(-1e300, -1e300);
        for (std::size_t i = 0; i < start.size(); ++i) {
            Body& m = *creature.members[i];
            m.position = centre + (start[i] - centre).rotated(turn) + offset;
            m.updateExtents();
            creature.extentMin = Vec2(std::min(creature.extentMin.x, m.extentMin.x),
                                      std::min(creature.extentMin.y, m.extentMin.y));
            creature.extentMax = Vec2(std::max(creature.extentMax.x, m.extentMax.x),
                                      std::max(creature.extentMax.y, m.extentMax.y));
        }
    }
};

double tolerance(double x) { return 1e-12 + 1e-12 * std::fabs(x); }

// The ring is moved by hand between steps; what the measures add up is known
// from the moves alone. Four turns of 2 rad add up past 2π: the sum must not
// wrap. The centre does not move while the ring turns about it.
TEST(RunMeasures, DisplacementPathAndHeadingFollowTheMovesStepByStep) {
    struct Move {
        Vec2 shift;
        double turn;
    };
    const Move moves[] = {{{0.3, 0.4}, 0.0}, {{-0.6, 0.0}, 0.0}, {{0.0, 0.0}, 2.0},
                          {{0.0, 0.0}, 2.0}, {{0.0, 0.0}, 2.0},  {{0.0, 0.0}, 2.0},
                          {{0.0, 0.0}, -0.5}, {{0.0, 0.0}, 0.0}};
    World world;
    auto* creature = new Creature(3.0, 2.0, 1);
    world.addBody(creature);
    driveExternally(*creature);
    const Pose pose(*creature);
    RunMeasures measures(world);

    Vec2 offset;
    double turn = 0.0;
    for (const Move& move : moves) {
        offset += move.shift;
        turn += move.turn;
        pose.place(turn, offset);
        world.step();
        measures.afterStep();
    }
    ASSERT_EQ(measures.creatures().size(), 1u);
    const RunMeasures::CreatureTotals& t = measures.creatures()[0];
    EXPECT_NEAR(t.displacement().x, -0.3, tolerance(0.3));
    EXPECT_NEAR(t.displacement().y, 0.4, tolerance(0.4));
    EXPECT_NEAR(t.distance(), 0.5, tolerance(0.5));
    EXPECT_NEAR(t.pathLength, 1.1, tolerance(1.1));
    EXPECT_NEAR(t.headingChange, 7.5, tolerance(7.5));
    EXPECT_EQ(measures.steps(), 8u);
    EXPECT_EQ(measures.time(), world.time);

    const nlohmann::json json = nlohmann::json::parse(measures.toJson(1, "0000000000000000"));
    const nlohmann::json& c = json["creatures"][0];
    EXPECT_NEAR(c["meanSpeed"].get<double>(), 1.1 / world.time, tolerance(1.1 / world.time));
    EXPECT_EQ(c["pathLength"].get<double>(), t.pathLength);
    EXPECT_EQ(c["headingChange"].get<double>(), t.headingChange);
}

// A wall contact counts for the steps after which it is there; a contact with
// another body does not. Creature 0 is put against the left wall for steps 3
// and 4; creature 1 is touched by a loose ball in every step and never meets a wall.
TEST(RunMeasures, WallContactTimeCountsOnlyStepsEndingAgainstAWall) {
    std::unique_ptr<World> world = makeArena(6.0, 4.0);
    auto* nearWall = new Creature(3.0, 1.0, 1);
    auto* touched = new Creature(3.0, 3.0, 1);
    auto* ball = new Ball(0.1, 2.45, 3.0, "", 0, 0.0, 0.5, blackColour, transparentColour);
    world->addBody(nearWall);
    world->addBody(touched);
    world->addBody(ball);
    driveExternally(*nearWall);
    driveExternally(*touched);
    const Pose wallPose(*nearWall);
    const Pose touchedPose(*touched);
    RunMeasures measures(*world);

    // Ball 5 of the ring sits at the centre − (0.4, 0); 2.55 to the left it
    // overlaps the wall at x = 0 by 0.05.
    const double offsets[] = {0.0, 0.0, -2.55, -2.55, 0.0, 0.0};
    for (const double dx : offsets) {
        wallPose.place(0.0, Vec2(dx, 0.0));
        touchedPose.place(0.0, Vec2());
        ball->position = Vec2(2.45, 3.0);  // overlapping ball 5 of the second ring
        ball->updateExtents();
        world->step();
        EXPECT_FALSE(ball->contacts.empty());
        measures.afterStep();
    }
    EXPECT_EQ(measures.creatures()[0].wallContactTime, 0.02 + 0.02);
    EXPECT_EQ(measures.creatures()[1].wallContactTime, 0.0);
}

// Outputs are sampled after each step from the controller that drives the
// creature: here two known sets of outputs, one per step.
TEST(RunMeasures, MeanOutputsAndWorkComeFromTheActiveControllerAfterEachStep) {
    World world;
    auto* creature = new Creature(3.0, 2.0, 1);
    world.addBody(creature);
    ExternalController& controller = driveExternally(*creature);
    RunMeasures measures(world);
    const float outputs[2][5] = {{0.25f, 1.0f, 0.75f, 0.25f, 0.0f},
                                 {0.75f, 0.5f, 0.0f, 1.0f, 1.0f}};
    for (const auto& out : outputs) {
        controller.setOutputs(out, 5);
        world.step();
        measures.afterStep();
    }
    const RunMeasures::CreatureTotals& t = measures.creatures()[0];
    // 0.5·thrust + 0.5·|roll ccw − roll cw| in each step: (0.5 + 0.25) + (0.25 + 0.5).
    EXPECT_EQ(t.work, 1.5);
    const nlohmann::json json = nlohmann::json::parse(measures.toJson(9, "00000000000000ff"));
    EXPECT_EQ(json["creatures"][0]["meanOutputs"].get<std::vector<double>>(),
              (std::vector<double>{0.5, 0.75, 0.375, 0.625, 0.5}));
    EXPECT_EQ(json["creatures"][0]["work"].get<double>(), 1.5);
}

// The whole file for the edge cases, byte for byte: nothing measured yet
// (every mean 0, not NaN), and a world without creatures.
TEST(RunMeasures, FileForZeroStepsAndForAWorldWithoutCreatures) {
    World withCreature;
    withCreature.addBody(new Creature(1.0, 1.0, 1));
    const RunMeasures unstepped(withCreature);
    EXPECT_EQ(unstepped.toJson(42, "0123456789abcdef"),
              "{\"version\":1,\"seed\":42,\"steps\":0,\"time\":0.0,\"scene\":\"0123456789abcdef\","
              "\"creatures\":[{\"index\":0,\"displacement\":[0.0,0.0],\"distance\":0.0,"
              "\"pathLength\":0.0,\"meanSpeed\":0.0,\"headingChange\":0.0,\"wallContactTime\":0.0,"
              "\"meanOutputs\":[0.0,0.0,0.0,0.0,0.0],\"work\":0.0}]}\n");

    std::unique_ptr<World> empty = makeArena(6.0, 4.0);
    empty->addBody(new Ball(0.1, 3.0, 2.0, "", 0, 0.0, 0.5, blackColour, transparentColour));
    RunMeasures none(*empty);
    for (int i = 0; i < 2; ++i) {
        empty->step();
        none.afterStep();
    }
    EXPECT_EQ(none.toJson(4294967295u, "ffffffffffffffff"),
              "{\"version\":1,\"seed\":4294967295,\"steps\":2,\"time\":0.04,"
              "\"scene\":\"ffffffffffffffff\",\"creatures\":[]}\n");
}

// A value that is not finite is written as null and the file stays JSON.
TEST(RunMeasures, NonFiniteValuesAreWrittenAsNull) {
    World world;
    auto* creature = new Creature(3.0, 2.0, 1);
    world.addBody(creature);
    RunMeasures measures(world);
    world.step();
    creature->members[3]->position.x = std::numeric_limits<double>::quiet_NaN();
    measures.afterStep();
    const nlohmann::json json = nlohmann::json::parse(measures.toJson(1, "0000000000000000"));
    const nlohmann::json& c = json["creatures"][0];
    EXPECT_TRUE(c["displacement"][0].is_null());
    EXPECT_EQ(c["displacement"][1].get<double>(), measures.creatures()[0].displacement().y);
    EXPECT_TRUE(c["distance"].is_null());
    EXPECT_TRUE(c["pathLength"].is_null());
    EXPECT_TRUE(c["meanSpeed"].is_null());
}

// Measuring reads the world only: the run is the same with and without it,
// and the same run measured twice gives the same bytes.
TEST(RunMeasures, MeasuringChangesNothingAndRepeatsByteForByte) {
    const auto run = [](bool measure) {
        DemoWorld world(77);
        std::unique_ptr<RunMeasures> measures;
        if (measure) measures = std::make_unique<RunMeasures>(world);
        for (int i = 0; i < 300; ++i) {
            world.step();
            if (measures) measures->afterStep();
        }
        const TraceWriter trace(world);
        return std::make_pair(trace.line(300),
                              measures ? measures->toJson(77, "0123456789abcdef") : std::string());
    };
    const auto first = run(true);
    const auto second = run(true);
    EXPECT_EQ(run(false).first, first.first);
    EXPECT_EQ(second.second, first.second);
    const nlohmann::json json = nlohmann::json::parse(first.second);
    ASSERT_EQ(json["creatures"].size(), 2u);
    for (const nlohmann::json& c : json["creatures"]) {
        EXPECT_GE(c["pathLength"].get<double>(), c["distance"].get<double>());
        EXPECT_GT(c["work"].get<double>(), 0.0);
    }
}

// FNV-1a's published 64-bit values.
TEST(RunMeasures, SceneDigestIsFnv1a64InHex) {
    EXPECT_EQ(RunMeasures::sceneDigest(""), "cbf29ce484222325");
    EXPECT_EQ(RunMeasures::sceneDigest("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(RunMeasures::sceneDigest("foobar"), "85944171f73967e8");
}

}  // namespace
