// The solver's arrays: exact growth, zeroing only the step's rows, no
// allocation in a step that needs no more room than an earlier one, and a clean
// refusal of a dense matrix past the limit.
#include "dynamics/solver/ContactSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "dynamics/solver/DenseStorage.h"

#include "tests/dynamics/solver/SolverTestScene.h"

// Counts the allocations made while `countingAllocations` is set, to check that a
// step with no more contacts than before allocates nothing.
namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};
}  // namespace

// Not inlined, so that the compiler does not pair a `new` at a call site with the free() here.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed))
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace solvertest {
namespace {

// The per-contact arrays hold exactly n entries; the dense methods' A is n x n,
// while the sparse method keeps no count x count matrix at all.
void expectArraysSized(const ContactSolver& solver, std::size_t n) {
    auto exact = [n](const auto& v) { return v.size() == n && v.capacity() == n; };
    EXPECT_TRUE(exact(solver.freeVelocity));
    EXPECT_TRUE(exact(solver.singularValues));
    EXPECT_TRUE(exact(solver.work));
    EXPECT_TRUE(exact(solver.forces));
    EXPECT_TRUE(exact(solver.velocityStep));
    EXPECT_TRUE(exact(solver.forceStep));
    EXPECT_TRUE(exact(solver.normalVelocity));
    EXPECT_TRUE(exact(solver.state));
    EXPECT_TRUE(exact(solver.clampedList));
    EXPECT_TRUE(exact(solver.zeroSteps));
    if (solver.activeMethod() == ContactSolver::Method::Groups) {
        EXPECT_TRUE(solver.matrix.empty());
        return;
    }
    EXPECT_TRUE(exact(solver.matrix));
    for (const auto& row : solver.matrix) EXPECT_TRUE(exact(row));
    // The SVD's matrices follow the largest clamped block, not the count.
    for (const auto* m : {&solver.rightVectors, &solver.subMatrix}) {
        EXPECT_LE(m->size(), n);
        for (const auto& row : *m) EXPECT_EQ(row.size(), m->size());
    }
}

TEST(ContactSolverTest, ArraysGrowToExactlyTheNewCountAndNeverShrink) {
    for (const ContactSolver::Method method : allMethods) {
        SCOPED_TRACE(methodName(method));
        Scene s;
        s.solver.method = method;
        fillStack(s, 3);
        s.prepareAndFill();
        EXPECT_EQ(s.solver.allocated, 3);
        expectArraysSized(s.solver, 3);
        s.solveAndStore();
        expectComplementary(s, 1e-12);

        fillStack(s, 7);
        s.prepareAndFill();
        EXPECT_EQ(s.solver.count, 7);
        EXPECT_EQ(s.solver.allocated, 7);
        expectArraysSized(s.solver, 7);
        s.solveAndStore();  // the SVD's row tables must name the new rows
        EXPECT_FALSE(s.solver.usedIteration);
        expectComplementary(s, 1e-10);

        fillStack(s, 2);
        s.prepareAndFill();
        EXPECT_EQ(s.solver.count, 2);
        EXPECT_EQ(s.solver.allocated, 7);
        expectArraysSized(s.solver, 7);
        s.solveAndStore();
        expectComplementary(s, 1e-12);
    }
}

TEST(ContactSolverTest, PrepareZeroesOnlyTheRowsOfTheStep) {
    for (const ContactSolver::Method method : allMethods) {
        SCOPED_TRACE(methodName(method));
        Scene s;
        s.solver.method = method;
        s.placeholderContacts(4);
        s.solver.prepare();
        const bool dense = method != ContactSolver::Method::Groups;
        if (dense)
            for (auto& row : s.solver.matrix) std::fill(row.begin(), row.end(), 7.0);
        else
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) s.solver.addEntry(i, j, 7.0);
        std::fill(s.solver.freeVelocity.begin(), s.solver.freeVelocity.end(), 7.0);
        std::fill(s.solver.forces.begin(), s.solver.forces.end(), 7.0);
        s.list.resize(2);
        s.solver.prepare();
        for (int i = 0; i < 4; ++i) {
            if (dense) {
                for (int j = 0; j < 4; ++j)
                    EXPECT_EQ(s.solver.matrix[i][j], i < 2 && j < 2 ? 0.0 : 7.0) << i << "," << j;
            } else {
                for (int j = 0; j < 4; ++j) EXPECT_EQ(s.solver.entry(i, j), 0.0) << i << "," << j;
            }
            EXPECT_EQ(s.solver.freeVelocity[i], i < 2 ? 0.0 : 7.0);
            EXPECT_EQ(s.solver.forces[i], i < 2 ? 0.0 : 7.0);
        }
    }
}

TEST(ContactSolverTest, StepWithinTheLargestCountAllocatesNothing) {
    for (const ContactSolver::Method method : allMethods) {
        SCOPED_TRACE(methodName(method));
        Scene s;
        s.solver.method = method;
        fillStack(s, 6);
        s.prepareAndFill();
        s.solveAndStore();
        fillStack(s, 5);
        allocationCount = 0;
        countingAllocations = true;
        s.prepareAndFill();
        s.solveAndStore();
        countingAllocations = false;
        EXPECT_EQ(allocationCount.load(), 0);
        EXPECT_FALSE(s.solver.usedIteration);
        // Nor does finding and solving several islands.
        fillStack(s, 2, 3);
        allocationCount = 0;
        countingAllocations = true;
        s.prepareAndFill();
        s.solveAndStore();
        countingAllocations = false;
        EXPECT_EQ(allocationCount.load(), 0);
        EXPECT_FALSE(s.solver.usedIteration);
        EXPECT_EQ(s.solver.islandCount, method == ContactSolver::Method::Literal ? 1 : 3);
        expectComplementary(s, 1e-12);
        // The fall-back allocates nothing either.
        s.list.resize(1);
        s.setProblem({{0.0}}, {-1.0});
        countingAllocations = true;
        s.solver.solve();
        countingAllocations = false;
        EXPECT_TRUE(s.solver.usedIteration);
        EXPECT_EQ(allocationCount.load(), 0);
    }
}

}  // namespace
}  // namespace solvertest

