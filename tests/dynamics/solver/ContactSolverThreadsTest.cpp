// The group method on several threads: the same forces, counts and fall-backs
// as on one, whatever the groups and whichever thread takes which.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "dynamics/WorkerPool.h"
#include "dynamics/solver/ContactSolver.h"
#include "tests/dynamics/solver/RandomProblems.h"
#include "tests/dynamics/solver/SolverTestScene.h"

namespace solvertest {
namespace {

// Many random block problems side by side in one problem of `copies` times
// their contacts, so that there are groups enough for every thread.
struct ManyBlocks {
    // Square, row by row: a[r][t] couples contacts r and t, and is zero wherever the two come from
    // different blocks.
    std::vector<std::vector<double>> a;
    std::vector<double> b;
};

// Builds a block-diagonal matrix by appending one random block at a time. With blocks of 3 and
// then 6 contacts, the first three rows are widened from 3 to 9 entries, and the next six start
// with three zeros.
ManyBlocks manyBlocks(std::mt19937& rng, int copies, bool definite) {
    ManyBlocks all;
    for (int k = 0; k < copies; ++k) {
        const BlockProblem p = randomBlockProblem(rng, definite);
        const std::size_t at = all.b.size();
        const std::size_t n = p.b.size();
        // Rows already stored must grow with each new block, or the matrix would not stay square.
        for (auto& row : all.a) row.resize(at + n, 0.0);
        for (std::size_t r = 0; r < n; ++r) {
            std::vector<double> row(at + n, 0.0);
            for (std::size_t t = 0; t < n; ++t) row[at + t] = p.a[r][t];
            all.a.push_back(row);
            all.b.push_back(p.b[r]);
        }
    }
    return all;
}

struct Outcome {
    std::vector<double> forces;
    long iterations, factorSolves, svdSolves, pivotedSolves;
    bool usedIteration, stalled;
    int groups;
};

// Each call builds its own Scene, so no counts or forces carry over from an earlier run. A null
// pool gives the single-threaded reference.
Outcome solveWith(WorkerPool* pool, const std::vector<std::vector<double>>& a, const std::vector<double>& b) {
    Scene s(ContactSolver::Method::Groups);
    s.solver.pool = pool;
    s.solver.parallelFrom = 0;
    s.placeholderContacts(static_cast<int>(b.size()));
    s.setProblem(a, b);
    s.solver.solve();
    const ContactSolver& v = s.solver;
    // Filled by position, in the order Outcome declares its fields: swapping two of the long
    // counters would still compile. The forces are copied because the scene ends with this call,
    // and only the first `count` entries belong to the problem.
    return {std::vector<double>(v.forces.begin(), v.forces.begin() + v.count),
            v.iterations, v.factorSolves, v.svdSolves, v.pivotedSolves, v.usedIteration, v.stoppedStalledDrive,
            v.islandCount};
}

// The size check is an ASSERT because the loop below indexes both vectors by the first one's
// length.
void expectSame(const Outcome& one, const Outcome& many) {
    ASSERT_EQ(one.forces.size(), many.forces.size());
    // Compared without a tolerance, so even a sum taken in another order may show. A NaN force
    // fails too, since NaN never equals itself.
    for (std::size_t i = 0; i < one.forces.size(); ++i) EXPECT_EQ(one.forces[i], many.forces[i]) << i;  // bits
    EXPECT_EQ(one.iterations, many.iterations);
    EXPECT_EQ(one.factorSolves, many.factorSolves);
    EXPECT_EQ(one.svdSolves, many.svdSolves);
    EXPECT_EQ(one.pivotedSolves, many.pivotedSolves);
    EXPECT_EQ(one.usedIteration, many.usedIteration);
    EXPECT_EQ(one.stalled, many.stalled);
    EXPECT_EQ(one.groups, many.groups);
}

TEST(ContactSolverThreadsTest, GroupsOnSeveralThreadsGiveTheForcesAndCountsOfOne) {
    std::mt19937 rng(20261231);
    WorkerPool two(2);
    WorkerPool three(3);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Singular blocks too, so that the SVD and the factor's refusals run on the helpers.
        const ManyBlocks p = manyBlocks(rng, 12, round % 2 == 0);
        const Outcome one = solveWith(nullptr, p.a, p.b);
        // More groups than the 12 blocks means that at least one block itself splits into several
        // groups.
        EXPECT_GT(one.groups, 12);
        // Both pools serve all 20 rounds, so state left over from an earlier solve would show up
        // here as well.
        expectSame(one, solveWith(&two, p.a, p.b));
        expectSame(one, solveWith(&three, p.a, p.b));
    }
}

TEST(ContactSolverThreadsTest, AGroupThatFailsSendsTheStepToTheIterationAsOnOneThread) {
    // A problem whose pivoting cycles until its drive runs out, placed among
    // well-posed groups: before them, after them, in the middle.
    const std::vector<std::vector<double>> cycling = {{1, 3, 0}, {2, 2, -1}, {-2, 2, 3}};
    const std::vector<double> cyclingB = {-1, -1, -3};
    std::mt19937 rng(7);
    WorkerPool pool(2);
    for (int place : {0, 6, 12}) {
        SCOPED_TRACE(place);
        // Only definite blocks here, to leave the cycling block as the one meant to fail.
        const ManyBlocks well = manyBlocks(rng, 12, true);
        std::vector<std::vector<double>> a;
        std::vector<double> b;
        const auto n = well.b.size();
        // Multiplied before dividing: with n = 40, places 0, 6 and 12 give 0, 20 and 40. The
        // middle position may fall inside a block.
        const auto at = static_cast<std::size_t>(place) * n / 12;
        for (std::size_t r = 0; r < n + 3; ++r) {
            a.emplace_back(n + 3, 0.0);
            b.push_back(0.0);
        }
        // Leaves a gap of three indices at `at`: with at = 20, index 19 stays and 20 becomes 23.
        // Rows and columns both go through it, so a block cut by the gap keeps its couplings.
        auto to = [&](std::size_t i) { return i < at ? i : i + 3; };
        for (std::size_t r = 0; r < n; ++r) {
            b[to(r)] = well.b[r];
            for (std::size_t t = 0; t < n; ++t) a[to(r)][to(t)] = well.a[r][t];
        }
        for (std::size_t r = 0; r < 3; ++r) {
            b[at + r] = cyclingB[r];
            for (std::size_t t = 0; t < 3; ++t) a[at + r][at + t] = cycling[r][t];
        }
        const Outcome one = solveWith(nullptr, a, b);
        // Without this, two runs that never fell back would also agree and the test would prove
        // nothing.
        EXPECT_TRUE(one.usedIteration);
        expectSame(one, solveWith(&pool, a, b));
    }
}

TEST(WorkerPoolTest, EveryWorkerRunsEachJobOnceAndItsWritesAreSeenAfter) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.size(), 3);
    std::vector<long> runs(4, 0);
    for (int job = 0; job < 2000; ++job) {
        const int workers = 1 + job % 4;  // 4 asks for more than there are: 3 run
        // Each worker increments only its own element, so plain longs suffice within a job; across
        // jobs the counts rely on run() returning after its workers are done.
        pool.run(workers, [&](int w) { ++runs[static_cast<std::size_t>(w)]; });
    }
    // Worker w runs when more than w workers are asked for: worker 1 in three jobs of four, worker
    // 2 in two of four. The fourth element stays 0 because the pool has no worker 3.
    EXPECT_EQ(runs[0], 2000);
    EXPECT_EQ(runs[1], 1500);
    EXPECT_EQ(runs[2], 1000);
    EXPECT_EQ(runs[3], 0);
}

TEST(WorkerPoolTest, AnExceptionOnAnyWorkerComesBackAfterAllFinishedAndThePoolGoesOn) {
    WorkerPool pool(2);
    for (int thrower : {0, 1}) {
        std::vector<int> finished(2, 0);
        EXPECT_THROW(pool.run(2,
                              [&](int w) {
                                  // Set before the throw, so the failing worker is marked too and
                                  // both flags must read 1 afterwards.
                                  finished[static_cast<std::size_t>(w)] = 1;
                                  if (w == thrower) throw std::runtime_error("worker failed");
                              }),
                     std::runtime_error);
        EXPECT_EQ(finished, (std::vector<int>{1, 1}));
    }
    // The same pool again, after two failed jobs: parts 1 and 2 add up to 3 only if both workers
    // still run.
    int sum = 0;
    std::vector<int> parts(2, 0);
    pool.run(2, [&](int w) { parts[static_cast<std::size_t>(w)] = w + 1; });
    for (int p : parts) sum += p;
    EXPECT_EQ(sum, 3);
}

}  // namespace
}  // namespace solvertest
