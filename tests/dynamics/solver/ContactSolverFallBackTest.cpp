// When the pivoting cannot finish, the whole step falls back to the projected
// Gauss-Seidel iteration: which failures lead there and what the iteration gives.
#include "dynamics/solver/ContactSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/dynamics/solver/SolverTestScene.h"

namespace solvertest {
namespace {

class FallBack : public EveryMethod {};
INSTANTIATE_TEST_SUITE_P(ContactSolver, FallBack, ::testing::ValuesIn(allMethods), methodParamName);

TEST_P(FallBack, DriveThatExhaustsItsIterationsFallsBackForAllContacts) {
    Scene s(GetParam());
    s.placeholderContacts(3);
    // An indefinite matrix on which the drive of contact 1 cycles until its 30
    // iterations are spent (contact 0 had been clamped with force 1 before).
    const std::vector<std::vector<double>> a = {{1, 3, 0}, {2, 2, -1}, {-2, 2, 3}};
    const std::vector<double> b = {-1, -1, -3};
    s.setProblem(a, b);
    s.solver.solve();
    EXPECT_TRUE(s.solver.usedIteration);
    const std::vector<double> expected = gaussSeidel(a, b);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(s.solver.forces[i], expected[i]) << i;
    // Contact 0's own drive had given it force 1; the fall-back replaced that too.
    EXPECT_EQ(s.solver.forces[0], 0.0);
    EXPECT_GT(s.solver.forces[1], 0.0);
    EXPECT_GT(s.solver.forces[2], 0.0);
}

TEST_P(FallBack, DriveWithNoLimitingContactFallsBack) {
    {
        // The driven contact's velocity does not respond to its force at all.
        Scene s(GetParam());
        s.placeholderContacts(1);
        s.setProblem({{0.0}}, {-1.0});
        s.solver.solve();
        EXPECT_TRUE(s.solver.usedIteration);
        // Zero diagonal: the iteration leaves the force at 0 instead of dividing by 0.
        EXPECT_EQ(s.solver.forces[0], 0.0);
        s.solver.storeForces();
        EXPECT_EQ(s.list[0].force, 0.0);
    }
    {
        // A semi-definite problem without a solution: (1, 1, 1) A = 0 but
        // (1, 1, 1) b < 0, so a >= 0 cannot hold. With 0 and 1 clamped the
        // direction (1, 1, 1) changes no velocity and nothing limits the step.
        Scene s(GetParam());
        s.placeholderContacts(3);
        const std::vector<std::vector<double>> a = {{1, 0, -1}, {0, 1, -1}, {-1, -1, 2}};
        const std::vector<double> b = {1, 1, -3};
        s.setProblem(a, b);
        s.solver.solve();
        EXPECT_TRUE(s.solver.usedIteration);
        const std::vector<double> expected = gaussSeidel(a, b);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(s.solver.forces[i], expected[i]) << i;
            EXPECT_FALSE(std::isnan(s.solver.forces[i]));
            EXPECT_GE(s.solver.forces[i], 0.0);
        }
    }
}

TEST_P(FallBack, FailedDecompositionFallsBackWithoutEndingTheProgram) {
    // A massless body makes its diagonal entry infinite. It and a ball stand on
    // the floor, both pushed down; with `touching`, a third contact between them
    // puts all contacts into one island.
    auto solveScene = [](Scene& s, bool touching) {
        SolverTestBody& massless = s.body(0.0, 1.0);
        SolverTestBody& ball = s.body(1.0, 1.0);
        SolverTestBody& floor = s.wall();
        massless.velocity = Vec2(0.0, -1.0);
        ball.velocity = Vec2(0.0, -1.0);
        s.touch(massless, Vec2(), floor, Vec2(), Vec2(0.0, 1.0));
        s.touch(ball, Vec2(), floor, Vec2(), Vec2(0.0, 1.0));
        if (touching) s.touch(ball, Vec2(-0.5, 0.0), massless, Vec2(0.5, 0.0), Vec2(1.0, 0.0));
        s.prepareAndFill();
        EXPECT_TRUE(std::isinf(s.solver.entry(0, 0)));
        s.solveAndStore();
        for (int i = 0; i < s.solver.count; ++i) {
            EXPECT_FALSE(std::isnan(s.solver.forces[i])) << i;
            EXPECT_GE(s.solver.forces[i], 0.0) << i;
        }
        EXPECT_DOUBLE_EQ(s.solver.forces[1], 1.0);  // the ball's floor contact
    };

    // Contact 0 is clamped with a zero step, leaving an infinite clamped block for
    // contact 1's drive, whose decomposition then fails.
    Scene joined(GetParam());
    solveScene(joined, true);
    EXPECT_TRUE(joined.solver.usedIteration);

    // As separate islands, the massless body's infinite entries never reach the
    // ball's drive, and the pivoting finishes. The literal method pivots every
    // contact as one problem, so there they do, and it falls back as well.
    Scene apart(GetParam());
    solveScene(apart, false);
    const bool literal = GetParam() == ContactSolver::Method::Literal;
    EXPECT_EQ(apart.solver.usedIteration, literal);
    EXPECT_EQ(apart.solver.islandCount, literal ? 1 : 2);
}

TEST_P(FallBack, IterationGivesNoNaNForZeroOrNaNDiagonals) {
    Scene s(GetParam());
    s.placeholderContacts(3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s.setProblem({{nan, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 2.0}}, {-1.0, -1.0, -1.0});
    s.solver.solve();
    EXPECT_TRUE(s.solver.usedIteration);
    EXPECT_EQ(s.solver.forces[0], 0.0);
    EXPECT_EQ(s.solver.forces[1], 0.0);
    EXPECT_DOUBLE_EQ(s.solver.forces[2], 0.5);
}

TEST_P(FallBack, FailedDriveInOneIslandFallsBackForAllIslands) {
    // The cycling problem of DriveThatExhaustsItsIterationsFallsBackForAllContacts
    // as one island, and a coupled pair that the pivoting solves exactly as the
    // other, placed before or after it or interleaved with it.
    const std::vector<std::vector<double>> cycling = {{1, 3, 0}, {2, 2, -1}, {-2, 2, 3}};
    const std::vector<double> cyclingB = {-1, -1, -3};
    const std::vector<std::vector<double>> pair = {{2, 1}, {1, 2}};
    const std::vector<double> pairB = {-2, -3};
    const std::vector<double> pairForces = {1.0 / 3.0, 4.0 / 3.0};
    struct Layout {
        std::vector<int> cyclingAt;
        std::vector<int> pairAt;
    };
    const Layout layouts[] = {{{0, 1, 2}, {3, 4}}, {{2, 3, 4}, {0, 1}}, {{1, 2, 4}, {0, 3}}};
    for (const Layout& layout : layouts) {
        std::vector<std::vector<double>> a(5, std::vector<double>(5, 0.0));
        std::vector<double> b(5);
        for (int r = 0; r < 3; ++r) {
            b[layout.cyclingAt[r]] = cyclingB[r];
            for (int t = 0; t < 3; ++t) a[layout.cyclingAt[r]][layout.cyclingAt[t]] = cycling[r][t];
        }
        for (int r = 0; r < 2; ++r) {
            b[layout.pairAt[r]] = pairB[r];
            for (int t = 0; t < 2; ++t) a[layout.pairAt[r]][layout.pairAt[t]] = pair[r][t];
        }
        SCOPED_TRACE(testing::Message()
                     << "pair at " << layout.pairAt[0] << ", " << layout.pairAt[1]);
        Scene s(GetParam());
        s.placeholderContacts(5);
        s.setProblem(a, b);
        s.solver.solve();
        EXPECT_EQ(s.solver.islandCount, GetParam() == ContactSolver::Method::Literal ? 1 : 2);
        EXPECT_TRUE(s.solver.usedIteration);
        const std::vector<double> expected = gaussSeidel(a, b);
        for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(s.solver.forces[i], expected[i]) << i;
        // Ten sweeps leave the pair short of its exact forces: the pair's own
        // pivoting result was replaced too.
        for (int r = 0; r < 2; ++r)
            EXPECT_GT(std::fabs(s.solver.forces[layout.pairAt[r]] - pairForces[r]), 1e-9);
    }
}

}  // namespace
}  // namespace solvertest
