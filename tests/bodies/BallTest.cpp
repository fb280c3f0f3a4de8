/*
 * Builds balls at known places, lets them collide with another ball or a wall, and compares the
 * contact that results with values worked out by hand. Both collision tables take the same path: a
 * row becomes two bodies, the collide call fills a ContactList, expectContact checks the entry,
 * and the pure geometry function gets the same numbers and must agree on touching. Sensor indices
 * in those contacts rest on the ring numbering that the sensor table pins down by itself. The
 * remaining tests cover construction, drawing, picking and how contact forces add up in the
 * sensors.
 */
#include "bodies/Ball.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "bodies/Border.h"
#include "bodies/CollisionGeometry.h"
#include "bodies/Constants.h"
#include "draw/Colour.h"
#include "support/RecordingPainter.h"
#include "Expect.h"

namespace {

// The phase is fixed at 0 and the full-scale force at 0.5. The expected sensor indices and
// readings below count on both, so changing either here shifts them.
std::unique_ptr<Ball> makeBall(double radius, Vec2 centre, int sensors = 4) {
    return std::make_unique<Ball>(radius, centre.x, centre.y, "ball", sensors, 0.0, 0.5,
                                  blackColour, transparentColour);
}

// The overlap measures written out, for the expectations.
double flat(double depth, double r, double s) { return depth * std::sqrt(r * r - s * s); }
// Needs d > 0, which is why rows with (nearly) coincident centres write out their overlap instead.
// With equal radii the first two factors are both -d, so the whole expression shrinks to depth² /
// 2: a depth of 0.01 gives 0.00005, the literal in the table below.
double round(double depth, double d, double r1, double r2) {
    const double w = (r1 - d - r2) * (r2 - d - r1) * (r1 + r2 - d) * depth;
    return depth * std::sqrt(w) / (2.0 * d);
}

TEST(Ball, ConstructionSetsMassInertiaAndExtents) {
    auto ball = makeBall(0.1, {2.0, 3.0}, 0);
    EXPECT_TRUE(ball->position == Vec2(2.0, 3.0));
    EXPECT_EQ(ball->angle, 0.0);
    // The disc's area is 0.01π, so the mass amounts to 20 per unit of area. The inertia is that of
    // a solid disc, m·r²/2 = 0.2π · 0.01 / 2 = 0.001π.
    EXPECT_TRUE(nearly(ball->mass, 0.2 * pi));
    EXPECT_TRUE(nearly(ball->inertia, 0.001 * pi));
    // The box is the radius plus a margin of 0.001 on each side. Two such boxes still meet at a
    // gap of 0.002, so balls that touch across a small gap are not ruled out by their boxes.
    EXPECT_TRUE(nearly(ball->extentMin, Vec2(2.0 - 0.101, 3.0 - 0.101)));
    EXPECT_TRUE(nearly(ball->extentMax, Vec2(2.0 + 0.101, 3.0 + 0.101)));
    EXPECT_TRUE(ball->isBall());
    EXPECT_TRUE(ball->sensors.empty());

    // Assigning the position leaves the box where it was; updateExtents has to follow before the
    // box is used again.
    ball->position = Vec2(-1.0, 0.5);
    ball->updateExtents();
    EXPECT_TRUE(nearly(ball->extentMin, Vec2(-1.101, 0.399)));
    EXPECT_TRUE(nearly(ball->extentMax, Vec2(-0.899, 0.601)));
}

TEST(Ball, DrawSetsBothColoursThenDrawsItsCircle) {
    Ball ball(0.25, 1.5, 2.5, "ball", 0, 0.0, 0.5, Colour("red"), Colour("transparent"));
    RecordingPainter painter;
    ball.draw(painter);
    // An assertion rather than an expectation, because the lines after it index the first three
    // calls.
    ASSERT_EQ(painter.calls.size(), 3u);
    EXPECT_EQ(painter.calls[0].name, "setLineColour");
    // The fourth number is 0 for red and 1 for the transparent colour, so it marks transparency
    // and is not an opacity.
    EXPECT_EQ(painter.calls[0].args, (std::vector<double>{255, 0, 0, 0}));
    EXPECT_EQ(painter.calls[1].name, "setFillColour");
    EXPECT_EQ(painter.calls[1].args, (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(painter.calls[2].name, "drawCircle");
    EXPECT_EQ(painter.calls[2].args, (std::vector<double>{1.5, 2.5, 0.25}));
}

TEST(Ball, HitTestCountsTheRimAndGivesTheLocalPoint) {
    auto ball = makeBall(0.5, {1.0, 1.0});
    Vec2 local;
    Body* hit = nullptr;
    EXPECT_TRUE(ball->hitTest(Vec2(1.5, 1.0), local, hit));  // on the rim
    EXPECT_EQ(hit, ball.get());
    EXPECT_TRUE(nearly(local, Vec2(0.5, 0.0)));

    // Turned by π/2: the world offset (0, 0.5) is (0.5, 0) in the ball's frame.
    ball->angle = pi / 2;
    // Cleared so that the next check proves this call wrote the pointer and not the one before.
    hit = nullptr;
    EXPECT_TRUE(ball->hitTest(Vec2(1.0, 1.5), local, hit));
    EXPECT_EQ(hit, ball.get());
    EXPECT_TRUE(nearly(local, Vec2(0.5, 0.0)));
    // The world offset is (-0.2, 0.1). Turning it back by a quarter turn maps (x, y) to (y, -x),
    // which gives (0.1, 0.2).
    EXPECT_TRUE(ball->hitTest(Vec2(0.8, 1.1), local, hit));
    EXPECT_TRUE(nearly(local, Vec2(0.1, 0.2)));

    // A miss leaves the outputs alone.
    Body* untouched = nullptr;
    Vec2 keep(9.0, 9.0);
    // The distance is about 0.5001, just past the radius of 0.5.
    EXPECT_FALSE(ball->hitTest(Vec2(1.5, 1.01), keep, untouched));
    EXPECT_EQ(untouched, nullptr);
    EXPECT_TRUE(keep == Vec2(9.0, 9.0));
}

// The point is an offset from the ball's centre along the world axes. Its length does not matter,
// only its direction: the rows use points at distance 1 on a ball of radius 0.1.
struct SensorCase {
    const char* what;
    int count;
    double phase;
    double angle;
    Vec2 point;
    int sensor;
};

// Sensor i covers the directions from i to i + 1 parts of the ring, counted counterclockwise after
// taking off phase and angle, and a direction on a boundary belongs to the sector that starts
// there. With four sensors and phase π/4, the direction 0° becomes 315°, which lies between 270°
// and 360°: sensor 3. An empty ring gives -1.
const SensorCase sensorCases[] = {
    {"right", 4, 0.0, 0.0, {1.0, 0.1}, 0},
    {"up", 4, 0.0, 0.0, {-0.1, 1.0}, 1},
    {"left", 4, 0.0, 0.0, {-1.0, -0.1}, 2},
    {"down", 4, 0.0, 0.0, {0.1, -1.0}, 3},
    {"straight right", 4, 0.0, 0.0, {1.0, 0.0}, 0},
    {"straight up", 4, 0.0, 0.0, {0.0, 1.0}, 1},
    {"straight left", 4, 0.0, 0.0, {-1.0, 0.0}, 2},
    {"straight down", 4, 0.0, 0.0, {0.0, -1.0}, 3},
    {"phase turns the ring", 4, pi / 4, 0.0, {1.0, 0.0}, 3},
    {"angle turns the ring", 4, 0.0, pi / 2 + 0.1, {1.0, 0.0}, 2},
    {"phase and angle add", 3, 1.0, 2.0, {std::cos(3.2), std::sin(3.2)}, 0},
    {"no sensors", 0, 0.0, 0.0, {1.0, 0.0}, -1},
};

TEST(Ball, SensorIndexFollowsTheRing) {
    for (const SensorCase& c : sensorCases) {
        SCOPED_TRACE(c.what);
        Ball ball(0.1, 0.0, 0.0, "ball", c.count, c.phase, 0.5, blackColour, transparentColour);
        ball.angle = c.angle;
        EXPECT_EQ(ball.sensorIndex(c.point), c.sensor);
        // The free function gets the ball's values as plain arguments and must give the same index
        // as the method.
        EXPECT_EQ(ballSensor(c.point, c.angle, c.phase, c.count), c.sensor);
    }
}

// ---- Ball-ball: ball A (first) collides with ball B (second) ----

struct BallBallCase {
    // Rows that do not touch leave the contact empty, since it is then not read.
    const char* what;
    double rA;
    Vec2 a;
    double rB;
    Vec2 b;
    int sensors;  // on both balls, phase 0
    bool touching;
    ContactExpectation contact;
};

// Either component of a unit vector along the diagonal.
const double s2 = std::sqrt(0.5);
// Centres 0.1 apart in both x and y lie √0.02 ≈ 0.1414 apart, so radii adding up to 0.2 overlap by
// about 0.0586.
const double diagonalDepth = 0.2 - std::sqrt(0.02);

// The normal points from the second ball to the first, and each arm runs from its own centre
// towards the other ball. In the row that overlaps by 0.01, A lies 0.19 above B: the normal is (0,
// 1), A's arm (0, -0.1) points at 270° and hits sensor 3, and B's arm (0, 0.1) hits sensor 1. A
// gap within the tolerance still makes a contact, with overlap 0. Nearly coincident centres count
// a whole disc, π·r².
const BallBallCase ballBallCases[] = {
    {"touching, gap 0.0015", 0.1, {1.0, 1.0}, 0.1, {1.2015, 1.0}, 4, true,
     {{-1.0, 0.0}, {{0.1, 0.0}, 0}, {{-0.1, 0.0}, 2}, 0.0}},
    {"just not touching, gap 0.0021", 0.1, {1.0, 1.0}, 0.1, {1.2021, 1.0}, 4, false, {}},
    {"overlapping by 0.01", 0.1, {1.0, 1.0}, 0.1, {1.0, 0.81}, 4, true,
     {{0.0, 1.0}, {{0.0, -0.1}, 3}, {{0.0, 0.1}, 1}, 0.00005}},
    {"overlapping on a diagonal", 0.1, {1.0, 1.0}, 0.1, {0.9, 0.9}, 4, true,
     {{s2, s2}, {{-0.1 * s2, -0.1 * s2}, 2}, {{0.1 * s2, 0.1 * s2}, 0},
      round(diagonalDepth, std::sqrt(0.02), 0.1, 0.1)}},
    {"different radii", 0.2, {0.0, 0.0}, 0.1, {0.0, 0.29}, 4, true,
     {{0.0, -1.0}, {{0.0, 0.2}, 1}, {{0.0, -0.1}, 3}, round(0.01, 0.29, 0.2, 0.1)}},
    {"centres closer than 1e-6", 0.1, {1.0, 1.0}, 0.1, {1.0 + 5e-7, 1.0}, 0, true,
     {{-1.0, 0.0}, {{0.1, 0.0}, -1}, {{-0.1, 0.0}, -1}, pi * 0.1 * 0.1}},
    // Our choice: coincident centres push the first ball along +x.
    {"coincident centres", 0.1, {1.0, 1.0}, 0.1, {1.0, 1.0}, 4, true,
     {{1.0, 0.0}, {{-0.1, 0.0}, 2}, {{0.1, 0.0}, 0}, pi * 0.1 * 0.1}},
    // Radius 0 keeps the gap exact: a gap of exactly contactTolerance touches (<=).
    {"gap exactly the tolerance", 0.0, {0.0, 0.0}, 0.0, {0.0, contactTolerance}, 0, true,
     {{0.0, -1.0}, {{0.0, 0.0}, -1}, {{0.0, 0.0}, -1}, 0.0}},
    {"gap one step above the tolerance", 0.0, {0.0, 0.0}, 0.0,
     {0.0, std::nextafter(contactTolerance, 1.0)}, 0, false, {}},
};

TEST(Ball, BallBallTable) {
    for (const BallBallCase& c : ballBallCases) {
        SCOPED_TRACE(c.what);
        auto a = makeBall(c.rA, c.a, c.sensors);
        auto b = makeBall(c.rB, c.b, c.sensors);
        ContactList list;
        EXPECT_EQ(a->collideBall(*b, list), c.touching);
        // Stops the test before list[0] is read from an empty list.
        ASSERT_EQ(list.size(), c.touching ? 1u : 0u);
        // A contact has one side on either ball, so both must have gained as many sides as the
        // list has entries.
        EXPECT_EQ(a->contacts.size(), list.size());
        EXPECT_EQ(b->contacts.size(), list.size());
        if (c.touching) expectContact(list[0], *a, *b, c.contact, 1e-9);

        // The pure test agrees.
        const TouchPoints touch = discDisc({c.a, c.rA}, {c.b, c.rB});
        EXPECT_EQ(touch.count, c.touching ? 1 : 0);
    }
}

// ---- Ball-border: the ball first, the border second ----

struct BallBorderCase {
    // The wall point may be any point on the wall's line, and the normal points to the free side.
    // The rows keep it at unit length, because discWall is handed it as written.
    const char* what;
    double radius;
    Vec2 centre;
    Vec2 wallPoint;
    Vec2 wallNormal;
    int sensors;  // on the ball, phase 0
    bool touching;
    ContactExpectation contact;
};

const Vec2 up(0.0, 1.0);
const Vec2 floorPoint(3.0, 0.0);

// The wall's own side has a zero arm and sensor -1. Before the centre reaches the line the overlap
// is flat(): sunk by 0.01, it is 0.01 · √(0.01 - 0.0081) ≈ 0.00044. At the line that root equals
// the radius, so both formulas give 0.1 · 0.1 and the push has no jump there; further behind, the
// root would shrink and then turn imaginary. In the tilted row the distance is 0.6 · 0.06 + 0.8 ·
// 0.08 = 0.1, exactly the radius, hence overlap 0.
const BallBorderCase ballBorderCases[] = {
    {"resting on the floor", 0.1, {2.0, 0.1}, floorPoint, up, 4, true,
     {up, {{0.0, -0.1}, 3}, {{0.0, 0.0}, -1}, 0.0}},
    {"touching, gap 0.0015", 0.1, {2.0, 0.1015}, floorPoint, up, 4, true,
     {up, {{0.0, -0.1}, 3}, {{0.0, 0.0}, -1}, 0.0}},
    {"just not touching, gap 0.0021", 0.1, {2.0, 0.1021}, floorPoint, up, 4, false, {}},
    {"sunk by 0.01", 0.1, {-50.0, 0.09}, floorPoint, up, 4, true,
     {up, {{0.0, -0.1}, 3}, {{0.0, 0.0}, -1}, flat(0.1 - 0.09, 0.1, 0.09)}},
    // Past the wall line the push-out keeps growing with the depth (depth · radius),
    // so a ball driven behind a wall is pushed back instead of left there.
    {"centre on the wall line", 0.1, {2.0, 0.0}, floorPoint, up, 4, true,
     {up, {{0.0, -0.1}, 3}, {{0.0, 0.0}, -1}, 0.1 * 0.1}},
    {"centre just behind the wall line", 0.1, {2.0, -0.05}, floorPoint, up, 4, true,
     {up, {{0.0, -0.1}, 3}, {{0.0, 0.0}, -1}, 0.15 * 0.1}},
    {"entirely behind the wall", 0.1, {2.0, -0.2}, floorPoint, up, 4, true,
     {up, {{0.0, -0.1}, 3}, {{0.0, 0.0}, -1}, 0.3 * 0.1}},
    {"left wall", 0.1, {0.05, 3.0}, {0.0, 2.0}, {1.0, 0.0}, 4, true,
     {{1.0, 0.0}, {{-0.1, 0.0}, 2}, {{0.0, 0.0}, -1}, flat(0.05, 0.1, 0.05)}},
    {"upper wall", 0.2, {1.0, 3.85}, {3.0, 4.0}, {0.0, -1.0}, 4, true,
     {{0.0, -1.0}, {{0.0, 0.2}, 1}, {{0.0, 0.0}, -1}, flat(0.05, 0.2, 0.15)}},
    {"tilted wall", 0.1, {0.06, 0.08}, {0.0, 0.0}, {0.6, 0.8}, 4, true,
     {{0.6, 0.8}, {{-0.06, -0.08}, 2}, {{0.0, 0.0}, -1}, 0.0}},
    {"gap exactly the tolerance", 0.0, {0.0, contactTolerance}, {0.0, 0.0}, up, 0, true,
     {up, {{0.0, 0.0}, -1}, {{0.0, 0.0}, -1}, 0.0}},
    {"gap one step above the tolerance", 0.0, {0.0, std::nextafter(contactTolerance, 1.0)},
     {0.0, 0.0}, up, 0, false, {}},
};

TEST(Ball, BallBorderTable) {
    for (const BallBorderCase& c : ballBorderCases) {
        SCOPED_TRACE(c.what);
        auto ball = makeBall(c.radius, c.centre, c.sensors);
        Border wall(c.wallPoint.x, c.wallPoint.y, c.wallNormal.x, c.wallNormal.y, "wall");
        ContactList list;
        EXPECT_EQ(ball->collideBorder(wall, list), c.touching);
        ASSERT_EQ(list.size(), c.touching ? 1u : 0u);
        if (c.touching) expectContact(list[0], *ball, wall, c.contact, 1e-9);
        EXPECT_EQ(discWall({c.centre, c.radius}, {c.wallPoint, c.wallNormal}).count,
                  c.touching ? 1 : 0);
    }
}

TEST(Ball, SenseContactAddsForceOverFullScaleCappedAtOne) {
    auto ball = makeBall(0.1, {0.0, 0.0});
    // Constructing a side registers it with the ball, which deletes it later, so the test must not
    // delete it.
    auto* side = new BodyContact(*ball, +1, Vec2(0.1, 0.0), Vec2(-1.0, 0.0), 0);
    auto* none = new BodyContact(*ball, +1, Vec2(0.1, 0.0), Vec2(-1.0, 0.0), -1);
    side->force = 0.2;
    // Sensor -1 means the force reaches no reading. At this size it would drive any sensor
    // straight to the cap.
    none->force = 5.0;
    // A call adds 0.2 / 0.5 = 0.4 to what is already there. The third call would reach 1.2 and is
    // cut to exactly 1.
    ball->updateSensors();
    EXPECT_TRUE(nearly(ball->sensors[0], 0.4));
    ball->updateSensors();
    EXPECT_TRUE(nearly(ball->sensors[0], 0.8));
    ball->updateSensors();
    EXPECT_EQ(ball->sensors[0], 1.0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(ball->sensors[i], 0.0);
}

}  // namespace
