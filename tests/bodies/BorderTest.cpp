/*
 * Checks that a wall takes part in collisions without ever being moved by them. The extents are
 * tested against the wall's point and normal, and then the calls of a normal step are made on a
 * wall with velocity, force and contacts set, to show that nothing changes. The last tests cover
 * what a wall leaves out: solver rows and contacts with other walls.
 */
#include "bodies/Border.h"

#include <gtest/gtest.h>

#include "bodies/Constants.h"
#include "dynamics/solver/ContactSolver.h"
#include "support/RecordingPainter.h"
#include "Expect.h"

namespace {

struct ExtentCase {
    const char* what;
    Vec2 point;
    Vec2 normal;
    Vec2 min;
    Vec2 max;
};

// Walls reach without limit, so their open sides use this same constant and can be compared
// exactly.
const double inf = infiniteExtent;

// The four walls of the demo take the half-plane behind them; a tilted wall the whole box.
const ExtentCase extentCases[] = {
    {"left border", {0.0, 2.0}, {1.0, 0.0}, {-inf, -inf}, {0.0, inf}},
    {"right border", {6.0, 2.0}, {-1.0, 0.0}, {6.0, -inf}, {inf, inf}},
    {"bottom border", {3.0, 0.0}, {0.0, 1.0}, {-inf, -inf}, {inf, 0.0}},
    {"upper border", {3.0, 4.0}, {0.0, -1.0}, {-inf, 4.0}, {inf, inf}},
    {"tilted", {1.0, 1.0}, {0.6, 0.8}, {-inf, -inf}, {inf, inf}},
};

// The normal points into the free space and the box lies on the other side: at x = 6 with normal
// (-1, 0) it runs from 6 to infinity.
TEST(Border, ExtentsAreTheHalfPlaneBehindAnAxisAlignedWall) {
    for (const ExtentCase& c : extentCases) {
        SCOPED_TRACE(c.what);
        Border wall(c.point.x, c.point.y, c.normal.x, c.normal.y, c.what);
        EXPECT_TRUE(wall.extentMin == c.min);
        EXPECT_TRUE(wall.extentMax == c.max);
        EXPECT_TRUE(wall.position == c.point);
        EXPECT_TRUE(wall.wallNormal == c.normal);
        EXPECT_EQ(wall.name, c.what);
    }
}

TEST(Border, IsAPassiveUndrawnImmovableWall) {
    Border wall(3.0, 0.0, 0.0, 1.0, "bottom border");
    EXPECT_EQ(wall.sensorCount, 0);
    EXPECT_EQ(wall.sensorFullScale, 0.5);
    EXPECT_TRUE(wall.lineColour == blackColour);
    EXPECT_TRUE(wall.fillColour == transparentColour);
    EXPECT_EQ(wall.mass, 0.0);
    EXPECT_EQ(wall.inertia, 0.0);

    RecordingPainter painter;
    wall.draw(painter);
    EXPECT_TRUE(painter.calls.empty());

    // With mass 0, dividing this force by the mass would give infinity, and integrating this
    // velocity would shift the wall to (3.02, 0.02). Both calls must leave it alone.
    wall.velocity = Vec2(1.0, 1.0);
    wall.force = Vec2(5.0, 5.0);
    wall.angularVelocity = 1.0;
    ContactList list;
    ContactSolver solver(list);
    wall.velocityFromForces(solver);
    wall.integrate(0.02);
    wall.undoIntegrate();
    EXPECT_TRUE(wall.position == Vec2(3.0, 0.0));
    EXPECT_EQ(wall.angle, 0.0);
    EXPECT_TRUE(wall.velocity == Vec2(1.0, 1.0));
    EXPECT_TRUE(wall.extentMax == Vec2(inf, 0.0));

    auto* side = new BodyContact(wall, -1, Vec2(), Vec2(0.0, 1.0), -1);
    side->force = 3.0;
    wall.applyContactForces(list);
    EXPECT_TRUE(wall.velocity == Vec2(1.0, 1.0));

    Vec2 local(9.0, 9.0);
    Body* hit = nullptr;
    EXPECT_FALSE(wall.hitTest(Vec2(3.0, 0.0), local, hit));
    EXPECT_FALSE(wall.hitTest(Vec2(3.0, -1.0), local, hit));
    EXPECT_EQ(hit, nullptr);
    EXPECT_TRUE(local == Vec2(9.0, 9.0));
}

// A wall has no mass to divide by, so its share of the matrix and of the free velocity is zero,
// and the entries stay as prepare left them.
TEST(Border, AddsNoRowsToTheSolver) {
    Border wall(3.0, 0.0, 0.0, 1.0, "bottom border");
    Border other(0.0, 2.0, 1.0, 0.0, "left border");
    ContactList list;
    auto* side = new BodyContact(wall, -1, Vec2(), Vec2(0.0, 1.0), -1);
    addContact(list, new BodyContact(other, +1, Vec2(), Vec2(0.0, 1.0), -1), side, 0.0);
    ContactSolver solver(list);
    solver.prepare();
    wall.addContactRows(solver, *side);
    EXPECT_EQ(solver.entry(0, 0), 0.0);
    EXPECT_EQ(solver.freeVelocity[0], 0.0);
}

// The boxes of these two walls overlap in the corner where x and y are both negative, so comparing
// extents would not keep them apart; the collision test itself has to refuse.
TEST(Border, TwoBordersNeverTouch) {
    Border left(0.0, 2.0, 1.0, 0.0, "left border");
    Border bottom(3.0, 0.0, 0.0, 1.0, "bottom border");
    ContactList list;
    EXPECT_FALSE(left.collideBorder(bottom, list));
    EXPECT_FALSE(left.collide(bottom, list));
    EXPECT_FALSE(bottom.collide(left, list));
    EXPECT_FALSE(left.collide(left, list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(left.contacts.empty());
    EXPECT_TRUE(bottom.contacts.empty());
}

}  // namespace
