#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"
#include "world/World.h"

// The touch sensors that CreatureSensors puts on a creature's balls, read in a
// world: a ball at rest against a wall and pushed into it by a constant force
// gets back exactly that force from the contact, so each reading can be
// worked out by hand.

namespace {

constexpr double radius = 0.1;
constexpr double fullScale = 0.5;

// One wall through the origin with unit normal n and a ball of four sensors
// touching it from the open side (gap 0), turned by angle, sensor 0's arc
// starting at phase in the ball's frame.
struct PressedBall {
    World world;
    Ball* ball;

    PressedBall(Vec2 n, double angle, double phase) {
        world.addBody(new Border(0.0, 0.0, n.x, n.y, "wall"));
        ball = new Ball(radius, n.x * radius, n.y * radius, "ball", 4, phase, fullScale, blackColour,
                        transparentColour);
        ball->angle = angle;
        world.addBody(ball);
    }

    // One step with the ball pushed by force f; returns its readings after it.
    std::vector<double> step(Vec2 f) {
        ball->force = f;
        world.step();
        return ball->sensors;
    }
};

struct ArcCase {
    const char* what;
    Vec2 normal;   // the wall's, pointing at the ball
    double angle;  // the ball's
    double phase;  // where sensor 0's arc begins
    int sensor;    // the arc that the contact point falls on, in its middle
};

// The contact point lies at -normal·radius. Turning the ball moves the arcs
// past a fixed wall; turning the wall moves the contact along fixed arcs.
const ArcCase arcCases[] = {
    {"ball turned, arc 0", {1, 0}, 3 * pi / 4, 0.0, 0},
    {"ball turned, arc 1", {1, 0}, pi / 4, 0.0, 1},
    {"ball turned, arc 2", {1, 0}, 7 * pi / 4, 0.0, 2},
    {"ball turned, arc 3", {1, 0}, 5 * pi / 4, 0.0, 3},
    {"ceiling above", {0, -1}, 0.0, pi / 4, 0},
    {"wall on the left", {1, 0}, 0.0, pi / 4, 1},
    {"floor below", {0, 1}, 0.0, pi / 4, 2},
    {"wall on the right", {-1, 0}, 0.0, pi / 4, 3},
};

TEST(CreatureSensorsTest, ThePushedArcReadsForceOverFullScaleAndTheOthersNothing) {
    for (const ArcCase& c : arcCases) {
        SCOPED_TRACE(c.what);
        PressedBall scene(c.normal, c.angle, c.phase);
        const Vec2 start = scene.ball->position;
        for (const double push : {0.2, 0.05, 0.35}) {
            const std::vector<double> reading = scene.step(c.normal * -push);
            ASSERT_EQ(reading.size(), 4u);
            for (int k = 0; k < 4; ++k) {
                if (k == c.sensor)
                    EXPECT_NEAR(reading[std::size_t(k)], push / fullScale, 1e-9) << "sensor " << k;
                else
                    EXPECT_EQ(reading[std::size_t(k)], 0.0) << "sensor " << k;
            }
            // The contact cancels the push: the ball stays where it is.
            EXPECT_NEAR((scene.ball->position - start).length(), 0.0, 1e-9);
        }
        // A reading is the current step's alone: unpushed, the ball reads nothing.
        for (double r : scene.step(Vec2())) EXPECT_EQ(r, 0.0);
    }
}

TEST(CreatureSensorsTest, AReadingStopsAtOneForAPushAboveFullScale) {
    for (const double push : {fullScale, 0.8, 50.0}) {
        SCOPED_TRACE(push);
        PressedBall scene({0, 1}, 0.0, pi / 4);
        const std::vector<double> reading = scene.step(Vec2(0.0, -push));
        if (push == fullScale)
            EXPECT_NEAR(reading[2], 1.0, 1e-9);
        else
            EXPECT_EQ(reading[2], 1.0);
        EXPECT_EQ(reading[0] + reading[1] + reading[3], 0.0);
    }
}

TEST(CreatureSensorsTest, TwoContactsOnOneArcAddUpBeforeTheCap) {
    // A ball of one sensor in a corner: floor and left wall press on the same arc.
    for (const auto& [push, expected] : {std::pair{Vec2(-0.1, -0.15), 0.5}, std::pair{Vec2(-0.3, -0.4), 1.0}}) {
        World world;
        world.addBody(new Border(0.0, 0.0, 1.0, 0.0, "left"));
        world.addBody(new Border(0.0, 0.0, 0.0, 1.0, "floor"));
        auto* ball = new Ball(radius, radius, radius, "ball", 1, 0.0, fullScale, blackColour, transparentColour);
        world.addBody(ball);
        ball->force = push;
        world.step();
        ASSERT_EQ(world.contactList.size(), 2u);
        EXPECT_NEAR(ball->sensors[0], expected, 1e-9);
    }
}

TEST(CreatureSensorsTest, EveryBallOfASensingCreatureCarriesTheSensors) {
    const CreatureSensors sensors{3, 0.7, 0.25};
    Creature creature(1.0, 1.0, 1, sensors);
    EXPECT_EQ(creature.sensorSettings.count, 3);
    for (const Body* member : creature.members) {
        const auto* ball = dynamic_cast<const Ball*>(member);
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->sensorCount, 3);
        EXPECT_EQ(ball->sensors, (std::vector<double>{0.0, 0.0, 0.0}));
        EXPECT_EQ(ball->sensorPhase, 0.7);
        EXPECT_EQ(ball->sensorFullScale, 0.25);
    }
    // Without settings the balls sense nothing, as the usual creature's always did.
    Creature plain(1.0, 1.0, 1);
    for (const Body* member : plain.members) {
        EXPECT_EQ(member->sensorCount, 0);
        EXPECT_TRUE(member->sensors.empty());
    }
}

