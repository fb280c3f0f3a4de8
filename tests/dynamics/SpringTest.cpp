/*
 * Checks that a spring adds equal and opposite forces to its two bodies along the line between
 * their centres, and that it can be copied and drawn. The force on A is stiffness * (distance -
 * restLength) towards B, so a negative value pushes the bodies apart. Forces accumulate across
 * calls and springs, and clearing them is not the spring's job.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/Spring.h"
#include "support/ProbeBody.h"
#include "support/RecordingPainter.h"

namespace {

bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 + 1e-12 * std::fabs(b); }

struct SpringCase {
    const char* what;
    Vec2 a, b;
    double restLength, stiffness;
    Vec2 forceOnA;  // B gets the opposite
};

TEST(SpringTest, ForceAlongTheCentreLine) {
    // For the diagonal row the distance is 5, so 1 * (5 - 10) = -5 along the unit vector (-0.6,
    // -0.8) from A to B gives (3, 4) on A.
    const SpringCase cases[] = {
        {"stretched pulls together", Vec2(0.0, 0.0), Vec2(1.0, 0.0), 0.5, 3.0, Vec2(1.5, 0.0)},
        {"compressed pushes apart", Vec2(0.0, 0.0), Vec2(0.0, 0.5), 2.0, 2.0, Vec2(0.0, -3.0)},
        {"at rest length nothing", Vec2(1.0, 1.0), Vec2(4.0, 5.0), 5.0, 7.0, Vec2()},
        {"diagonal", Vec2(3.0, 4.0), Vec2(0.0, 0.0), 10.0, 1.0, Vec2(3.0, 4.0)},
        // Coincident centres give no direction: no force instead of NaN.
        {"zero length", Vec2(2.0, 2.0), Vec2(2.0, 2.0), 0.3, 3.0, Vec2()},
    };
    for (const SpringCase& c : cases) {
        ProbeBody a("a", c.a, Vec2(0.1, 0.1));
        ProbeBody b("b", c.b, Vec2(0.1, 0.1));
        Spring spring(a, b, c.restLength, c.stiffness);
        spring.applyForce();
        EXPECT_TRUE(near(a.force.x, c.forceOnA.x) && near(a.force.y, c.forceOnA.y))
            << c.what << ": " << a.force.x << ", " << a.force.y;
        EXPECT_TRUE(near(b.force.x, -c.forceOnA.x) && near(b.force.y, -c.forceOnA.y)) << c.what;
        EXPECT_FALSE(std::isnan(a.force.x) || std::isnan(a.force.y) || std::isnan(b.force.x)) << c.what;
        // The force acts through the centre, so it must not turn the body.
        EXPECT_EQ(a.torque, 0.0);
    }
}

TEST(SpringTest, ForcesAddUpAndAccumulatorsAreLeftToTheBody) {
    ProbeBody a("a", Vec2(0.0, 0.0), Vec2(0.1, 0.1));
    ProbeBody b("b", Vec2(1.0, 0.0), Vec2(0.1, 0.1));
    ProbeBody c("c", Vec2(0.0, 1.0), Vec2(0.1, 0.1));
    a.force = Vec2(10.0, 10.0);
    Spring ab(a, b, 0.5, 3.0);
    Spring ac(a, c, 0.5, 2.0);
    ab.applyForce();
    ac.applyForce();
    // Starting from (10, 10), ab adds 3 * 0.5 = 1.5 in x and ac adds 2 * 0.5 = 1 in y. Applying ab
    // again brings x to 13.
    EXPECT_TRUE(near(a.force.x, 11.5) && near(a.force.y, 11.0));
    ab.applyForce();
    EXPECT_TRUE(near(a.force.x, 13.0));
}

TEST(SpringTest, CopiesShareTheEndsAndDrawLinesBetweenCentres) {
    ProbeBody a("a", Vec2(0.25, 0.5), Vec2(0.1, 0.1));
    ProbeBody b("b", Vec2(1.1, 2.3), Vec2(0.1, 0.1));
    const Spring original(a, b, 1.0, 3.0);
    Spring copy = original;
    // The rest length belongs to each copy, while the ends are pointers to the same bodies.
    copy.restLength = 2.0;
    EXPECT_EQ(copy.bodyA, &a);
    EXPECT_EQ(copy.bodyB, &b);
    EXPECT_EQ(original.restLength, 1.0);

    RecordingPainter painter;
    original.draw(painter);
    ASSERT_EQ(painter.calls.size(), 1u);
    EXPECT_EQ(painter.calls[0].name, "drawLine");
    // The float literals matter: 1.1f widened to double is not 1.1, so this expects coordinates
    // narrowed to float before they reach the painter.
    EXPECT_EQ(painter.calls[0].args, (std::vector<double>{0.25f, 0.5f, 1.1f, 2.3f}));
}

}  // namespace
