/*
 * Pins down the demo scene: which bodies it holds and in what order, how they break up into
 * leaves, what a single step does to the sweep order and contacts, and that worlds do not disturb
 * each other's random draws. Each test builds its own worlds, so the tests can run in any order.
 * Bodies are addressed by their place in the table: 0 to 3 are walls, 4 and 5 creatures, 6 to 11
 * balls and 12 the capsule. Reordering the table therefore means changing the indices in nearly
 * every test here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "bodies/Constants.h"
#include "dynamics/Creature.h"
#include "dynamics/RandomSource.h"
#include "world/DemoWorld.h"
#include "support/Scenes.h"

namespace {

std::vector<std::string> names(const std::vector<Body*>& list) {
    std::vector<std::string> out;
    for (const Body* b : list) out.push_back(b->name);
    return out;
}

TEST(DemoWorldTest, ThirteenBodiesInTableOrder) {
    auto world = makeDemoWorld();
    EXPECT_EQ(names(world->bodies),
              (std::vector<std::string>{"left border", "right border", "bottom border", "upper border", "Tok",
                                        "Tok", "ball", "ball", "ball", "ball", "ball", "ball", "capsule 1"}));
    for (int i = 0; i < 13; ++i) EXPECT_EQ(world->bodies[static_cast<std::size_t>(i)]->registrationIndex, i);
    // Before the first step the sweep lists are still in table order; sorting them is left to
    // step().
    for (const auto& list : world->sweepLists) EXPECT_EQ(list, world->bodies);
    EXPECT_EQ(world->stepCount, 0u);
    EXPECT_TRUE(world->contactList.empty());

    // Walls: a point on the line and the inward normal.
    struct WallRow {
        Vec2 point, normal;
    };
    const WallRow walls[] = {{Vec2(0, 2), Vec2(1, 0)}, {Vec2(6, 2), Vec2(-1, 0)},
                             {Vec2(3, 0), Vec2(0, 1)}, {Vec2(3, 4), Vec2(0, -1)}};
    for (int i = 0; i < 4; ++i) {
        auto* wall = dynamic_cast<Border*>(world->bodies[static_cast<std::size_t>(i)]);
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->wallNormal, walls[i].normal);
        // Only the offset along the normal counts, so the wall's position may be any point on its
        // line: (6, 0) against (6, 2) gives (0, -2)·(-1, 0) = 0.
        EXPECT_EQ(dot(wall->position - walls[i].point, walls[i].normal), 0.0);
    }

    // The ball table holds single-precision values widened to double.
    struct BallRow {
        double radius, x, y;
    };
    // The long literals are needed because the comparisons are exact: 0.1f widened is
    // 0.10000000149011612, which differs from the double 0.1. Values such as 0.25 and 3.5 are the
    // same in both precisions.
    const BallRow balls[] = {{0.10000000149011612, 5.0, 3.0},
                             {0.20000000298023224, 0.4000000059604645, 0.6000000238418579},
                             {0.10000000149011612, 0.800000011920929, 0.8999999761581421},
                             {0.20000000298023224, 1.7000000476837158, 2.799999952316284},
                             {0.25, 4.699999809265137, 2.5},
                             {0.10000000149011612, 3.5, 1.0}};
    for (int i = 0; i < 6; ++i) {
        auto* ball = dynamic_cast<Ball*>(world->bodies[static_cast<std::size_t>(6 + i)]);
        ASSERT_NE(ball, nullptr);
        EXPECT_EQ(ball->radius, balls[i].radius) << i;
        EXPECT_EQ(ball->position, Vec2(balls[i].x, balls[i].y)) << i;
        EXPECT_EQ(ball->lineColour, blackColour);
        EXPECT_EQ(ball->fillColour, transparentColour);
    }
    auto* capsule = dynamic_cast<Capsule*>(world->bodies[12]);
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->halfLength, 0.30000001192092896);
    EXPECT_EQ(capsule->radius, 0.10000000149011612);
    EXPECT_EQ(capsule->position, Vec2(3.0, 2.200000047683716));
    // Unlike the lengths above, the angle has full double precision, so a widened float would not
    // match.
    EXPECT_EQ(capsule->angle, 0.17453292519943295);

    auto* first = dynamic_cast<Creature*>(world->bodies[4]);
    auto* second = dynamic_cast<Creature*>(world->bodies[5]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first member sits 0.4 from the creature's centre at angle pi / 11, here at x of about
    // 1.384. The tolerance allows only a few units of rounding in the last place.
    EXPECT_NEAR(first->members[0]->position.x, 1.0 + 0.4 * std::cos(pi / 11), 1e-15);
    EXPECT_NEAR(second->members[0]->position.y, 2.0 + 0.4 * std::sin(pi / 11), 1e-15);
}

TEST(DemoWorldTest, LeavesAreWallsCreatureMembersBallsAndCapsule) {
    auto world = makeDemoWorld();
    // 4 walls, 6 balls and 1 capsule leave 22 leaves for the members of the two creatures.
    ASSERT_EQ(world->leafBodies.size(), 33u);
    auto* first = dynamic_cast<Creature*>(world->bodies[4]);
    auto* second = dynamic_cast<Creature*>(world->bodies[5]);
    // Creatures are not leaves themselves; their members stand in their place, so the table order
    // carries over.
    std::vector<Body*> expected(world->bodies.begin(), world->bodies.begin() + 4);
    expected.insert(expected.end(), first->members.begin(), first->members.end());
    expected.insert(expected.end(), second->members.begin(), second->members.end());
    expected.insert(expected.end(), world->bodies.begin() + 6, world->bodies.end());
    EXPECT_EQ(world->leafBodies, expected);
}

TEST(DemoWorldTest, FirstStepSortsUnboundedBodiesFirstInTableOrder) {
    auto world = makeDemoWorld();
    world->step();
    // The left, bottom and upper walls and both creatures (whose boxes are
    // unbounded until they first integrate) share the low x -1e7 and keep their
    // table order; then the balls and the capsule by low x; the right wall last.
    const auto& b = world->bodies;
    // Low x is centre minus reach at the start: 0.2 for b[7], 0.7 for b[8], 1.5 for b[9], about
    // 2.6 for b[12], 3.4 for b[11], 4.45 for b[10] and 4.9 for b[6].
    EXPECT_EQ(world->sweepLists[0], (std::vector<Body*>{b[0], b[2], b[3], b[4], b[5], b[7], b[8], b[9], b[12],
                                                        b[11], b[10], b[6], b[1]}));
    // After integrating, a creature's box is finite: the union of its balls.
    EXPECT_GT(b[4]->extentMin.x, 0.0);
    EXPECT_LT(b[4]->extentMax.x, 2.0);
}

TEST(DemoWorldTest, BallOneTouchesNothingInTheFirstStep) {
    auto world = makeDemoWorld();
    world->step();
    // Its nearest neighbour is the ball at (4.7, 2.5): the centres are about 0.58 apart and the
    // radii add up to 0.35.
    Body* ball1 = world->bodies[6];
    EXPECT_TRUE(ball1->contacts.empty());
    for (const Contact& c : world->contactList) {
        EXPECT_NE(c.first->body, ball1);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(c.second, nullptr);
        EXPECT_NE(c.second->body, ball1);
    }
    EXPECT_EQ(ball1->position, Vec2(5.0, 3.0)) << "nothing pushes it";
}

// Each world draws from its own generator: two worlds stepped in turn, with
// draws from the process-wide generator in between, go exactly as each does
// alone, the second world's build (which seeds its generator) included.
TEST(DemoWorldTest, WorldsSteppedInTurnDrawAsEachAlone) {
    // Velocities are included so that worlds which agree in place but are about to part still
    // compare unequal.
    const auto states = [](const World& world) {
        std::vector<double> out;
        for (const Body* b : world.leafBodies)
            out.insert(out.end(), {b->position.x, b->position.y, b->angle, b->velocity.x,
                                   b->velocity.y, b->angularVelocity});
        return out;
    };
    constexpr int steps = 300;
    DemoWorld aloneA(5);
    for (int i = 0; i < steps; ++i) aloneA.step();
    DemoWorld aloneB(9);
    for (int i = 0; i < steps; ++i) aloneB.step();

    // World a is halfway through its 300 steps when b is built, so a seeding that leaked into a's
    // generator would show in its remaining 150.
    DemoWorld a(5);
    for (int i = 0; i < steps / 2; ++i) a.step();
    DemoWorld b(9);
    for (int i = 0; i < steps; ++i) {
        if (i < steps / 2) a.step();
        // Reseeding before each of b's steps would make any draw from the process-wide generator
        // repeat and so change the outcome.
        RandomSource::seed(77);
        RandomSource::next();
        b.step();
    }
    EXPECT_EQ(states(a), states(aloneA));
    EXPECT_EQ(states(b), states(aloneB));
    // Guards against the two checks above passing merely because the seed has no effect.
    EXPECT_NE(states(a), states(b));
}

}  // namespace
