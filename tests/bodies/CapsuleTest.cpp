/*
 * Tests one Capsule from construction to sensor readings: its mass, inertia and extents, drawing,
 * hit testing, the sensor numbering, and collisions with a Ball and a Border. Most tests walk a
 * table of cases and build a fresh capsule for each row through makeCapsule. The collision tables
 * check list entries with the capsule first, so their normals point from the other body to the
 * capsule. Sensor numbers expected there rest on the index tables further up, and the last test
 * joins both halves by turning contacts with a wall into readings.
 */
#include "bodies/Capsule.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/CollisionGeometry.h"
#include "bodies/Constants.h"
#include "draw/Colour.h"
#include "support/RecordingPainter.h"
#include "Expect.h"

namespace {

// Rows fill these fields by position, so their order matters: half length, radius, centre, angle,
// the two sensor counts, then the exact-axis flag. Trailing fields may be left out.
struct CapsuleSetup {
    double halfLength = 0.3;
    double radius = 0.1;
    Vec2 centre;
    double angle = 0.0;
    int sideSensors = 2;  // S
    int endSensors = 2;   // N
    bool exactAxis = false;  // cos(π/2) is 6e-17, not 0: some cases need the exact axis
};

std::unique_ptr<Capsule> makeCapsule(const CapsuleSetup& s) {
    auto capsule = std::make_unique<Capsule>(s.halfLength, s.radius, s.centre.x, s.centre.y,
                                             s.angle, "capsule", s.sideSensors, s.endSensors, 0.5,
                                             blackColour, transparentColour);
    // Only the cached axis is rounded, after construction and before any collision call; the angle
    // keeps its value. This is meant for multiples of a right angle, where both parts should be 0,
    // 1 or -1.
    if (s.exactAxis) {
        capsule->axisCos = std::round(capsule->axisCos);
        capsule->axisSin = std::round(capsule->axisSin);
    }
    return capsule;
}

// Overlap of a circle of radius r sunk into a straight side, as depth times half the chord. s is
// the distance from the centre to the side, r - depth: for 0.01 deep at radius 0.1 that is 0.09,
// giving 0.01 * sqrt(0.0019) = 0.000436.
double flat(double depth, double r, double s) { return depth * std::sqrt(r * r - s * s); }
double round(double depth, double d, double r1, double r2) {
    const double w = (r1 - d - r2) * (r2 - d - r1) * (r1 + r2 - d) * depth;
    return depth * std::sqrt(w) / (2.0 * d);
}

const double s2 = std::sqrt(0.5);
const double c30 = std::cos(pi / 6);
const double s30 = std::sin(pi / 6);

// ---- Construction, mass, extents, drawing ----

TEST(Capsule, DemoCapsuleMassInertiaAndExtents) {
    // The demo passes single-precision numbers widened to double.
    const double h = 0.3f, r = 0.1f, y = 2.2f;
    const double angle = pi / 180.0 * 10.0;
    Capsule capsule(h, r, 3.0, y, angle, "capsule 1", 0, 0, 0.5, blackColour, transparentColour);
    EXPECT_TRUE(capsule.position == Vec2(3.0, y));
    EXPECT_EQ(capsule.angle, angle);
    EXPECT_EQ(capsule.sensorCount, 0);
    EXPECT_TRUE(nearly(capsule.mass, 3.0283, 0.0, 1e-4));
    // The mass is 20 times the area, a rectangle of 2h by 2r plus a full circle from the two ends:
    // 20 * 0.1 * (1.2 + 0.3142) = 3.0283.
    EXPECT_TRUE(nearly(capsule.mass, 20.0 * r * (4.0 * h + pi * r)));
    EXPECT_TRUE(nearly(capsule.inertia, 0.3886, 0.0, 1e-3));
    // With these sizes the factor is (0.72 + 0.05) / 6 = 0.1283 times the mass, which gives
    // 0.3886.
    EXPECT_TRUE(nearly(capsule.inertia, (8.0 * h * h + 5.0 * r * r) * capsule.mass / 6.0));
    EXPECT_EQ(capsule.axisCos, std::cos(angle));
    EXPECT_EQ(capsule.axisSin, std::sin(angle));
    // The box reaches past the centre by the end's offset, the radius and a margin of 0.001: about
    // 0.396 in x and 0.153 in y. Cosine and sine are both positive at 10°, so no absolute value is
    // needed here.
    const Vec2 half(0.001 + r + h * std::cos(angle), 0.001 + r + h * std::sin(angle));
    EXPECT_TRUE(nearly(capsule.extentMax - capsule.position, half));
    EXPECT_TRUE(nearly(capsule.position - capsule.extentMin, half));
}

TEST(Capsule, IntegrateRefreshesTheAxisAndExtents) {
    auto capsule = makeCapsule({0.3, 0.1, {1.0, 1.0}, 0.0, 0, 0});
    capsule->angularVelocity = pi / 2 / 0.02;  // a quarter turn in one step
    capsule->integrate(0.02);
    EXPECT_TRUE(nearly(capsule->axisCos, 0.0));
    EXPECT_TRUE(nearly(capsule->axisSin, 1.0));
    // The quarter turn swaps the half extents from (0.401, 0.101) to (0.101, 0.401). A stale
    // cached axis or box would let collision work with the old pose.
    EXPECT_TRUE(nearly(capsule->extentMin, Vec2(1.0 - 0.101, 1.0 - 0.401)));
    EXPECT_TRUE(nearly(capsule->extentMax, Vec2(1.0 + 0.101, 1.0 + 0.401)));
}

TEST(Capsule, SensorCountIsTwiceSidePlusEnd) {
    // The count is 2 * (S + N), one set for each side and each end: 2 * (2 + 2) here and 2 * (3 +
    // 1) on the next line.
    EXPECT_EQ(makeCapsule({0.3, 0.1, {}, 0.0, 2, 2})->sensors.size(), 8u);
    EXPECT_EQ(makeCapsule({0.3, 0.1, {}, 0.0, 3, 1})->sensorCount, 8);
    EXPECT_EQ(makeCapsule({0.3, 0.1, {}, 0.0, 0, 0})->sensorCount, 0);
}

TEST(Capsule, DrawSetsBothColoursThenDrawsTheCapsule) {
    Capsule capsule(0.5, 0.25, 1.5, 2.0, 0.75, "c", 0, 0, 0.5, Colour("navy"), Colour("lime"));
    RecordingPainter painter;
    capsule.draw(painter);
    // The colours have to be set before the shape is drawn to apply to it, so the order of the
    // calls is part of the check. The capsule's numbers are exact in binary, which allows
    // comparing the arguments with ==.
    ASSERT_EQ(painter.calls.size(), 3u);
    EXPECT_EQ(painter.calls[0].name, "setLineColour");
    EXPECT_EQ(painter.calls[0].args, (std::vector<double>{0, 0, 128, 0}));
    EXPECT_EQ(painter.calls[1].name, "setFillColour");
    EXPECT_EQ(painter.calls[1].args, (std::vector<double>{0, 255, 0, 0}));
    EXPECT_EQ(painter.calls[2].name, "drawCapsule");
    EXPECT_EQ(painter.calls[2].args, (std::vector<double>{1.5, 2.0, 0.5, 0.25, 0.75}));
}

// ---- hitTest ----

struct HitCase {
    const char* what;
    double angle;
    Vec2 point;
    bool hit;
    // In the capsule's own frame, x along the axis. It is compared only for a hit, so rows that
    // miss leave it empty.
    Vec2 local;
};

// Capsule h 1, r 0.5 at (2, 1): the numbers keep the rim tests exact.
const HitCase hitCases[] = {
    {"centre", 0.0, {2.0, 1.0}, true, {0.0, 0.0}},
    {"beyond the +h end, r from its centre", 0.0, {3.5, 1.0}, true, {1.5, 0.0}},
    {"beyond the -h end, r from its centre", 0.0, {0.5, 1.0}, true, {-1.5, 0.0}},
    {"r from the axis line but beyond the end", 0.0, {3.3, 1.5}, false, {}},
    {"past the rounded end", 0.0, {3.6, 1.0}, false, {}},
    {"on the straight side", 0.0, {2.7, 1.5}, true, {0.7, 0.5}},
    {"just off the straight side", 0.0, {2.0, 1.51}, false, {}},
    {"turned: along the axis", pi / 2, {2.0, 2.4}, true, {1.4, 0.0}},
    {"turned: on the side", pi / 2, {2.3, 0.5}, true, {-0.5, -0.3}},
    {"turned: near the axis but past the end", pi / 2, {2.45, 2.3}, false, {}},
};

TEST(Capsule, HitTestTable) {
    for (const HitCase& c : hitCases) {
        SCOPED_TRACE(c.what);
        // For the turned capsule, the point (2.3, 0.5) is (0.3, -0.5) from the centre. Turning
        // that back by 90° gives (-0.5, -0.3) in the capsule's frame.
        auto capsule = makeCapsule({1.0, 0.5, {2.0, 1.0}, c.angle, 0, 0});
        Vec2 local(9.0, 9.0);
        Body* hit = nullptr;
        // The rim itself counts as a hit. Past the ends the distance is taken from the end's
        // centre: (3.3, 1.5) is only 0.5 from the axis line but sqrt(0.09 + 0.25) = 0.58 from that
        // centre, so it misses.
        EXPECT_EQ(capsule->hitTest(c.point, local, hit), c.hit);
        if (c.hit) {
            EXPECT_EQ(hit, capsule.get());
            EXPECT_TRUE(nearly(local, c.local));
        } else {
            EXPECT_EQ(hit, nullptr);
            // A miss must not write to the outputs, so the starting values have to survive.
            EXPECT_TRUE(local == Vec2(9.0, 9.0));
        }
    }
}

// ---- Sensor indices ----

struct SideSensorCase {
    int S, N;
    // The sign of c picks the side, and t is the position along the axis, from -h to h.
    double c, t;
    // Counted in equal stretches of 2h / S. With S = 3 each is 0.2 long, so t = -0.25 on the left
    // is 0.55 from the +h end and falls in the third stretch, index 2. It is -1 when the sides
    // have no sensors.
    int index;
};

// h = 0.3. Left side (c > 0) runs 0..S-1 from the +h end; right side (c <= 0)
// runs S+N..2S+N-1 from the -h end.
const SideSensorCase sideSensorCases[] = {
    {2, 2, 1.0, 0.2, 0},    {2, 2, 1.0, 1e-9, 0},   {2, 2, 1.0, 0.3, 0},
    {2, 2, 1.0, 0.0, 1},    {2, 2, 1.0, -0.3, 1},   {2, 2, 1.0, -0.2, 1},
    {2, 2, -1.0, -0.2, 4},  {2, 2, -1.0, -1e-9, 4}, {2, 2, -1.0, -0.3, 4},
    {2, 2, -1.0, 0.0, 5},   {2, 2, -1.0, 0.3, 5},   {2, 2, 0.0, 0.1, 5},
    {3, 1, 1.0, 0.15, 0},   {3, 1, 1.0, 0.0, 1},    {3, 1, 1.0, -0.25, 2},
    {3, 1, -1.0, -0.25, 4}, {3, 1, -1.0, 0.0, 5},   {3, 1, -1.0, 0.25, 6},
    {0, 2, 1.0, 0.1, -1},   {0, 2, -1.0, 0.1, -1},
    // Guard: rounding a hair past an end stays on that end's sensor of the side.
    {2, 2, 1.0, -0.3000001, 1}, {2, 2, -1.0, -0.3000001, 4},
    {2, 2, 1.0, 0.3000001, 0},  {2, 2, -1.0, 0.3000001, 5},
};

TEST(Capsule, SideSensorIndexTable) {
    for (const SideSensorCase& c : sideSensorCases) {
        SCOPED_TRACE(::testing::Message() << "S " << c.S << " N " << c.N << " c " << c.c
                                          << " t " << c.t);
        auto capsule = makeCapsule({0.3, 0.1, {}, 0.0, c.S, c.N});
        // The method takes h, S and N from the capsule, the free function gets them as arguments;
        // both must agree for every row.
        EXPECT_EQ(capsule->sideSensorIndex(c.c, c.t), c.index);
        EXPECT_EQ(capsuleSideSensor(c.c, c.t, 0.3, c.S, c.N), c.index);
    }
    // The vector form takes the side value cross(axis, p) of a turned capsule.
    auto turned = makeCapsule({0.3, 0.1, {}, pi / 2, 2, 2});
    // The axis is (0, 1) here, so p = (-0.1, 0.2) has the cross product 0.1 and lies on the left.
    // The next point gives -0.1 and lands on the right side, whose first index is S + N = 4.
    EXPECT_EQ(turned->sideSensorIndex(Vec2(-0.1, 0.2), 0.2), 0);   // left of +y
    EXPECT_EQ(turned->sideSensorIndex(Vec2(0.1, -0.2), -0.2), 4);  // right of +y
}

struct EndSensorCase {
    int S, N;
    double angle;  // of the capsule
    double alpha;  // of the direction
    // 1 selects the +h end, while 0 and -1 both select the -h end.
    int e;
    // The -h end starts at S and the +h end at 2S + N. The angle is counted from where that end's
    // outer half begins: with S 1, N 4 and a fraction of 2.5 / 4 on the +h end, the index is 6 + 2
    // = 8.
    int index;
};

// The fraction is of a full turn: with N = 2 the outer half of an end
// is all its first index, the inner half its second.
const EndSensorCase endSensorCases[] = {
    {2, 2, 0.0, pi / 2 + 0.3, -1, 2},     {2, 2, 0.0, pi + 0.3, -1, 2},
    {2, 2, 0.0, 3 * pi / 2 + 0.3, -1, 3}, {2, 2, 0.0, 0.3, -1, 3},
    {2, 2, 0.0, pi / 2 + 0.3, 0, 2},      // e = 0 is the -h end
    {2, 2, 0.0, -pi / 2 + 0.3, 1, 6},     {2, 2, 0.0, 0.3, 1, 6},
    {2, 2, 0.0, pi / 2 + 0.3, 1, 7},      {2, 2, 0.0, pi + 0.3, 1, 7},
    {1, 4, 1.0, 1.0 + 3 * pi / 2 + 2 * pi * 2.5 / 4, 1, 8},
    {1, 4, 1.0, 1.0 + pi / 2 + 0.1, -1, 1},
    {1, 4, 1.0, 1.0 + pi / 2 + 2 * pi * 3.5 / 4, -1, 4},
    {2, 0, 0.0, 0.3, 1, -1},              {2, 0, 0.0, 0.3, -1, -1},
};

TEST(Capsule, EndSensorIndexTable) {
    for (const EndSensorCase& c : endSensorCases) {
        SCOPED_TRACE(::testing::Message() << "S " << c.S << " N " << c.N << " angle " << c.angle
                                          << " alpha " << c.alpha << " e " << c.e);
        auto capsule = makeCapsule({0.3, 0.1, {}, c.angle, c.S, c.N});
        // The length 2 is deliberate input variety: only the direction of v may affect the index.
        const Vec2 v(2.0 * std::cos(c.alpha), 2.0 * std::sin(c.alpha));
        EXPECT_EQ(capsule->endSensorIndex(v, c.e), c.index);
        EXPECT_EQ(capsuleEndSensor(v, c.e, c.angle, c.S, c.N), c.index);
    }
}

// ---- senseContact ----

struct SensedSide {
    bool edge;
    int sensor;
    // Last sensor of an edge run, which may be below the first when the run goes down; -1 for a
    // point side.
    int sensorEnd;
    double force;
};

struct SenseCase {
    const char* what;
    int S, N;
    std::vector<SensedSide> sides;
    // One expected value per sensor, so each row has 2 * (S + N) of them. In the run of four, 0.6
    // / 0.5 * 0.5 / 4 / 3 = 0.05 is the step, and k = 0 to 3 gives 0, 0.05, 0.1 and 0.15.
    std::vector<double> readings;
};

// Full scale 0.5. An edge side ramps force/fullScale·0.5/count/m·k over its run.
const SenseCase senseCases[] = {
    {"point side", 2, 2, {{false, 6, -1, 0.1}}, {0, 0, 0, 0, 0, 0, 0.2, 0}},
    {"point side capped at 1", 2, 2, {{false, 6, -1, 1.0}}, {0, 0, 0, 0, 0, 0, 1.0, 0}},
    {"edge run up", 2, 2, {{true, 4, 5, 0.1}}, {0, 0, 0, 0, 0, 0.05, 0, 0}},
    {"edge run down", 2, 2, {{true, 5, 4, 0.1}}, {0, 0, 0, 0, 0.05, 0, 0, 0}},
    {"a pair of opposite runs loads evenly", 2, 2, {{true, 4, 5, 0.1}, {true, 5, 4, 0.1}},
     {0, 0, 0, 0, 0.05, 0.05, 0, 0}},
    {"a run of four", 4, 1, {{true, 0, 3, 0.6}}, {0, 0.05, 0.1, 0.15, 0, 0, 0, 0, 0, 0}},
    {"an edge run capped at 1", 2, 2, {{true, 4, 5, 100.0}}, {0, 0, 0, 0, 0, 1.0, 0, 0}},
    // Our choice: a run of one sensor (m = 0) takes the total that
    // every ramp deposits, force/fullScale·0.25.
    {"a run of one sensor", 1, 1, {{true, 2, 2, 0.2}}, {0, 0, 0.1, 0}},
    {"a pair of runs of one sensor", 1, 1, {{true, 2, 2, 0.2}, {true, 2, 2, 0.2}},
     {0, 0, 0.2, 0}},
    {"no sensor", 2, 2, {{true, -1, -1, 0.3}, {false, -1, -1, 0.3}}, {0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(Capsule, SenseContactTable) {
    for (const SenseCase& c : senseCases) {
        SCOPED_TRACE(c.what);
        auto capsule = makeCapsule({0.3, 0.1, {}, 0.0, c.S, c.N});
        for (const SensedSide& s : c.sides) {
            const Vec2 n(0.0, 1.0);
            // Constructing the side attaches it to the capsule; no contact list is involved.
            // updateSensors finds it there, so the force has to be set before that call.
            BodyContact* side =
                s.edge ? new BodyContact(*capsule, +1, Vec2(), n, s.sensor, s.sensorEnd)
                       : new BodyContact(*capsule, +1, Vec2(), n, s.sensor);
            side->force = s.force;
        }
        capsule->updateSensors();
        ASSERT_EQ(capsule->sensors.size(), c.readings.size());
        for (std::size_t i = 0; i < c.readings.size(); ++i)
            EXPECT_TRUE(nearly(capsule->sensors[i], c.readings[i])) << "sensor " << i;
        // Clearing the contacts also resets the readings, so a sensor does not keep its last value
        // once the contact is gone.
        capsule->clearContacts();
        for (double reading : capsule->sensors) EXPECT_EQ(reading, 0.0);
    }
}

// ---- Capsule-ball: the capsule first, the ball second ----

struct CapsuleBallCase {
    const char* what;
    CapsuleSetup capsule;
    double ballRadius;
    Vec2 ball;
    // With 4 sensors each covers a quarter turn counted from angle 0: an arm pointing straight
    // down is at 270° and gives index 3, one pointing left is at 180° and gives 2.
    int ballSensors;  // phase 0
    bool touching;
    // Read only when touching is true; the other rows leave it empty.
    ContactExpectation contact;
};

const CapsuleSetup standard{};  // h 0.3, r 0.1 at the origin, angle 0, S 2, N 2
// The axis (c30, s30) turned by a further 90°, about (-0.5, 0.87).
const Vec2 leftOf30(-s30, c30);  // the left normal of a capsule turned by 30°

// A ball centre up to and including t = h or -h meets the straight side, and only beyond that a
// round end. The diagonal row lies 0.1 past the -h end and 0.1 below the axis, so the distance is
// sqrt(0.02) and the end formula applies. Touching rows with a gap, such as 0.2015 - 0.2 = 0.0015,
// have an overlap of 0: they are contacts but not yet sunk.
const CapsuleBallCase capsuleBallCases[] = {
    {"side, touching", standard, 0.1, {0.1, 0.2015}, 4, true,
     {{0.0, -1.0}, {{0.1, 0.1}, 0}, {{0.0, -0.1}, 3}, 0.0}},
    {"side, just not touching", standard, 0.1, {0.1, 0.2021}, 4, false, {}},
    {"side, sunk", standard, 0.1, {-0.2, -0.19}, 4, true,
     {{0.0, 1.0}, {{-0.2, -0.1}, 4}, {{0.0, 0.1}, 1}, flat(0.01, 0.1, 0.09)}},
    {"+h end, touching", standard, 0.1, {0.5015, 0.0}, 4, true,
     {{-1.0, 0.0}, {{0.4, 0.0}, 6}, {{-0.1, 0.0}, 2}, 0.0}},
    {"+h end, just not touching", standard, 0.1, {0.5021, 0.0}, 4, false, {}},
    {"-h end, sunk on a diagonal", standard, 0.1, {-0.4, -0.1}, 4, true,
     {{s2, s2}, {{-0.3 - 0.1 * s2, -0.1 * s2}, 2}, {{0.1 * s2, 0.1 * s2}, 0},
      round(0.2 - std::sqrt(0.02), std::sqrt(0.02), 0.1, 0.1)}},
    {"t = h exactly is a side contact", standard, 0.1, {0.3, 0.19}, 4, true,
     {{0.0, -1.0}, {{0.3, 0.1}, 0}, {{0.0, -0.1}, 3}, flat(0.01, 0.1, 0.09)}},
    {"t = -h exactly is a side contact", standard, 0.1, {-0.3, -0.15}, 4, true,
     {{0.0, 1.0}, {{-0.3, -0.1}, 4}, {{0.0, 0.1}, 1}, flat(0.05, 0.1, 0.05)}},
    {"turned by 30°, left side", {0.3, 0.1, {}, pi / 6, 2, 2}, 0.1,
     Vec2(c30, s30) * 0.1 + leftOf30 * 0.19, 4, true,
     {leftOf30 * -1.0, {Vec2(c30, s30) * 0.1 + leftOf30 * 0.1, 0}, {leftOf30 * -0.1, 3},
      flat(0.01, 0.1, 0.09)}},
    // Our choice: a centre on the axis takes the capsule's left
    // normal, so the point is on its right side, where c = 0 puts the sensor.
    {"ball centre on the axis", standard, 0.1, {0.1, 0.0}, 4, true,
     {{0.0, 1.0}, {{0.1, -0.1}, 5}, {{0.0, 0.1}, 1}, 0.0}},
    // Radius 0 keeps the gap exact: a gap of exactly contactTolerance is not a contact (<).
    {"gap exactly the tolerance", {0.3, 0.0, {}, 0.0, 2, 2}, 0.0, {0.0, contactTolerance}, 0,
     false, {}},
    {"gap one step below the tolerance", {0.3, 0.0, {}, 0.0, 2, 2}, 0.0,
     {0.0, std::nextafter(contactTolerance, 0.0)}, 0, true,
     {{0.0, -1.0}, {{0.0, 0.0}, 1}, {{0.0, 0.0}, -1}, 0.0}},
    // A capsule of length 0 keeps the end gap exact too.
    {"end gap exactly the tolerance", {0.0, 0.0, {}, 0.0, 2, 2}, 0.0, {contactTolerance, 0.0},
     0, false, {}},
    {"end gap one step below the tolerance", {0.0, 0.0, {}, 0.0, 2, 2}, 0.0,
     {-std::nextafter(contactTolerance, 0.0), 0.0}, 0, true,
     {{1.0, 0.0}, {{0.0, 0.0}, 2}, {{0.0, 0.0}, -1}, 0.0}},
};

TEST(Capsule, CapsuleBallTable) {
    for (const CapsuleBallCase& c : capsuleBallCases) {
        SCOPED_TRACE(c.what);
        auto capsule = makeCapsule(c.capsule);
        Ball ball(c.ballRadius, c.ball.x, c.ball.y, "ball", c.ballSensors, 0.0, 0.5, blackColour,
                  transparentColour);
        ContactList list;
        EXPECT_EQ(capsule->collideBall(ball, list), c.touching);
        // Stops the row before list[0] is read from an empty list.
        ASSERT_EQ(list.size(), c.touching ? 1u : 0u);
        if (c.touching) {
            expectContact(list[0], *capsule, ball, c.contact, 1e-9);
            // A ball centre on the axis has distance 0 to it, and dividing by that would give NaN;
            // the normal must come from the fallback instead.
            EXPECT_TRUE(finite(list[0].first->normal));
        }
    }
}

// ---- Capsule-border: the capsule first, the border second ----

struct CapsuleBorderCase {
    const char* what;
    CapsuleSetup capsule;
    Vec2 wallPoint;
    Vec2 wallNormal;
    // When both ends touch, the +h end comes first; the list is compared in that order.
    std::vector<ContactExpectation> contacts;
};

const Vec2 up(0.0, 1.0);
const Vec2 floorPoint(3.0, 0.0);
// A wall has no sensors, so its index is -1, and its arm is expected to be zero wherever the
// capsule touches it.
const SideExpectation wallSide{{0.0, 0.0}, -1};
const double tilt = std::asin(0.0025);  // end gaps 0.001 and 0.0025 at height 0.10175

SideExpectation edge(Vec2 arm, int sensor, int sensorEnd) { return {arm, sensor, sensorEnd, true}; }

// Both ends within the tolerance make two edge contacts on the side facing the wall, with sensor
// runs in opposite directions so that equal forces load the side evenly. Just one end within it
// makes a single point contact on that end's sensors. Lying 0.01 deep, each end takes half of
// depth times length, 0.01 * 0.3 = 0.003. Along the left wall the capsule's left side faces the
// wall, so the runs use sensors 0 and 1 instead of 4 and 5.
const CapsuleBorderCase capsuleBorderCases[] = {
    {"lying flat, resting", {0.3, 0.1, {2.0, 0.1}}, floorPoint, up,
     {{up, edge({0.3, -0.1}, 5, 4), wallSide, 0.0}, {up, edge({-0.3, -0.1}, 4, 5), wallSide, 0.0}}},
    {"lying flat, 0.0015 above", {0.3, 0.1, {2.0, 0.1015}}, floorPoint, up,
     {{up, edge({0.3, -0.1}, 5, 4), wallSide, 0.0}, {up, edge({-0.3, -0.1}, 4, 5), wallSide, 0.0}}},
    {"lying flat, 0.0021 above", {0.3, 0.1, {2.0, 0.1021}}, floorPoint, up, {}},
    {"lying flat, sunk 0.01", {0.3, 0.1, {2.0, 0.09}}, floorPoint, up,
     {{up, edge({0.3, -0.1}, 5, 4), wallSide, 0.003},
      {up, edge({-0.3, -0.1}, 4, 5), wallSide, 0.003}}},
    {"tilted: one end 0.001, the other 0.0025 above", {0.3, 0.1, {2.0, 0.10175}, tilt},
     floorPoint, up,
     {{up, {{-0.3 * std::cos(tilt), -0.3 * 0.0025 - 0.1}, 2}, wallSide, 0.0}}},
    {"tilted 30°, the -h end sunk", {0.3, 0.1, {2.0, 0.2}, pi / 6}, floorPoint, up,
     {{up, {{-0.3 * c30, -0.25}, 2}, wallSide, flat(0.05, 0.1, 0.05)}}},
    {"tilted -30°, the +h end sunk", {0.3, 0.1, {2.0, 0.2}, -pi / 6}, floorPoint, up,
     {{up, {{0.3 * c30, -0.25}, 6}, wallSide, flat(0.05, 0.1, 0.05)}}},
    {"standing on its -h end", {0.3, 0.1, {2.0, 0.4}, pi / 2}, floorPoint, up,
     {{up, {{0.0, -0.4}, 2}, wallSide, 0.0}}},
    {"along the left wall", {0.3, 0.1, {0.1, 2.0}, pi / 2}, {0.0, 2.0}, {1.0, 0.0},
     {{{1.0, 0.0}, edge({-0.1, 0.3}, 0, 1), wallSide, 0.0},
      {{1.0, 0.0}, edge({-0.1, -0.3}, 1, 0), wallSide, 0.0}}},
    {"lying flat, one side sensor each side", {0.3, 0.1, {2.0, 0.1}, 0.0, 1, 1}, floorPoint, up,
     {{up, edge({0.3, -0.1}, 2, 2), wallSide, 0.0}, {up, edge({-0.3, -0.1}, 2, 2), wallSide, 0.0}}},
    {"lying flat, no sensors", {0.3, 0.1, {2.0, 0.1}, 0.0, 0, 0}, floorPoint, up,
     {{up, edge({0.3, -0.1}, -1, -1), wallSide, 0.0},
      {up, edge({-0.3, -0.1}, -1, -1), wallSide, 0.0}}},
    // Radius 0 keeps the gaps exact: exactly contactTolerance is not a contact (<).
    {"gaps exactly the tolerance", {0.3, 0.0, {0.0, contactTolerance}}, {0.0, 0.0}, up, {}},
    {"gaps one step below the tolerance",
     {0.3, 0.0, {0.0, std::nextafter(contactTolerance, 0.0)}}, {0.0, 0.0}, up,
     {{up, edge({0.3, 0.0}, 5, 4), wallSide, 0.0}, {up, edge({-0.3, 0.0}, 4, 5), wallSide, 0.0}}},
    // Standing, r 0: the +h end's gap is exactly 0.002 (not touching), the -h end's 0.
    {"standing, one end gap exactly the tolerance", {0.001, 0.0, {0.0, 0.001}, pi / 2, 0, 0, true},
     {0.0, 0.0}, up, {{up, {{0.0, -0.001}, -1}, wallSide, 0.0}}},
};

TEST(Capsule, CapsuleBorderTable) {
    for (const CapsuleBorderCase& c : capsuleBorderCases) {
        SCOPED_TRACE(c.what);
        auto capsule = makeCapsule(c.capsule);
        Border wall(c.wallPoint.x, c.wallPoint.y, c.wallNormal.x, c.wallNormal.y, "wall");
        ContactList list;
        EXPECT_EQ(capsule->collideBorder(wall, list), !c.contacts.empty());
        ASSERT_EQ(list.size(), c.contacts.size());
        EXPECT_EQ(capsule->contacts.size(), c.contacts.size());
        // The wall gets a side for each contact too, although it does not react to them.
        EXPECT_EQ(wall.contacts.size(), c.contacts.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "contact " << i);
            expectContact(list[i], *capsule, wall, c.contacts[i], 1e-9);
        }
    }
}

TEST(Capsule, LyingOnAWallWithOneSensorASideLoadsIt) {
    // Both edge contacts are runs of one sensor (m = 0); each puts force/fullScale·0.25 on it.
    auto capsule = makeCapsule({0.3, 0.1, {2.0, 0.1}, 0.0, 1, 1});
    Border wall(3.0, 0.0, 0.0, 1.0, "bottom border");
    ContactList list;
    ASSERT_TRUE(capsule->collideBorder(wall, list));
    ASSERT_EQ(list.size(), 2u);
    // No solver runs here, so the forces are set by hand on the capsule's side of each contact.
    for (Contact& c : list) c.first->force = 0.2;
    capsule->updateSensors();
    // Sensor 2 is the right side's only one, at S + N = 2, and faces the floor at angle 0. Each
    // contact adds 0.2 / 0.5 * 0.25 = 0.1, so the two make 0.2, while the left side and both ends
    // stay at 0.
    EXPECT_TRUE(nearly(capsule->sensors[2], 0.2));
    EXPECT_EQ(capsule->sensors[0], 0.0);
    EXPECT_EQ(capsule->sensors[1], 0.0);
    EXPECT_EQ(capsule->sensors[3], 0.0);
}

}  // namespace
