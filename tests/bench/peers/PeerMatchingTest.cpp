#include "bench/peers/PeerMatching.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/Spring.h"
#include "support/ProbeBody.h"

namespace {

bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 + 1e-12 * std::fabs(b); }

// With springs as forces the peers must do the work this program does: with no
// damping, the force on each end is the one our own spring puts there.
TEST(PeerMatchingTest, UndampedSpringForceIsOurSpringLaw) {
    struct Case {
        const char* what;
        Vec2 a, b;
        double restLength, stiffness;
    };
    const Case cases[] = {
        {"stretched", Vec2(0.0, 0.0), Vec2(1.0, 0.0), 0.5, 3.0},
        {"compressed", Vec2(0.2, 0.1), Vec2(0.3, 0.6), 2.0, 12.0},
        {"at rest length", Vec2(1.0, 1.0), Vec2(4.0, 5.0), 5.0, 7.0},
        {"a creature's chord", Vec2(0.4, 0.0), Vec2(0.123, 0.381), 0.2253, 3.0},
        {"coincident ends", Vec2(2.0, 2.0), Vec2(2.0, 2.0), 0.3, 3.0},
    };
    for (const Case& c : cases) {
        ProbeBody a("a", c.a, Vec2(0.1, 0.1));
        ProbeBody b("b", c.b, Vec2(0.1, 0.1));
        Spring(a, b, c.restLength, c.stiffness).applyForce();
        const Vec2 f = peers::springForce(c.a, c.b, Vec2(), Vec2(), c.restLength, c.stiffness, 0.0);
        EXPECT_TRUE(near(f.x, a.force.x) && near(f.y, a.force.y))
            << c.what << ": " << f.x << ", " << f.y << " against " << a.force.x << ", " << a.force.y;
        EXPECT_TRUE(near(-f.x, b.force.x) && near(-f.y, b.force.y)) << c.what;
    }
}

// The damping acts along the spring only and resists the ends' parting or closing;
// turning about each other is left alone, as a distance constraint leaves it.
TEST(PeerMatchingTest, DampingResistsOnlyMotionAlongTheSpring) {
    struct Case {
        const char* what;
        Vec2 velocityA, velocityB;
        Vec2 forceOnA;
    };
    // A at (0, 0), B at (2, 0) at rest length: only the damping of 0.5 acts.
    const Case cases[] = {
        {"parting", Vec2(-1.0, 0.0), Vec2(1.0, 0.0), Vec2(1.0, 0.0)},
        {"closing", Vec2(0.5, 0.0), Vec2(0.0, 0.0), Vec2(-0.25, 0.0)},
        {"turning", Vec2(0.0, -1.0), Vec2(0.0, 1.0), Vec2()},
        {"moving together", Vec2(3.0, -2.0), Vec2(3.0, -2.0), Vec2()},
    };
    for (const Case& c : cases) {
        const Vec2 f = peers::springForce(Vec2(0.0, 0.0), Vec2(2.0, 0.0), c.velocityA, c.velocityB, 2.0, 5.0, 0.5);
        EXPECT_TRUE(near(f.x, c.forceOnA.x) && near(f.y, c.forceOnA.y)) << c.what << ": " << f.x << ", " << f.y;
    }
}

}  // namespace
