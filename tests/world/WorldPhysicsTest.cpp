#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"
#include "support/Scenes.h"

// Whole scenes stepped headless, with seeded controllers, checked the way a user
// would judge them: nothing leaves the arena, nothing sinks into anything else,
// dragged bodies stop at walls and push other bodies, creatures keep their shape.

namespace {

// Bounds measured on these scenes and set a little above the largest value seen.
// The dynamics are first order, so a body moves force/mass·dt per step and can
// sink into another within one step before a contact holds it; the overlap
// penalty then pushes it out over a few dozen steps. Deep overlaps come from fast
// motion: creatures squeezing past each other, or a cursor far from its body.
//
// Demo scene, 10,000 steps, seeds 12345, 1, 977, 5, 6, 7: deepest overlap of any
// two shapes 0.083 to 0.113 (always between creature balls and balls), deeper
// than 0.05 in at most 1.6 % of the steps.
constexpr double demoPenetrationBound = 0.15;  // world units
constexpr double demoDeepFractionBound = 0.03;  // of steps deeper than 0.05
// Same runs: largest |length - rest| / rest of any creature spring 0.79 to 1.58,
// when two rings tangle or a ring is pinned against a wall. The springs are soft
// (stiffness 3 against controller pushes of up to 0.5 per ball), so the ring
// bends a lot, but it never turns inside out.
constexpr double springStrainBound = 2.0;
// Mouse drags: a body arriving at speed v moves v·dt in the step before the
// contact holds it, so it sinks in by about that much at most. Measured for a
// cursor moving at 0.5, 2 and 4 units/s: 0.008, 0.026 and 0.060; for a cursor
// that jumps 1.5 to 2 units ahead of its body (arrival at up to 8 units/s): 0.118.
double dragPenetrationBound(double cursorSpeed) { return cursorSpeed * 0.02 + 0.02; }
constexpr double suddenDragPenetrationBound = 0.15;

double pointSegmentDistance(const Vec2& p, const Vec2& a, const Vec2& b) {
    const Vec2 ab = b - a;
    const double len2 = dot(ab, ab);
    double t = len2 > 0.0 ? dot(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return (p - (a + ab * t)).length();
}

bool segmentsCross(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// A ball or a capsule as a segment swept by a disc (a ball's segment is a point).
struct Round {
    Vec2 a, b;
    double radius;
};

bool asRound(const Body* body, Round& out) {
    if (auto* ball = dynamic_cast<const Ball*>(body)) {
        out = {ball->position, ball->position, ball->radius};
        return true;
    }
    if (auto* capsule = dynamic_cast<const Capsule*>(body)) {
        const Vec2 half = Vec2(std::cos(capsule->angle), std::sin(capsule->angle)) * capsule->halfLength;
        out = {capsule->position - half, capsule->position + half, capsule->radius};
        return true;
    }
    return false;
}

// How deep two round shapes sink into each other; negative when apart.
double penetration(const Round& r, const Round& s) {
    const double d = segmentsCross(r.a, r.b, s.a, s.b)
                         ? 0.0
                         : std::min({pointSegmentDistance(r.a, s.a, s.b), pointSegmentDistance(r.b, s.a, s.b),
                                     pointSegmentDistance(s.a, r.a, r.b), pointSegmentDistance(s.b, r.a, r.b)});
    return r.radius + s.radius - d;
}

// How deep a round shape sinks into a wall; negative when apart.
double penetration(const Round& r, const Border& wall) {
    return r.radius - std::min(dot(r.a - wall.position, wall.wallNormal), dot(r.b - wall.position, wall.wallNormal));
}

struct Measures {
    double deepest = -1.0;     // largest penetration of any two leaves
    double strain = 0.0;       // largest relative spring stretch or squeeze
    bool finite = true;
    bool insideArena = true;
    bool ringsUpright = true;  // no creature ring turned inside out
};

void measure(const World& world, double width, double height, Measures& m) {
    std::vector<Round> rounds;
    std::vector<const Border*> walls;
    for (const Body* p : world.leafBodies) {
        if (!std::isfinite(p->position.x) || !std::isfinite(p->position.y) || !std::isfinite(p->angle))
            m.finite = false;
        Round r;
        if (asRound(p, r)) {
            rounds.push_back(r);
            if (p->position.x < 0.0 || p->position.x > width || p->position.y < 0.0 || p->position.y > height)
                m.insideArena = false;
        } else if (auto* wall = dynamic_cast<const Border*>(p)) {
            walls.push_back(wall);
        }
    }
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        for (std::size_t j = i + 1; j < rounds.size(); ++j) m.deepest = std::max(m.deepest, penetration(rounds[i], rounds[j]));
        for (const Border* wall : walls) m.deepest = std::max(m.deepest, penetration(rounds[i], *wall));
    }
    for (const Body* body : world.bodies) {
        const auto* creature = dynamic_cast<const Creature*>(body);
        if (!creature) continue;
        for (const Spring& s : creature->springs) {
            const double len = (s.bodyA->position - s.bodyB->position).length();
            m.strain = std::max(m.strain, std::fabs(len - s.restLength) / s.restLength);
        }
        double area = 0.0;
        const auto& ring = creature->members;
        for (std::size_t k = 0; k < ring.size(); ++k)
            area += cross(ring[k]->position, ring[(k + 1) % ring.size()]->position);
        if (area <= 0.0) m.ringsUpright = false;
    }
}

Vec2 centroid(const Creature& creature) {
    Vec2 sum;
    for (const Body* m : creature.members) sum += m->position;
    return sum * (1.0 / static_cast<double>(creature.members.size()));
}

class DemoRunTest : public ::testing::TestWithParam<unsigned int> {};

TEST_P(DemoRunTest, TenThousandStepsStayInsideApartAndInShape) {
    auto world = makeDemoWorld(GetParam());
    const Vec2 start0 = centroid(*dynamic_cast<Creature*>(world->bodies[4]));
    const Vec2 start1 = centroid(*dynamic_cast<Creature*>(world->bodies[5]));
    Measures m;
    double travelled = 0.0;
    int deepSteps = 0;
    for (int i = 0; i < 10000; ++i) {
        world->step();
        Measures now;
        measure(*world, 6.0, 4.0, now);
        ASSERT_TRUE(now.finite) << "step " << i;
        ASSERT_TRUE(now.insideArena) << "step " << i;
        ASSERT_TRUE(now.ringsUpright) << "step " << i;
        m.deepest = std::max(m.deepest, now.deepest);
        m.strain = std::max(m.strain, now.strain);
        if (now.deepest > 0.05) ++deepSteps;
        if (i % 500 == 499) {
            travelled = std::max({travelled, (centroid(*dynamic_cast<Creature*>(world->bodies[4])) - start0).length(),
                                  (centroid(*dynamic_cast<Creature*>(world->bodies[5])) - start1).length()});
        }
    }
    RecordProperty("deepestPenetration", std::to_string(m.deepest));
    RecordProperty("largestSpringStrain", std::to_string(m.strain));
    EXPECT_LT(m.deepest, demoPenetrationBound);
    EXPECT_LT(deepSteps, demoDeepFractionBound * 10000);
    EXPECT_LT(m.strain, springStrainBound);
    EXPECT_GT(travelled, 1.0) << "the creatures should actually get about";
}

INSTANTIATE_TEST_SUITE_P(Seeds, DemoRunTest, ::testing::Values(defaultSceneSeed, 1u, 977u));

std::vector<double> state(const World& world) {
    std::vector<double> out;
    for (const Body* b : world.leafBodies) {
        out.insert(out.end(), {b->position.x, b->position.y, b->angle, b->velocity.x, b->velocity.y});
    }
    return out;
}

// All controllers draw from one generator, so worlds are built and run one after
// the other: two worlds stepped in turn would share its sequence.
std::vector<double> runDemo(unsigned int seed, int steps) {
    auto world = makeDemoWorld(seed);
    runSteps(*world, steps);
    return state(*world);
}

TEST(WorldDeterminismTest, SameSeedSameStateOtherSeedOtherState) {
    const auto first = runDemo(42, 2000);
    EXPECT_EQ(first, runDemo(42, 2000));
    EXPECT_NE(first, runDemo(43, 2000));
}

// A ball in an otherwise empty arena, grabbed at its centre.
class DragTest : public ::testing::Test {
protected:
    std::unique_ptr<World> world = makeArena(6.0, 4.0);

    Ball* addBall(double r, double x, double y) {
        auto* ball = new Ball(r, x, y, "ball", 0, 0.0, 0.5, blackColour, transparentColour);
        world->addBody(ball);
        return ball;
    }
};

TEST_F(DragTest, BallThrownAtAWallStopsThereAndIsPushedBackOut) {
    Ball* ball = addBall(0.1, 5.0, 2.0);
    world->leftButtonDown(5.0f, 2.0f);
    ASSERT_EQ(world->draggedBody, ball);
    world->mouseMoved(6.5f, 2.0f);  // the cursor jumps on past the wall
    double furthest = 0.0;
    for (int i = 0; i < 300; ++i) {
        world->step();
        furthest = std::max(furthest, ball->position.x);
    }
    EXPECT_LT(furthest, 5.9 + suddenDragPenetrationBound);
    // Held against the wall, it settles touching it.
    EXPECT_NEAR(ball->position.x, 5.9, 0.003);
    EXPECT_NEAR(ball->position.y, 2.0, 1e-9);

    // Let go: it stays where it is, but for the last of the overlap.
    world->leftButtonUp(6.5f, 2.0f);
    const double released = ball->position.x;
    runSteps(*world, 50);
    EXPECT_LE(ball->position.x, released);
    EXPECT_NEAR(ball->position.x, 5.9, 0.003);
}

TEST_F(DragTest, BallDraggedTowardsAWallStopsAtTheWall) {
    for (double speed : {0.5, 2.0, 4.0}) {  // cursor speed in units per second
        world = makeArena(6.0, 4.0);
        Ball* ball = addBall(0.1, 5.0, 2.0);
        world->leftButtonDown(5.0f, 2.0f);
        double furthest = 0.0;
        for (int i = 0; i < 600; ++i) {
            world->mouseMoved(static_cast<float>(std::min(7.0, 5.0 + speed * 0.02 * (i + 1))), 2.0f);
            world->step();
            furthest = std::max(furthest, ball->position.x);
        }
        EXPECT_LT(furthest, 5.9 + dragPenetrationBound(speed)) << speed;
        EXPECT_NEAR(ball->position.x, 5.9, 0.003) << speed;
    }
}

TEST_F(DragTest, BallDraggedIntoAnotherPushesItAlong) {
    struct Case {
        double speed;  // cursor speed in units per second; large: the cursor jumps
        double bound;
    };
    for (const Case& c : {Case{0.5, dragPenetrationBound(0.5)}, Case{2.0, dragPenetrationBound(2.0)},
                          Case{4.0, dragPenetrationBound(4.0)}, Case{100.0, suddenDragPenetrationBound}}) {
        world = makeArena(6.0, 4.0);
        Ball* pushed = addBall(0.2, 2.5, 2.0);
        Ball* dragged = addBall(0.1, 2.0, 2.0);
        world->leftButtonDown(2.0f, 2.0f);
        ASSERT_EQ(world->draggedBody, dragged);
        double deepest = 0.0;
        for (int i = 0; i < 400; ++i) {
            world->mouseMoved(static_cast<float>(std::min(4.0, 2.0 + c.speed * 0.02 * (i + 1))), 2.0f);
            world->step();
            deepest = std::max(deepest, 0.3 - (pushed->position - dragged->position).length());
        }
        EXPECT_LT(deepest, c.bound) << c.speed;
        // The dragged ball reaches the cursor; the other sits just ahead of it, on the same line.
        EXPECT_NEAR(dragged->position.x, 4.0, 0.001) << c.speed;
        EXPECT_NEAR(pushed->position.x, dragged->position.x + 0.3, 0.005) << c.speed;
        EXPECT_NEAR(pushed->position.y, 2.0, 1e-6) << c.speed;
    }
}

// Bodies that ended up behind a wall (a drag past the window's edge, a fast push)
// come back into the arena by themselves, however deep they sank.
TEST_F(DragTest, BodiesBehindAWallArePushedBackIntoTheArena) {
    struct Case {
        const char* what;
        double x, y;  // where the body starts
        bool capsule;
    };
    const Case cases[] = {
        {"ball whose centre is just past the floor", 3.0, -0.05, false},
        {"ball entirely behind the floor", 3.0, -0.3, false},
        {"ball far behind the right wall", 6.5, 2.0, false},
        {"capsule with one end behind the left wall", 0.05, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world = makeArena(6.0, 4.0);
        Body* body;
        if (c.capsule) {
            body = new Capsule(0.3, 0.1, c.x, c.y, 0.0, "capsule", 0, 0, 0.5, blackColour,
                               transparentColour);
            world->addBody(body);
        } else {
            body = addBall(0.1, c.x, c.y);
        }
        runSteps(*world, 1000);
        EXPECT_GT(body->extentMin.x, 0.0 - 0.005);
        EXPECT_LT(body->extentMax.x, 6.0 + 0.005);
        EXPECT_GT(body->extentMin.y, 0.0 - 0.005);
        EXPECT_LT(body->extentMax.y, 4.0 + 0.005);
    }
}

}  // namespace
