// The figures the solver keeps for a read-out.
#include "dynamics/solver/ContactSolver.h"

#include <gtest/gtest.h>

#include "tests/dynamics/solver/SolverTestScene.h"

namespace solvertest {
namespace {

TEST(ContactSolverTest, StatisticsGiveTheLargestGroupAndCountTheFallBacks) {
    for (const ContactSolver::Method method : allMethods) {
        SCOPED_TRACE(methodName(method));
        Scene s;
        s.solver.method = method;
        const bool literal = method == ContactSolver::Method::Literal;
        // Three stacks of two: three groups of two contacts, or one problem of
        // six in the literal method.
        fillStack(s, 2, 3);
        s.prepareAndFill();
        s.solveAndStore();
        EXPECT_EQ(s.solver.statistics.largestGroup, literal ? 6 : 2);
        EXPECT_EQ(s.solver.statistics.fallBacks, 0);
        fillStack(s, 3);
        s.prepareAndFill();
        s.solveAndStore();
        EXPECT_EQ(s.solver.statistics.largestGroup, 3);
        // Every solve that falls back counts, the others do not.
        s.list.resize(1);
        for (long expected : {1L, 2L}) {
            s.setProblem({{0.0}}, {-1.0});
            s.solver.solve();
            ASSERT_TRUE(s.solver.usedIteration);
            EXPECT_EQ(s.solver.statistics.fallBacks, expected);
            EXPECT_EQ(s.solver.statistics.largestGroup, 1);
        }
        s.setProblem({{1.0}}, {-1.0});
        s.solver.solve();
        EXPECT_FALSE(s.solver.usedIteration);
        EXPECT_EQ(s.solver.statistics.fallBacks, 2);
        s.list.clear();
        s.solver.prepare();
        s.solver.solve();
        EXPECT_EQ(s.solver.statistics.largestGroup, 0);
        EXPECT_EQ(s.solver.statistics.fallBacks, 2);
    }
}

}  // namespace
}  // namespace solvertest
