#include "dynamics/ContactSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bodies/Body.h"
#include "bodies/Constants.h"
#include "draw/Colour.h"
#include "dynamics/Contact.h"
#include "support/Scenes.h"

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

namespace {

// A tiny rigid body with a given mass and inertia. A fixed one acts like a wall:
// it adds nothing to the solver and takes no contact force.
class SolverTestBody : public Body {
public:
    bool fixed;

    SolverTestBody(double m, double i, bool fixed = false)
        : Body("test", 0, 0.5, Colour(0, 0, 0, false), Colour(0, 0, 0, true)), fixed(fixed) {
        mass = m;
        inertia = i;
    }
    void draw(Painter&) override {}
    bool collide(Body&, ContactList&) override { return false; }
    void addContactRows(ContactSolver& solver, BodyContact& side) override {
        if (!fixed) Body::addContactRows(solver, side);
    }
    void applyContactForces(ContactList& list) override {
        if (!fixed) Body::applyContactForces(list);
    }
};

// Owns the bodies and the contact list of one hand-made step, and runs the
// solver's part of a world step on them.
struct Scene {
    std::vector<std::unique_ptr<SolverTestBody>> bodies;
    ContactList list;
    ContactSolver solver{list};

    SolverTestBody& body(double m, double i, bool fixed = false) {
        bodies.push_back(std::make_unique<SolverTestBody>(m, i, fixed));
        return *bodies.back();
    }
    SolverTestBody& wall() { return body(1.0, 1.0, true); }

    // A contact between a (first, sign +1) and b (second, sign -1); the normal
    // points from b towards a.
    void touch(Body& a, Vec2 armA, Body& b, Vec2 armB, Vec2 normal, double overlap = 0.0) {
        auto* first = new BodyContact(a, +1, armA, normal, -1);
        auto* second = new BodyContact(b, -1, armB, normal, -1);
        addContact(list, first, second, overlap);
    }
    // n contacts between two bodies, for tests that fill the solver's arrays directly.
    void placeholderContacts(int n) {
        SolverTestBody& a = body(1.0, 1.0);
        SolverTestBody& b = wall();
        for (int i = 0; i < n; ++i) touch(a, Vec2(), b, Vec2(), Vec2(0.0, 1.0));
    }