namespace solvertest {
namespace {

// One contact past the rows a dense matrix may have: the dense methods refuse
// the step before allocating A (22,148 contacts of 300 balls in a small box asked
// for 3.7 GiB), and the same solver then runs a small step as usual, in either
// method; Groups, which keeps no count x count matrix, takes the large count.
TEST(ContactSolverTest, DenseMatrixPastTheLimitIsRefusedAndTheSolverStaysUsable) {
    const int tooMany = static_cast<int>(denseMatrixMostRows) + 1;
    for (const ContactSolver::Method method :
         {ContactSolver::Method::Literal, ContactSolver::Method::Islands}) {
        SCOPED_TRACE(methodName(method));
        Scene s;
        s.solver.method = method;
        s.placeholderContacts(tooMany);
        try {
            s.solver.prepare();
            ADD_FAILURE() << "a dense matrix of " << tooMany << " rows was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("matrix A of " + std::to_string(tooMany) + " x"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_LT(s.solver.matrix.size(), static_cast<std::size_t>(tooMany));
        fillStack(s, 4);
        s.prepareAndFill();
        s.solveAndStore();
        EXPECT_FALSE(s.solver.usedIteration);
        expectComplementary(s, 1e-12);
        // After a step of Groups at the large count, too.
        fillStack(s, 0);
        s.placeholderContacts(tooMany);
        s.solver.method = ContactSolver::Method::Groups;
        s.solver.prepare();
        s.solver.method = method;
        fillStack(s, 4);
        s.prepareAndFill();
        s.solveAndStore();
        expectComplementary(s, 1e-12);
    }
}

}  // namespace
}  // namespace solvertest