TEST(CreatureSensorsTest, ACreaturePressedOnAWallReadsOnTheBallsThatTouchIt) {
    // A sensing ring resting on the floor, the whole ring pushed down: the
    // balls that touch the floor read, on the arc facing down, and no other does.
    World world;
    world.addBody(new Border(0.0, 0.0, 0.0, 1.0, "floor"));
    auto* creature = new Creature(1.0, 0.0, 1, CreatureSensors{4, pi / 4, fullScale});
    double lowest = 1e9;
    for (const Body* m : creature->members) lowest = std::min(lowest, m->position.y);
    for (Body* m : creature->members) m->position.y += radius - lowest;
    world.addBody(creature);
    creature->setController(std::make_unique<Controller>(creature->inputCount(), Creature::controlOutputs));
    for (Body* m : creature->members) m->force = Vec2(0.0, -0.01);
    world.step();
    int touching = 0;
    for (const Body* m : creature->members) {
        const bool onFloor = m->position.y - radius < contactTolerance;
        touching += onFloor ? 1 : 0;
        for (int k = 0; k < 4; ++k) {
            if (onFloor && k == 2)
                EXPECT_GT(m->sensors[std::size_t(k)], 0.0);
            else
                EXPECT_EQ(m->sensors[std::size_t(k)], 0.0);
        }
    }
    EXPECT_GE(touching, 1);
}

TEST(CreatureSensorsTest, SettingsThatCannotReadAreRefused) {
    // A negative count would make the input vector shorter than what sense
    // writes; a full scale of 0 turns a contact of no force into 0/0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CreatureSensors refused[] = {
        {-1, 0.0, 0.5}, {2, 0.0, 0.0}, {2, 0.0, -0.5}, {2, 0.0, nan}, {Creature::maxSensorsPerBall + 1, 0.0, 0.5},
    };
    for (const CreatureSensors& s : refused)
        EXPECT_THROW(Creature(1.0, 1.0, 1, s), std::invalid_argument) << s.count << " sensors, full scale " << s.fullScale;
    Creature most(1.0, 1.0, 1, CreatureSensors{Creature::maxSensorsPerBall, 0.0, 0.5});
    EXPECT_EQ(most.inputCount(), 11u * Creature::maxSensorsPerBall + 50u);
}

}  // namespace
