// How the contacts fall into islands (groups coupled through shared movable
// bodies), and what pivoting each island on its own changes.
#include "dynamics/solver/ContactSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/dynamics/solver/RandomProblems.h"
#include "tests/dynamics/solver/SolverTestScene.h"

namespace solvertest {
namespace {

TEST(ContactSolverTest, IslandsJoinContactsCoupledEitherWayAndThroughOthers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<std::vector<double>> a;
        int islands;
    };
    const Case cases[] = {
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 3},
        {{{1, 0, 0}, {0, 1, 0}, {0.5, 0, 1}}, 2},      // only the entry below the diagonal
        {{{1, 0, 0.5}, {0, 1, 0}, {0, 0, 1}}, 2},      // only the entry above it
        {{{1, 0, -1e-300}, {0, 1, 0}, {0, 0, 1}}, 2},  // however small
        {{{1, 0, nan}, {0, 1, 0}, {0, 0, 1}}, 2},      // or not a number
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}}, 2},  // 0-3-2 chained, 1 alone
        {{{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 0, 0, 1}}, 1},  // one-sided chain
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 1}}, 1},  // joined through the last
        {{{1, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}}, 1},  // 1-2 joins 0-3 at 2
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.a.size());
        Scene s;
        s.placeholderContacts(n);
        s.setProblem(c.a, std::vector<double>(c.a.size(), 1.0));
        s.solver.solve();
        EXPECT_EQ(s.solver.islandCount, c.islands) << "case " << (&c - cases);
    }
}

TEST(ContactSolverTest, IslandsMatchTheWholeProblemWhereNoBlockIsBadlyScaled) {
    std::mt19937 rng(777);
    int fallBacks = 0;
    int cases = 0;
    for (; cases < 400; ++cases) {
        // Every other problem may have singular blocks.
        const bool definite = cases % 2 == 0;
        const BlockProblem p = randomBlockProblem(rng, definite);
        const int n = static_cast<int>(p.b.size());
        SCOPED_TRACE(testing::Message() << "case " << cases << ", n=" << n);

        Scene split;
        split.placeholderContacts(n);
        split.setProblem(p.a, p.b);
        split.solver.solve();
        EXPECT_EQ(split.solver.islandCount, static_cast<int>(p.blocks.size()));
        for (int i = 0; i < n; ++i) ASSERT_FALSE(std::isnan(split.solver.forces[i]));
        if (split.solver.usedIteration) {
            // A positive definite problem always has a solution that the pivoting finds.
            EXPECT_FALSE(definite) << "fell back on a definite problem";
            ++fallBacks;
            for (int i = 0; i < n; ++i) EXPECT_GE(split.solver.forces[i], 0.0);
            continue;
        }
        expectSolution(split);

        // Each island is pivoted exactly as if its contacts were a problem of their own.
        for (const std::vector<int>& block : p.blocks) {
            const std::size_t size = block.size();
            std::vector<std::vector<double>> a(size, std::vector<double>(size));
            std::vector<double> b(size);
            for (std::size_t r = 0; r < size; ++r) {
                b[r] = p.b[block[r]];
                for (std::size_t t = 0; t < size; ++t) a[r][t] = p.a[block[r]][block[t]];
            }
            Scene alone;
            alone.placeholderContacts(static_cast<int>(size));
            alone.setProblem(a, b);
            alone.solver.solve();
            ASSERT_FALSE(alone.solver.usedIteration);
            for (std::size_t r = 0; r < size; ++r)
                EXPECT_EQ(split.solver.forces[block[r]], alone.solver.forces[r]) << block[r];
        }

        // The whole problem pivoted at once gives the same forces up to rounding
        // here, where every block is definite and of the same scale: the SVD's
        // cut-off, taken from the whole clamped set, then removes nothing in
        // either. It does not hold in general: see
        // TinyBodyAtAWallLeavesAnUnrelatedTowerItsForces. Nor where the solution
        // is not unique: with singular blocks there may be several, and a nearly
        // singular clamped block magnifies rounding so much that the two runs may
        // end at different ones.
        if (!definite) continue;
        Scene whole;
        whole.placeholderContacts(n);
        whole.solver.splitIslands = false;  // read by prepare()
        whole.setProblem(p.a, p.b);
        whole.solver.solve();
        EXPECT_EQ(whole.solver.islandCount, 1);
        ASSERT_FALSE(whole.solver.usedIteration);
        for (int i = 0; i < n; ++i) {
            const double f = whole.solver.forces[i];
            EXPECT_NEAR(split.solver.forces[i], f, 1e-12 + 1e-9 * std::fabs(f)) << "f " << i;
        }
    }
    RecordProperty("cases", cases);
    RecordProperty("fallBacks", fallBacks);
}

TEST(ContactSolverTest, TinyBodyAtAWallLeavesAnUnrelatedTowerItsForces) {
    // A tiny ball pushed into the left wall (contact 0), and beside it a tower of
    // three balls on the floor, pressed together (contacts 1 to 3). The tiny
    // ball's entry 1/m = 1e7 is ten million times the tower's.
    auto build = [](Scene& s) {
        SolverTestBody& wall = s.wall();
        SolverTestBody& tiny = s.body(1e-7, 1e-9);
        tiny.velocity = Vec2(-0.5, 0.0);
        s.touch(tiny, Vec2(-0.01, 0.0), wall, Vec2(), Vec2(1.0, 0.0));
        Body* below = &wall;
        for (int k = 0; k < 3; ++k) {
            SolverTestBody& ball = s.body(1.0, 0.1);
            ball.velocity = Vec2(0.0, -0.1 * (k + 1));
            s.touch(ball, Vec2(0.0, -0.5), *below, Vec2(0.0, 0.5), Vec2(0.0, 1.0));
            below = &ball;
        }
        s.prepareAndFill();
    };
    Scene groups;
    build(groups);
    groups.solver.solve();
    EXPECT_EQ(groups.solver.islandCount, 2);
    EXPECT_FALSE(groups.solver.usedIteration);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(groups.solver.state[i], ContactSolver::Clamped) << i;
    expectComplementary(groups, 1e-12);
    // The per-island SVD takes its cut-off from each island's block too.
    Scene islands;
    islands.solver.method = ContactSolver::Method::Islands;
    build(islands);
    islands.solver.solve();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(islands.solver.forces[i], groups.solver.forces[i], 1e-9 * groups.solver.forces[i]) << i;

    // With the whole-set cut-off the tower's clamped directions fall below
    // 1e-6 of the tiny ball's singular value and are ignored: the tower's forces
    // come out wrong and its contacts keep closing.
    Scene literal;
    literal.solver.method = ContactSolver::Method::Literal;
    build(literal);
    literal.solver.solve();
    EXPECT_FALSE(literal.solver.usedIteration);
    const std::vector<double> a = literal.normalVelocities();
    EXPECT_LT(*std::min_element(a.begin() + 1, a.end()), -1e-3);
    EXPECT_NEAR(literal.solver.forces[0], groups.solver.forces[0], 1e-12 * groups.solver.forces[0]);
}

}  // namespace
}  // namespace solvertest