    // The world's order: number the contacts, prepare, add every side's rows.
    void prepareAndFill() {
        for (std::size_t i = 0; i < list.size(); ++i) {
            Contact& c = list[i];
            c.index = static_cast<int>(i);
            c.first->index = c.index;
            if (c.second != nullptr) c.second->index = c.index;
        }
        solver.prepare();
        for (Contact& c : list) {
            c.first->body->addContactRows(solver, *c.first);
            if (c.second != nullptr) c.second->body->addContactRows(solver, *c.second);
        }
    }
    void solveAndStore() {
        solver.solve();
        solver.storeForces();
    }
    // Fills A and b directly after prepare(), as the assembly would.
    void setProblem(const std::vector<std::vector<double>>& a, const std::vector<double>& b) {
        solver.prepare();
        for (std::size_t i = 0; i < b.size(); ++i) {
            solver.freeVelocity[i] = b[i];
            for (std::size_t j = 0; j < b.size(); ++j)
                solver.addEntry(static_cast<int>(i), static_cast<int>(j), a[i][j]);
        }
    }
    // a = A f + b for the solver's current forces.
    std::vector<double> normalVelocities() const {
        const int n = solver.count;
        std::vector<double> a(n);
        for (int i = 0; i < n; ++i) {
            a[i] = solver.freeVelocity[i];
            for (int j = 0; j < n; ++j) a[i] += solver.entry(i, j) * solver.forces[j];
        }
        return a;
    }
};

// The projected Gauss-Seidel iteration written out independently, for comparing
// the fall-back's forces.
std::vector<double> gaussSeidel(const std::vector<std::vector<double>>& a,
                                const std::vector<double>& b) {
    const std::size_t n = b.size();
    std::vector<double> f(n, 0.0);
    for (int sweep = 0; sweep < 10; ++sweep) {
        for (std::size_t i = 0; i < n; ++i) {
            double x = b[i];
            for (std::size_t j = 0; j < n; ++j)
                if (j != i) x += a[i][j] * f[j];
            f[i] = (x < 0.0 && a[i][i] > 0.0) ? -x / a[i][i] : 0.0;
        }
    }
    return f;
}

TEST(ContactSolverTest, NoContactsSolvesNothing) {
    Scene s;
    s.solver.prepare();
    EXPECT_EQ(s.solver.count, 0);
    EXPECT_EQ(s.solver.allocated, 0);
    s.solver.solve();
    s.solver.storeForces();
    EXPECT_FALSE(s.solver.usedIteration);
}

TEST(ContactSolverTest, OneClosingContactIsClampedWithForceMinusBOverAPlusPenalty) {
    Scene s;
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

TEST(ContactSolverTest, SeparatingContactIsFreeWithZeroForce) {
    for (double vy : {0.0, 0.5}) {
        Scene s;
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

// Checks f >= 0, a >= 0 and a_i = 0 where the state is Clamped, f_i = 0 where it is not.
void expectComplementary(const Scene& s, double eps) {
    const std::vector<double> a = s.normalVelocities();
    for (int i = 0; i < s.solver.count; ++i) {
        const double f = s.solver.forces[i];
        EXPECT_GE(f, -eps) << "contact " << i;
        EXPECT_GE(a[i], -eps) << "contact " << i;
        if (s.solver.state[i] == ContactSolver::Clamped)
            EXPECT_NEAR(a[i], 0.0, eps) << "clamped contact " << i;
        else
            EXPECT_EQ(f, 0.0) << "free or dropped contact " << i;
    }
}

TEST(ContactSolverTest, TwoRestingContactsSharingABodyAreSolvedTogether) {
    Scene s;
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

TEST(ContactSolverTest, RestingContactLeftFreeWhenItsCornerLiftsOff) {
    Scene s;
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

TEST(ContactSolverTest, BallSqueezedBetweenTwoMovingBodies) {
    Scene s;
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

TEST(ContactSolverTest, EqualStepsGoToTheDrivenContact) {
    Scene s;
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

TEST(ContactSolverTest, EqualStepsAmongEarlierContactsGoToTheLowestIndex) {
    Scene s;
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
    Scene t;
    t.placeholderContacts(3);
    t.setProblem(tieMatrix, {1.0, 1.0, -6.0});
    t.solver.state[0] = ContactSolver::Free;
    t.solver.state[1] = ContactSolver::Clamped;  // stale states do not matter
    t.solver.solve();
    EXPECT_EQ(t.solver.state[0], ContactSolver::Clamped);
    EXPECT_EQ(t.solver.state[1], ContactSolver::Free);
}

TEST(ContactSolverTest, DriveThatExhaustsItsIterationsFallsBackForAllContacts) {
    Scene s;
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

TEST(ContactSolverTest, DriveWithNoLimitingContactFallsBack) {
    {
        // The driven contact's velocity does not respond to its force at all.
        Scene s;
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
        Scene s;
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

TEST(ContactSolverTest, FailedDecompositionFallsBackWithoutEndingTheProgram) {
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
    Scene joined;
    solveScene(joined, true);
    EXPECT_TRUE(joined.solver.usedIteration);

    // As separate islands, the massless body's infinite entries never reach the
    // ball's drive, and the pivoting finishes.
    Scene apart;
    solveScene(apart, false);
    EXPECT_FALSE(apart.solver.usedIteration);
    EXPECT_EQ(apart.solver.islandCount, 2);
}

TEST(ContactSolverTest, IterationGivesNoNaNForZeroOrNaNDiagonals) {
    Scene s;
    s.placeholderContacts(3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s.setProblem({{nan, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 2.0}}, {-1.0, -1.0, -1.0});
    s.solver.solve();
    EXPECT_TRUE(s.solver.usedIteration);
    EXPECT_EQ(s.solver.forces[0], 0.0);
    EXPECT_EQ(s.solver.forces[1], 0.0);
    EXPECT_DOUBLE_EQ(s.solver.forces[2], 0.5);
}

TEST(ContactSolverTest, StoreForcesAddsFortyTimesTheOverlapToAZeroForce) {
    Scene s;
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

TEST(ContactSolverTest, StoreForcesAcceptsAContactWithoutASecondSide) {
    Scene s;
    SolverTestBody& ball = s.body(1.0, 1.0);
    ball.velocity = Vec2(0.0, -1.0);
    auto* only = new BodyContact(ball, +1, Vec2(), Vec2(0.0, 1.0), -1);
    addContact(s.list, only, nullptr, 0.01);
    s.prepareAndFill();
    s.solveAndStore();
    EXPECT_DOUBLE_EQ(s.list[0].force, 1.0 + 0.4);
    EXPECT_DOUBLE_EQ(only->force, 1.0 + 0.4);
}

constexpr ContactSolver::Method allMethods[] = {
    ContactSolver::Method::Literal, ContactSolver::Method::Islands, ContactSolver::Method::Groups};

const char* methodName(ContactSolver::Method m) {
    switch (m) {
        case ContactSolver::Method::Literal: return "literal";
        case ContactSolver::Method::Islands: return "islands";
        case ContactSolver::Method::Groups: return "groups";
    }
    return "?";
}

// The per-contact arrays hold exactly n entries; the dense methods' matrices
// are n x n, while the sparse method keeps no count x count matrix at all.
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
    for (const auto* m : {&solver.matrix, &solver.rightVectors, &solver.subMatrix}) {
        EXPECT_TRUE(exact(*m));
        for (const auto& row : *m) EXPECT_TRUE(exact(row));
    }
}

// `stacks` stacks of n balls each on the floor, all pushed down: contacts that
// all clamp, so the pivoting decomposes clamped blocks up to size n - 1. The
// stacks meet only on the floor, so each is an island; the contacts are numbered
// level by level, so the islands interleave.
void fillStack(Scene& s, int n, int stacks = 1) {
    s.list.clear();
    for (auto& b : s.bodies) b->clearContacts();
    s.bodies.clear();
    SolverTestBody& floor = s.wall();
    std::vector<Body*> below(static_cast<std::size_t>(stacks), &floor);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < stacks; ++k) {
            SolverTestBody& ball = s.body(1.0 + i, 0.5);
            ball.velocity = Vec2(0.0, -1.0 - i - 0.5 * k);
            s.touch(ball, Vec2(0.0, -0.5), *below[k], Vec2(0.0, 0.5), Vec2(0.0, 1.0));
            below[k] = &ball;
        }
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

// A = M^T M for a random M of n columns and between minRows and n + 1 rows:
// symmetric positive semi-definite, and singular when M has fewer rows than
// columns. Returns the number of rows in `rows`.
std::vector<std::vector<double>> randomSemiDefinite(std::mt19937& rng, int n, int& rows,
                                                    int minRows = 1) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    rows = minRows + static_cast<int>(rng() % static_cast<unsigned>(n + 2 - minRows));
    std::vector<std::vector<double>> m(rows, std::vector<double>(n));
    for (auto& row : m)
        for (double& x : row) x = entry(rng);
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < rows; ++k) a[i][j] += m[k][i] * m[k][j];
    return a;
}

// f >= 0, a >= 0 and f·a = 0 for the solver's forces, to within 1e-9 of the
// largest force (at least 1): the check for random problems, whose pivoting
// leaves rounding residues in released forces.
void expectSolution(const Scene& s) {
    const int n = s.solver.count;
    double scale = 1.0;
    for (int i = 0; i < n; ++i) scale = std::max(scale, std::fabs(s.solver.forces[i]));
    const double eps = 1e-9 * scale;
    const std::vector<double> v = s.normalVelocities();
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(s.solver.forces[i], -eps) << "f " << i;
        EXPECT_GE(v[i], -eps) << "a " << i;
        EXPECT_LE(std::fabs(s.solver.forces[i] * v[i]), eps * scale) << "f.a " << i;
    }
}

TEST(ContactSolverTest, RandomSemiDefiniteProblemsAreComplementary) {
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

            Scene s;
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

// A random block-diagonal problem: 2 to 4 semi-definite blocks of 1 to 6 contacts,
// their contacts scattered over the indices so that the islands interleave.
// Definite ones have no singular block.
struct BlockProblem {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    std::vector<std::vector<int>> blocks;  // each block's contacts, ascending
};

BlockProblem randomBlockProblem(std::mt19937& rng, bool definite) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    BlockProblem p;
    const int blockCount = 2 + static_cast<int>(rng() % 3u);
    std::vector<int> sizes(blockCount);
    int n = 0;
    for (int& size : sizes) n += size = 1 + static_cast<int>(rng() % 6u);
    std::vector<int> owner;  // block of each index
    for (int k = 0; k < blockCount; ++k) owner.insert(owner.end(), sizes[k], k);
    std::shuffle(owner.begin(), owner.end(), rng);
    p.blocks.resize(blockCount);
    for (int i = 0; i < n; ++i) p.blocks[owner[i]].push_back(i);

    p.a.assign(n, std::vector<double>(n, 0.0));
    for (const std::vector<int>& block : p.blocks) {
        const int size = static_cast<int>(block.size());
        int rows = 0;
        const auto sub = randomSemiDefinite(rng, size, rows, definite ? size : 1);
        for (int r = 0; r < size; ++r)
            for (int t = 0; t < size; ++t) p.a[block[r]][block[t]] = sub[r][t];
    }
    p.b.resize(n);
    for (double& x : p.b) x = entry(rng);
    return p;
}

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

TEST(ContactSolverTest, FailedDriveInOneIslandFallsBackForAllIslands) {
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
        Scene s;
        s.placeholderContacts(5);
        s.setProblem(a, b);
        s.solver.solve();
        EXPECT_EQ(s.solver.islandCount, 2);
        EXPECT_TRUE(s.solver.usedIteration);
        const std::vector<double> expected = gaussSeidel(a, b);
        for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(s.solver.forces[i], expected[i]) << i;
        // Ten sweeps leave the pair short of its exact forces: the pair's own
        // pivoting result was replaced too.
        for (int r = 0; r < 2; ++r)
            EXPECT_GT(std::fabs(s.solver.forces[layout.pairAt[r]] - pairForces[r]), 1e-9);
    }
}

// ---------------------------------------------------------------------------
// The three methods against each other.

struct Problem {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
};

struct Outcome {
    std::vector<double> forces;
    std::vector<int> states;
    bool usedIteration = false;
    long iterations = 0;
    long factorSolves = 0;
    long svdSolves = 0;
    bool stalled = false;
};

Outcome solveWith(const Problem& p, ContactSolver::Method method) {
    const int n = static_cast<int>(p.b.size());
    Scene s;
    s.placeholderContacts(n);
    s.solver.method = method;
    s.setProblem(p.a, p.b);
    s.solver.solve();
    Outcome o;
    o.forces.assign(s.solver.forces.begin(), s.solver.forces.begin() + n);
    o.states.assign(s.solver.state.begin(), s.solver.state.begin() + n);
    o.usedIteration = s.solver.usedIteration;
    o.iterations = s.solver.iterations;
    o.factorSolves = s.solver.factorSolves;
    o.svdSolves = s.solver.svdSolves;
    o.stalled = s.solver.stoppedStalledDrive;
    return o;
}

// Same fall-back, same final states and the same forces within 1e-9 of the
// largest force: the same pivoting up to rounding.
testing::AssertionResult sameOutcome(const Outcome& x, const Outcome& y) {
    if (x.usedIteration != y.usedIteration)
        return testing::AssertionFailure() << "fall-back " << x.usedIteration << " vs " << y.usedIteration;
    double scale = 0.0;
    for (double f : y.forces) scale = std::max(scale, std::fabs(f));
    for (std::size_t i = 0; i < x.forces.size(); ++i) {
        if (!x.usedIteration && x.states[i] != y.states[i])
            return testing::AssertionFailure() << "state of " << i << ": " << x.states[i] << " vs " << y.states[i];
        if (!(std::fabs(x.forces[i] - y.forces[i]) <= 1e-9 * scale))
            return testing::AssertionFailure()
                   << "force " << i << ": " << x.forces[i] << " vs " << y.forces[i] << " (largest " << scale << ")";
    }
    return testing::AssertionSuccess();
}

// Random problems of several kinds, each block-diagonal with interleaved islands
// and exactly symmetric, as the bodies assemble them.
enum class Kind { Definite, Singular, BadlyScaled, Redundant };

Problem randomProblem(std::mt19937& rng, Kind kind) {
    BlockProblem bp = randomBlockProblem(rng, kind != Kind::Singular);
    Problem p{bp.a, bp.b};
    const std::size_t n = p.b.size();
    if (kind == Kind::BadlyScaled) {
        // Contact i scaled by 10^u, u in [-3, 3]: bodies of very different masses.
        std::uniform_real_distribution<double> exponent(-3.0, 3.0);
        std::vector<double> d(n);
        for (double& x : d) x = std::pow(10.0, exponent(rng));
        for (std::size_t i = 0; i < n; ++i) {
            p.b[i] *= d[i];
            for (std::size_t j = 0; j < n; ++j) p.a[i][j] *= d[i] * d[j];
        }
    } else if (kind == Kind::Redundant) {
        // Some contacts repeat an earlier one of their island exactly, as two
        // records of one touching pair would.
        for (const std::vector<int>& block : bp.blocks) {
            for (std::size_t r = 1; r < block.size(); ++r) {
                if (rng() % 3 != 0) continue;
                const int copy = block[r];
                const int from = block[rng() % r];
                p.b[copy] = p.b[from];
                for (std::size_t j = 0; j < n; ++j) p.a[copy][j] = p.a[from][j];
                for (std::size_t j = 0; j < n; ++j) p.a[j][copy] = p.a[j][from];
                p.a[copy][copy] = p.a[from][from];
                p.a[copy][from] = p.a[from][copy] = p.a[from][from];
            }
        }
    }
    return p;
}

// The problem with every entry of A moved by at most a few units in the last
// place, in one of two symmetric patterns: the size of the rounding errors the
// solve makes anyway.
Problem nudged(const Problem& p, double sign, int pattern) {
    Problem q = p;
    const std::size_t n = p.b.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const int k = pattern == 0 ? static_cast<int>((i + j) % 3) - 1
                                       : static_cast<int>((i * j + i + j) % 5) - 2;
            q.a[i][j] *= 1.0 + sign * 0x1p-51 * k;
        }
    }
    return q;
}

// Whether the per-island solver's own outcome stands up to rounding-sized changes
// of A. Where it does not (a clamped block singular to working precision, whose
// Schur complement's sign is rounding noise), there is no one result to match.
bool roundingStable(const Problem& p, const Outcome& islands) {
    for (int pattern = 0; pattern < 2; ++pattern)
        for (double sign : {1.0, -1.0})
            if (!sameOutcome(solveWith(nudged(p, sign, pattern), ContactSolver::Method::Islands), islands))
                return false;
    return true;
}

TEST(ContactSolverTest, GroupsMatchIslandsOnRandomProblems) {
    const struct {
        Kind kind;
        const char* name;
    } kinds[] = {{Kind::Definite, "definite"},
                 {Kind::Singular, "singular"},
                 {Kind::BadlyScaled, "badly scaled"},
                 {Kind::Redundant, "redundant"}};
    std::mt19937 rng(20261216);
    for (const auto& k : kinds) {
        int fallBacks = 0;
        int excused = 0;
        long factorSolves = 0;
        long svdSolves = 0;
        for (int trial = 0; trial < 500; ++trial) {
            const Problem p = randomProblem(rng, k.kind);
            const Outcome groups = solveWith(p, ContactSolver::Method::Groups);
            const Outcome islands = solveWith(p, ContactSolver::Method::Islands);
            if (islands.usedIteration) ++fallBacks;
            factorSolves += groups.factorSolves;
            svdSolves += groups.svdSolves;
            const testing::AssertionResult same = sameOutcome(groups, islands);
            if (same) continue;
            // A difference is excused only where the reference itself changes
            // under rounding; definite blocks never leave room for that.
            if (k.kind != Kind::Definite && k.kind != Kind::BadlyScaled && !roundingStable(p, islands)) {
                ++excused;
                continue;
            }
            ADD_FAILURE() << k.name << " problem " << trial << ": " << same.message();
        }
        RecordProperty(std::string(k.name) + " fall-backs", fallBacks);
        RecordProperty(std::string(k.name) + " excused", excused);
        EXPECT_LT(excused, 250) << k.name;
        // Both ways of solving a clamped block were compared: the factor wherever
        // the blocks allow it, the SVD where they are singular or badly conditioned.
        EXPECT_GT(factorSolves, 0) << k.name;
        if (k.kind == Kind::Singular || k.kind == Kind::BadlyScaled) {
            EXPECT_GT(svdSolves, 0) << k.name;
        }
        RecordProperty(std::string(k.name) + " factor solves", static_cast<int>(factorSolves));
        RecordProperty(std::string(k.name) + " SVD solves", static_cast<int>(svdSolves));
    }
}

// Each step's problem of a world run with the dense per-island solver.
std::vector<Problem> recordProblems(World& world, int steps) {
    world.solver->method = ContactSolver::Method::Islands;
    std::vector<Problem> problems;
    for (int step = 0; step < steps; ++step) {
        world.step();
        const ContactSolver& solver = *world.solver;
        const std::size_t n = static_cast<std::size_t>(solver.count);
        if (n == 0) continue;
        Problem p;
        p.b.assign(solver.freeVelocity.begin(), solver.freeVelocity.begin() + static_cast<long>(n));
        for (std::size_t i = 0; i < n; ++i)
            p.a.emplace_back(solver.matrix[i].begin(), solver.matrix[i].begin() + static_cast<long>(n));
        problems.push_back(std::move(p));
    }
    return problems;
}

TEST(ContactSolverTest, GroupsMatchIslandsOnRecordedProblems) {
    std::vector<Problem> problems;
    for (unsigned int seed = 1; seed <= 5; ++seed) {
        std::vector<Problem> run = recordProblems(*makeDemoWorld(seed), 400);
        problems.insert(problems.end(), run.begin(), run.end());
    }
    std::vector<Problem> creatures = recordProblems(*makeCreatureWorld(8), 300);
    problems.insert(problems.end(), creatures.begin(), creatures.end());
    ASSERT_GT(problems.size(), 1500u);
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Outcome groups = solveWith(problems[i], ContactSolver::Method::Groups);
        const Outcome islands = solveWith(problems[i], ContactSolver::Method::Islands);
        EXPECT_TRUE(sameOutcome(groups, islands)) << "problem " << i;
    }
}

// Positions and angle directions of the leaf bodies after each of `steps` steps.
// The worlds run one after another: the controllers share one random generator,
// which each world seeds when it is built.
std::vector<std::vector<double>> trajectory(std::unique_ptr<World> world,
                                            ContactSolver::Method method, int steps) {
    world->solver->method = method;
    std::vector<std::vector<double>> states;
    for (int step = 0; step < steps; ++step) {
        world->step();
        std::vector<double> x;
        for (const Body* b : world->leafBodies)
            x.insert(x.end(), {b->position.x, b->position.y, std::cos(b->angle), std::sin(b->angle)});
        states.push_back(std::move(x));
    }
    return states;
}

// The first step at which two trajectories differ by more than tolerance, or 0.
int firstDeparture(const std::vector<std::vector<double>>& x,
                   const std::vector<std::vector<double>>& y, double tolerance) {
    for (std::size_t step = 0; step < x.size(); ++step)
        for (std::size_t k = 0; k < x[step].size(); ++k)
            if (!(std::fabs(x[step][k] - y[step][k]) <= tolerance)) return static_cast<int>(step) + 1;
    return 0;
}

TEST(ContactSolverTest, AllMethodsFollowTheSameTrajectoryFor200Steps) {
    using Method = ContactSolver::Method;
    for (unsigned int seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "demo, seed " << seed);
        const auto groups = trajectory(makeDemoWorld(seed), Method::Groups, 200);
        EXPECT_EQ(firstDeparture(groups, trajectory(makeDemoWorld(seed), Method::Islands, 200), 1e-9), 0);
        EXPECT_EQ(firstDeparture(groups, trajectory(makeDemoWorld(seed), Method::Literal, 200), 1e-9), 0);
    }
    SCOPED_TRACE("8 creatures");
    const auto groups = trajectory(makeCreatureWorld(8, 7), Method::Groups, 200);
    EXPECT_EQ(firstDeparture(groups, trajectory(makeCreatureWorld(8, 7), Method::Islands, 200), 1e-9), 0);
    EXPECT_EQ(firstDeparture(groups, trajectory(makeCreatureWorld(8, 7), Method::Literal, 200), 1e-9), 0);
}

TEST(ContactSolverTest, StalledDriveEndsAtOnceWithTheSameFallBack) {
    // Found among small integer problems: the drive of contact 4 drops a contact
    // that is dropped already, again and again, until the per-island solver has
    // spent its 10 x 5 iterations.
    const Problem p{{{5, -2, 0, -6, -3},
                     {-2, 9, 7, 0, -1},
                     {0, 7, 6, -2, -2},
                     {-6, 0, -2, 9, 2},
                     {-3, -1, -2, 2, 7}},
                    {0, 0, 0, 1, -1}};
    const Outcome islands = solveWith(p, ContactSolver::Method::Islands);
    const Outcome literal = solveWith(p, ContactSolver::Method::Literal);
    const Outcome groups = solveWith(p, ContactSolver::Method::Groups);
    EXPECT_TRUE(islands.usedIteration);
    EXPECT_EQ(islands.iterations, 50);
    EXPECT_EQ(literal.iterations, 50);  // the literal method keeps the full limit
    EXPECT_TRUE(groups.stalled);
    EXPECT_LT(groups.iterations, 10);
    // The fall-back's forces, bit for bit.
    EXPECT_TRUE(groups.usedIteration);
    EXPECT_EQ(groups.forces, islands.forces);
    EXPECT_EQ(groups.forces, gaussSeidel(p.a, p.b));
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
