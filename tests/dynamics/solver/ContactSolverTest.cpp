// The contact solver's pivoting on small scenes and problems whose answer is known,
// and the penalty added when the forces are stored.
#include "dynamics/solver/ContactSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bodies/Constants.h"
#include "tests/dynamics/solver/RandomProblems.h"
#include "tests/dynamics/solver/SolverTestScene.h"

namespace solvertest {
namespace {

class Pivoting : public EveryMethod {};
INSTANTIATE_TEST_SUITE_P(ContactSolver, Pivoting, ::testing::ValuesIn(allMethods), methodParamName);

TEST_P(Pivoting, NoContactsSolvesNothing) {
    Scene s(GetParam());
    s.solver.prepare();
    EXPECT_EQ(s.solver.count, 0);
    EXPECT_EQ(s.solver.allocated, 0);
    s.solver.solve();
    s.solver.storeForces();
    EXPECT_FALSE(s.solver.usedIteration);
}

TEST_P(Pivoting, OneClosingContactIsClampedWithForceMinusBOverAPlusPenalty) {
    Scene s(GetParam());
    SolverTestBody& ball = s.body(2.0, 1.0);
    SolverTestBody& floor = s.wall();
    ball.velocity = Vec2(0.3, -1.0);
    s.touch(ball, Vec2(0.0, -0.5), floor, Vec2(), Vec2(0.0, 1.0), 0.01);
    s.prepareAndFill();
    EXPECT_DOUBLE_EQ(s.solver.entry(0, 0), 0.5);      // 1/m, no lever arm
    EXPECT_DOUBLE_EQ(s.solver.freeVelocity[0], -1.0);  // closing at 1 unit per second
    s.solver.solve();
    EXPECT_FALSE(s.solver.usedIteration);
    EXPECT_EQ(s.solver.state[0], ContactSolver::Clamped);
    EXPECT_DOUBLE_EQ(s.solver.forces[0], 2.0);  // -b / A
    s.solver.storeForces();
    const double expected = 2.0 + overlapGain * 0.01;
    EXPECT_DOUBLE_EQ(s.list[0].force, expected);
    EXPECT_DOUBLE_EQ(s.list[0].first->force, expected);
    EXPECT_DOUBLE_EQ(s.list[0].second->force, expected);
    // The contact force stops the ball, and the penalty pushes it out of the floor.
    ball.applyContactForces(s.list);
    EXPECT_DOUBLE_EQ(ball.velocity.x, 0.3);
    EXPECT_NEAR(ball.velocity.y, overlapGain * 0.01 / 2.0, 1e-15);
}

TEST_P(Pivoting, SeparatingContactIsFreeWithZeroForce) {
    for (double vy : {0.0, 0.5}) {
        Scene s(GetParam());
        SolverTestBody& ball = s.body(1.0, 1.0);
        SolverTestBody& floor = s.wall();
        ball.velocity = Vec2(0.0, vy);
        s.touch(ball, Vec2(0.0, -0.5), floor, Vec2(), Vec2(0.0, 1.0));
        s.prepareAndFill();
        s.solver.state[0] = ContactSolver::Clamped;  // stale state from an earlier step
        s.solveAndStore();
        EXPECT_FALSE(s.solver.usedIteration);
        EXPECT_EQ(s.solver.state[0], ContactSolver::Free);
        EXPECT_EQ(s.solver.forces[0], 0.0);
        EXPECT_EQ(s.list[0].force, 0.0);
    }
}

TEST_P(Pivoting, TwoRestingContactsSharingABodyAreSolvedTogether) {
    Scene s(GetParam());
    // A box resting on the floor on two corners, pushed down and turning: both
    // corners close, the left one faster.
    SolverTestBody& box = s.body(1.0, 0.2);
    SolverTestBody& floor = s.wall();
    box.velocity = Vec2(0.0, -1.0);
    box.angularVelocity = -0.5;
    s.touch(box, Vec2(-0.5, -0.25), floor, Vec2(), Vec2(0.0, 1.0));
    s.touch(box, Vec2(0.5, -0.25), floor, Vec2(), Vec2(0.0, 1.0));
    s.prepareAndFill();
    // The two rows couple through the shared body; the matrix is symmetric.
    EXPECT_DOUBLE_EQ(s.solver.entry(0, 1), s.solver.entry(1, 0));
    EXPECT_NE(s.solver.entry(0, 1), 0.0);
    s.solveAndStore();
    EXPECT_FALSE(s.solver.usedIteration);
    EXPECT_EQ(s.solver.state[0], ContactSolver::Clamped);
    EXPECT_EQ(s.solver.state[1], ContactSolver::Clamped);
    expectComplementary(s, 1e-12);
    // After the contact forces both corners have stopped.
    box.applyContactForces(s.list);
    for (const BodyContact* side : box.contacts) {
        const double pointVelocity =
            dot(box.velocity, side->normal) + box.angularVelocity * side->armCrossNormal;
        EXPECT_NEAR(pointVelocity, 0.0, 1e-12);
    }
}

TEST_P(Pivoting, RestingContactLeftFreeWhenItsCornerLiftsOff) {
    Scene s(GetParam());
    // Spinning fast enough that the right corner lifts off once the left one is held.
    SolverTestBody& box = s.body(1.0, 0.2);
    SolverTestBody& floor = s.wall();
    box.velocity = Vec2(0.0, -1.0);
    box.angularVelocity = 4.0;
    s.touch(box, Vec2(-0.5, -0.25), floor, Vec2(), Vec2(0.0, 1.0));
    s.touch(box, Vec2(0.5, -0.25), floor, Vec2(), Vec2(0.0, 1.0));
    s.prepareAndFill();
    s.solveAndStore();
    EXPECT_FALSE(s.solver.usedIteration);
    EXPECT_EQ(s.solver.state[0], ContactSolver::Clamped);
    EXPECT_EQ(s.solver.state[1], ContactSolver::Free);
    EXPECT_GT(s.solver.forces[0], 0.0);
    EXPECT_EQ(s.solver.forces[1], 0.0);
    expectComplementary(s, 1e-12);
    EXPECT_GT(s.normalVelocities()[1], 0.0);
}

TEST_P(Pivoting, BallSqueezedBetweenTwoMovingBodies) {
    Scene s(GetParam());
    // Three movable discs in a row, the outer ones pushed inwards: two contacts
    // that share the middle disc, both with movable bodies on each side.
    SolverTestBody& left = s.body(1.0, 0.5);
    SolverTestBody& middle = s.body(2.0, 0.5);
    SolverTestBody& right = s.body(1.5, 0.5);
    left.velocity = Vec2(1.0, 0.0);
    right.velocity = Vec2(-2.0, 0.0);
    s.touch(middle, Vec2(-0.5, 0.0), left, Vec2(0.5, 0.0), Vec2(1.0, 0.0));
    s.touch(right, Vec2(-0.5, 0.0), middle, Vec2(0.5, 0.0), Vec2(1.0, 0.0));
    s.prepareAndFill();
    EXPECT_DOUBLE_EQ(s.solver.entry(0, 0), 1.0 / 2.0 + 1.0 / 1.0);
    EXPECT_DOUBLE_EQ(s.solver.entry(0, 1), -1.0 / 2.0);
    EXPECT_DOUBLE_EQ(s.solver.entry(1, 0), -1.0 / 2.0);
    s.solveAndStore();
    EXPECT_FALSE(s.solver.usedIteration);
    expectComplementary(s, 1e-12);
    for (auto& b : s.bodies) b->applyContactForces(s.list);
    // Everything moves together afterwards: momentum-weighted mean of the velocities.
    const double common = (1.0 * 1.0 + 1.5 * -2.0) / 4.5;
    EXPECT_NEAR(left.velocity.x, common, 1e-12);
    EXPECT_NEAR(middle.velocity.x, common, 1e-12);
    EXPECT_NEAR(right.velocity.x, common, 1e-12);
}

// A = M^T M with M = [[1, 1, -1], [0, 0, sqrt 2]]: contacts 0 and 1 are the same
// constraint, and both are bounded at step 1 by the first direction (0, 0, 1).
const std::vector<std::vector<double>> tieMatrix = {
    {1.0, 1.0, -1.0}, {1.0, 1.0, -1.0}, {-1.0, -1.0, 3.0}};

TEST_P(Pivoting, EqualStepsGoToTheDrivenContact) {
    Scene s(GetParam());
    s.placeholderContacts(3);
    // Contact 2 reaches zero at step 1, exactly where 0 and 1 would reach zero too.
    s.setProblem(tieMatrix, {1.0, 1.0, -3.0});
    s.solver.solve();
    EXPECT_FALSE(s.solver.usedIteration);
    EXPECT_EQ(s.solver.state[0], ContactSolver::Free);
    EXPECT_EQ(s.solver.state[1], ContactSolver::Free);
    EXPECT_EQ(s.solver.state[2], ContactSolver::Clamped);
    EXPECT_EQ(s.solver.forces[0], 0.0);
    EXPECT_EQ(s.solver.forces[1], 0.0);
    EXPECT_DOUBLE_EQ(s.solver.forces[2], 1.0);
    expectComplementary(s, 1e-12);
}

TEST_P(Pivoting, EqualStepsAmongEarlierContactsGoToTheLowestIndex) {
    Scene s(GetParam());
    s.placeholderContacts(3);
    // Contact 2 would need step 2, so 0 and 1 limit the first step at 1 together:
    // contact 0 is clamped, after which 1 never limits again and stays free.
    s.setProblem(tieMatrix, {1.0, 1.0, -6.0});
    s.solver.solve();
    EXPECT_FALSE(s.solver.usedIteration);
    EXPECT_EQ(s.solver.state[0], ContactSolver::Clamped);
    EXPECT_EQ(s.solver.state[1], ContactSolver::Free);
    EXPECT_EQ(s.solver.state[2], ContactSolver::Clamped);
    EXPECT_DOUBLE_EQ(s.solver.forces[0], 1.5);
    EXPECT_EQ(s.solver.forces[1], 0.0);
    EXPECT_DOUBLE_EQ(s.solver.forces[2], 2.5);
    expectComplementary(s, 1e-12);

    // States left over from an earlier step make no difference.
    Scene t(GetParam());
    t.placeholderContacts(3);
    t.setProblem(tieMatrix, {1.0, 1.0, -6.0});
    t.solver.state[0] = ContactSolver::Free;
    t.solver.state[1] = ContactSolver::Clamped;  // stale states do not matter
    t.solver.solve();
    EXPECT_EQ(t.solver.state[0], ContactSolver::Clamped);
    EXPECT_EQ(t.solver.state[1], ContactSolver::Free);
}

TEST_P(Pivoting, StoreForcesAddsFortyTimesTheOverlapToAZeroForce) {
    Scene s(GetParam());
    SolverTestBody& ball = s.body(1.0, 1.0);
    SolverTestBody& floor = s.wall();
    ball.velocity = Vec2(0.0, 2.0);  // separating: solved force 0
    s.touch(ball, Vec2(0.0, -0.5), floor, Vec2(), Vec2(0.0, 1.0), 0.003);
    s.touch(ball, Vec2(0.3, -0.5), floor, Vec2(), Vec2(0.0, 1.0), 0.0);
    s.prepareAndFill();
    s.solveAndStore();
    EXPECT_FALSE(s.solver.usedIteration);
    EXPECT_DOUBLE_EQ(s.list[0].force, 40.0 * 0.003);
    EXPECT_DOUBLE_EQ(s.list[0].first->force, 40.0 * 0.003);
    EXPECT_DOUBLE_EQ(s.list[0].second->force, 40.0 * 0.003);
    EXPECT_EQ(s.list[1].force, 0.0);
    EXPECT_EQ(s.list[1].first->force, 0.0);
    EXPECT_EQ(s.list[1].second->force, 0.0);
}

TEST_P(Pivoting, StoreForcesAcceptsAContactWithoutASecondSide) {
    Scene s(GetParam());
    SolverTestBody& ball = s.body(1.0, 1.0);
    ball.velocity = Vec2(0.0, -1.0);
    auto* only = new BodyContact(ball, +1, Vec2(), Vec2(0.0, 1.0), -1);
    addContact(s.list, only, nullptr, 0.01);
    s.prepareAndFill();
    s.solveAndStore();
    EXPECT_DOUBLE_EQ(s.list[0].force, 1.0 + 0.4);
    EXPECT_DOUBLE_EQ(only->force, 1.0 + 0.4);
}

TEST_P(Pivoting, RandomSemiDefiniteProblemsAreComplementary) {
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    int fallBacks = 0;
    int cases = 0;
    for (int n = 1; n <= 8; ++n) {
        for (int trial = 0; trial < 50; ++trial, ++cases) {
            int rows = 0;
            const std::vector<std::vector<double>> a = randomSemiDefinite(rng, n, rows);
            std::vector<double> b(n);
            for (double& x : b) x = entry(rng);

            Scene s(GetParam());
            s.placeholderContacts(n);
            s.setProblem(a, b);
            s.solver.solve();
            SCOPED_TRACE(testing::Message() << "n=" << n << " trial=" << trial);
            for (int i = 0; i < n; ++i) ASSERT_FALSE(std::isnan(s.solver.forces[i]));
            if (s.solver.usedIteration) {
                // A positive definite problem always has a solution that the pivoting finds.
                EXPECT_LT(rows, n) << "fell back on a full-rank problem";
                ++fallBacks;
                for (int i = 0; i < n; ++i) EXPECT_GE(s.solver.forces[i], 0.0);
                continue;
            }
            expectSolution(s);
        }
    }
    RecordProperty("cases", cases);
    RecordProperty("fallBacks", fallBacks);
    // Only singular problems (some without any solution) fall back: 57 of 400 here.
    EXPECT_LT(fallBacks, cases / 4);
}

}  // namespace
}  // namespace solvertest
