/*
 * Checks a body's step one call at a time: fields are set by hand, one method runs, and the
 * results are compared. A bare subclass shows what the base class does alone, and a Ball is used
 * where contact forces must reach the sensors. Contact sides attach themselves to the body they
 * are built with and belong to it, so the tests create them with new and never delete them. The
 * solver is a mere argument in the velocity test, but the matrix test must give it indexed
 * contacts and prepare it before any rows are added.
 */
#include "bodies/Body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "bodies/Ball.h"
#include "bodies/CollisionGeometry.h"
#include "bodies/Constants.h"
#include "draw/Colour.h"
#include "dynamics/solver/ContactSolver.h"
#include "Expect.h"

namespace {

// A body with only the Body defaults: no shape, no collision test.
class PlainBody : public Body {
public:
    // Sides that name a sensor need a body with that many sensors, so the count can be passed in;
    // the default of none suits sides built with sensor -1.
    explicit PlainBody(int sensorCount = 0)
        : Body("plain", sensorCount, 0.5, blackColour, transparentColour) {}
    void draw(Painter&) override {}
    bool collide(Body&, ContactList&) override { return false; }
};

TEST(Body, ConstructionGivesTheStartingState) {
    PlainBody body;
    EXPECT_TRUE(body.position == Vec2());
    EXPECT_TRUE(body.velocity == Vec2());
    EXPECT_EQ(body.mass, 0.0);
    EXPECT_EQ(body.angle, 0.0);
    EXPECT_EQ(body.inertia, 0.0);
    EXPECT_TRUE(body.extentMin == Vec2(-infiniteExtent, -infiniteExtent));
    EXPECT_TRUE(body.extentMax == Vec2(infiniteExtent, infiniteExtent));
    EXPECT_TRUE(body.contacts.empty());
    EXPECT_EQ(body.name, "plain");
    EXPECT_EQ(body.sensorCount, 0);
    EXPECT_TRUE(body.sensors.empty());
    EXPECT_EQ(body.sensorFullScale, 0.5);
    EXPECT_FALSE(body.isBall());

    // Mass and inertia are 0 until computed, so tests that divide by them set them first. The
    // default ignores its argument, here 123, and gives 1 for both.
    body.computeMass(123.0);
    body.computeInertia();
    EXPECT_EQ(body.mass, 1.0);
    EXPECT_EQ(body.inertia, 1.0);

    // Starting from 7, 7 instead of zero shows that a miss leaves the output untouched.
    Vec2 local(7.0, 7.0);
    Body* hit = nullptr;
    EXPECT_FALSE(body.hitTest(Vec2(), local, hit));
    EXPECT_TRUE(local == Vec2(7.0, 7.0));
    EXPECT_EQ(hit, nullptr);
}

struct WrapCase {
    const char* what;
    double angleBefore;
    double angleAfter;
};

// The range is closed at both ends: zero and a full turn are the same direction, yet neither is
// changed into the other. The results are compared exactly, so one turn too many or too few must
// be corrected without extra rounding.
const WrapCase wrapCases[] = {
    {"above a full turn", 6.5, 6.5 - fullTurn},
    {"below zero", -0.1, -0.1 + fullTurn},
    {"exactly a full turn is kept", fullTurn, fullTurn},
    {"zero is kept", 0.0, 0.0},
};

TEST(Body, IntegrateWrapsTheAngleIntoZeroToAFullTurn) {
    for (const WrapCase& c : wrapCases) {
        SCOPED_TRACE(c.what);
        PlainBody body;
        body.angle = c.angleBefore;  // no spin: the angle ends the step where it started
        body.integrate(0.02);
        // The previous angle is kept as it was, not wrapped: 6.5 stays 6.5.
        EXPECT_EQ(body.previousAngle, c.angleBefore);
        EXPECT_EQ(body.angle, c.angleAfter);
        EXPECT_GE(body.angle, 0.0);
        EXPECT_LE(body.angle, fullTurn);
    }
}

// Angles far out of range (a spin that exploded, a wild drag) are wrapped in
// constant time instead of by a loop that ran for seconds at 1e10 and forever
// past 2^53; non-finite angles come out as NaN for the callers' checks.
TEST(Body, IntegrateWrapsHugeAnglesAtOnceAndNonFiniteOnesToNaN) {
    // Three turns and 0.25 must come out near 0.25, and minus five turns less 0.5 near a full turn
    // less 0.5. The remainder makes angles on either side of the zero mark count as close. The
    // tolerance grows with the input, to about 1e-5 at 1e10; at 1e20 it is wider than a turn, so
    // there the range checks alone decide.
    const double huge[] = {3 * fullTurn + 0.25, -5 * fullTurn - 0.5, 1e10, -1e10, 1e20, -1e300};
    for (const double before : huge) {
        SCOPED_TRACE(before);
        PlainBody body;
        body.angle = before;
        body.integrate(0.02);
        EXPECT_GE(body.angle, 0.0);
        EXPECT_LE(body.angle, fullTurn);
        // Same place on the circle, up to the rounding of the reduction.
        EXPECT_NEAR(std::remainder(body.angle - std::fmod(before, fullTurn), fullTurn), 0.0,
                    1e-15 * std::max(1.0, std::fabs(before)));
    }
    // NaN equals nothing, itself included, so isnan has to be asked; the range checks above would
    // fail on it.
    for (const double before : {std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::nan("")}) {
        PlainBody body;
        body.angle = before;
        body.integrate(0.02);
        EXPECT_TRUE(std::isnan(body.angle)) << before;
    }
}

// The sensor rings turn with the body: any angle, however large or broken,
// gives an index within the ring.
TEST(Body, SensorIndicesStayInRangeForAnyAngle) {
    // Converting a NaN or an oversized double to int is undefined in C++, so the angle has to be
    // dealt with before an index is made of it. The ball's 8 sensors allow 0 to 7; the capsule
    // end's 6 sensors, starting at 4, allow 4 to 9.
    const double angles[] = {0.0, 1e10, -1e15, 1e300, std::numeric_limits<double>::infinity(),
                             std::nan("")};
    for (const double angle : angles) {
        SCOPED_TRACE(angle);
        const int ball = ballSensor(Vec2(0.1, 0.05), angle, 0.3, 8);
        EXPECT_GE(ball, 0);
        EXPECT_LT(ball, 8);
        const int end = capsuleEndSensor(Vec2(-0.1, 0.02), -1, angle, 4, 6);
        EXPECT_GE(end, 4);
        EXPECT_LT(end, 4 + 6);
    }
}

// With a step of 0.02 the body goes from (1, 2) to (1.01, 1.98) and its angle from 1 to 1.005.
TEST(Body, IntegrateMovesByVelocityTimesTheStep) {
    PlainBody body;
    body.position = Vec2(1.0, 2.0);
    body.velocity = Vec2(0.5, -1.0);
    body.angle = 1.0;
    body.angularVelocity = 0.25;
    const double dt = 0.02;
    body.integrate(dt);
    EXPECT_TRUE(body.previousPosition == Vec2(1.0, 2.0));
    EXPECT_TRUE(body.position == Vec2(1.0 + 0.5 * dt, 2.0 - 1.0 * dt));
    EXPECT_EQ(body.previousAngle, 1.0);
    EXPECT_EQ(body.angle, 1.0 + 0.25 * dt);
}

// The step leads to x = 1.3 and angle 1.2. Exact equality afterwards calls for the stored place,
// since subtracting the motion again could leave a rounding error.
TEST(Body, UndoIntegrateRestoresThePreviousPlace) {
    PlainBody body;
    body.position = Vec2(1.0, 1.0);
    body.velocity = Vec2(3.0, 0.0);
    body.angle = 1.0;
    body.angularVelocity = 2.0;
    body.integrate(0.1);
    body.undoIntegrate();
    EXPECT_TRUE(body.position == Vec2(1.0, 1.0));
    EXPECT_EQ(body.angle, 1.0);
}

TEST(Body, VelocityFromForcesUsesOnlyThisStepsForce) {
    PlainBody body;
    body.mass = 2.0;
    body.inertia = 0.5;
    body.velocity = Vec2(9.0, 9.0);
    body.angularVelocity = 9.0;
    body.force = Vec2(2.0, -4.0);
    body.torque = 3.0;
    ContactList list;
    ContactSolver solver(list);

    body.velocityFromForces(solver);
    EXPECT_TRUE(body.velocity == Vec2(1.0, -2.0));
    EXPECT_EQ(body.angularVelocity, 6.0);
    EXPECT_TRUE(body.force == Vec2());
    EXPECT_EQ(body.torque, 0.0);

    // No force in the next step: the body stops, whatever it did before.
    body.velocityFromForces(solver);
    EXPECT_TRUE(body.velocity == Vec2());
    EXPECT_EQ(body.angularVelocity, 0.0);
}

// Unlike velocityFromForces, this adds to the velocity already there. The +1 side adds 0.1 / 2
// along its normal and the -1 side takes away 0.2 / 2 along its own, which turns (1, 0) into
// (0.94, -0.03). The sensors ignore the sign: both readings are positive, 0.2 and 0.4.
TEST(Body, ApplyContactForcesAddsEverySideAndFeedsTheSensors) {
    // A ball, so that updateSensors reaches a real senseContact.
    Ball ball(0.5, 0.0, 0.0, "ball", 4, 0.0, 0.5, blackColour, transparentColour);
    ball.mass = 2.0;
    ball.inertia = 0.5;
    ball.velocity = Vec2(1.0, 0.0);
    ball.angularVelocity = 0.5;
    auto* pushed = new BodyContact(ball, +1, Vec2(0.0, -0.5), Vec2(0.0, 1.0), 3);
    auto* pulled = new BodyContact(ball, -1, Vec2(0.5, 0.0), Vec2(0.6, 0.8), 0);
    pushed->force = 0.1;
    pulled->force = 0.2;
    ContactList list;

    ball.applyContactForces(list);
    const Vec2 expectedVelocity = Vec2(1.0, 0.0) + Vec2(0.0, 1.0) * (0.1 / 2.0) +
                                  Vec2(0.6, 0.8) * (-0.2 / 2.0);
    EXPECT_TRUE(nearly(ball.velocity, expectedVelocity));
    const double expectedSpin = 0.5 + pushed->armCrossNormal * 0.1 / 0.5 -
                                pulled->armCrossNormal * 0.2 / 0.5;
    EXPECT_TRUE(nearly(ball.angularVelocity, expectedSpin));
    EXPECT_TRUE(nearly(ball.sensors[3], 0.1 / 0.5));
    EXPECT_TRUE(nearly(ball.sensors[0], 0.2 / 0.5));
    EXPECT_EQ(ball.sensors[1], 0.0);

    // clearContacts deletes the sides (ASan would report a leak) and zeroes the readings.
    ball.clearContacts();
    EXPECT_TRUE(ball.contacts.empty());
    for (double reading : ball.sensors) EXPECT_EQ(reading, 0.0);
}

TEST(Body, SidesLeftAtDestructionAreDeletedByTheBody) {
    auto* body = new PlainBody(2);
    new BodyContact(*body, +1, Vec2(1.0, 0.0), Vec2(0.0, 1.0), 0);
    new BodyContact(*body, -1, Vec2(0.0, 1.0), Vec2(1.0, 0.0), 1, 0);
    EXPECT_EQ(body->contacts.size(), 2u);
    delete body;  // under ASan a leaked side fails the run
}

// The body is the first side of one contact and the second of the other, so both signs are
// covered. For the cross entry the normals give 0.8 / 2 = 0.4 and the arms 0.1 * -0.3 / 0.25 =
// -0.12; the opposite signs turn their sum into -0.28.
TEST(Body, AddContactRowsFillsBothRowsAndColumnsOfItsSides) {
    PlainBody body;
    body.mass = 2.0;
    body.inertia = 0.25;
    body.velocity = Vec2(1.0, -1.0);
    body.angularVelocity = 3.0;
    PlainBody other;  // bears the other sides; adds no rows here
    other.mass = 1.0;
    other.inertia = 1.0;
    ContactList list;
    auto* c0 = new BodyContact(body, +1, Vec2(0.1, 0.2), Vec2(0.0, 1.0), -1);
    auto* c1 = new BodyContact(body, -1, Vec2(-0.3, 0.1), Vec2(0.6, 0.8), -1);
    addContact(list, c0, new BodyContact(other, -1, Vec2(), Vec2(0.0, 1.0), -1), 0.0);
    addContact(list, new BodyContact(other, +1, Vec2(), Vec2(0.6, 0.8), -1), c1, 0.0);
    // The list entry and both its sides must agree on the index before rows are added, because it
    // selects the row and column.
    c0->index = list[0].index = list[0].second->index = 0;
    c1->index = list[1].index = list[1].first->index = 1;

    ContactSolver solver(list);
    // Prepare sizes the system for the contacts in the list, so it comes before the rows.
    solver.prepare();
    ASSERT_EQ(solver.count, 2);
    body.addContactRows(solver, *c0);
    body.addContactRows(solver, *c1);

    auto entry = [&](const BodyContact& c, const BodyContact& q) {
        return c.sign * q.sign *
               (dot(q.normal, c.normal) / body.mass +
                q.armCrossNormal * c.armCrossNormal / body.inertia);
    };
    EXPECT_TRUE(nearly(solver.entry(0, 0), entry(*c0, *c0)));
    EXPECT_TRUE(nearly(solver.entry(0, 1), entry(*c0, *c1)));
    EXPECT_TRUE(nearly(solver.entry(1, 0), entry(*c1, *c0)));
    EXPECT_TRUE(nearly(solver.entry(1, 1), entry(*c1, *c1)));
    // Exact on purpose: the matrix must be symmetric to the last bit, not just nearly.
    EXPECT_EQ(solver.entry(0, 1), solver.entry(1, 0));
    // Opposite signs: the cross terms are negative for these normals.
    EXPECT_LT(solver.entry(0, 1), 0.0);
    EXPECT_TRUE(nearly(solver.freeVelocity[0],
                       +1 * (dot(body.velocity, c0->normal) + 3.0 * c0->armCrossNormal)));
    EXPECT_TRUE(nearly(solver.freeVelocity[1],
                       -1 * (dot(body.velocity, c1->normal) + 3.0 * c1->armCrossNormal)));
}

}  // namespace
