// The three methods against each other: the group method must follow the dense
// per-island reference on random and recorded problems and in whole runs.
#include "dynamics/solver/ContactSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dynamics/Creature.h"
#include "support/Scenes.h"
#include "tests/dynamics/solver/RandomProblems.h"
#include "tests/dynamics/solver/SolverTestScene.h"

namespace solvertest {
namespace {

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
    long pivotedSolves = 0;
    long cutSolves = 0;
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
    o.pivotedSolves = s.solver.pivotedSolves;
    o.cutSolves = s.solver.cutSolves;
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

// Whether the forces solve the problem: f >= 0, a = A f + b >= 0 and f·a = 0,
// within 1e-9 of the largest force (at least 1), as expectSolution checks.
bool solves(const Problem& p, const Outcome& o) {
    const std::size_t n = p.b.size();
    double scale = 1.0;
    for (double f : o.forces) scale = std::max(scale, std::fabs(f));
    const double eps = 1e-9 * scale;
    for (std::size_t i = 0; i < n; ++i) {
        double a = p.b[i];
        for (std::size_t j = 0; j < n; ++j) a += p.a[i][j] * o.forces[j];
        if (!(o.forces[i] >= -eps && a >= -eps && std::fabs(o.forces[i] * a) <= eps * scale)) return false;
    }
    return true;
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

TEST(ContactSolverTest, GroupsMatchIslandsOnRandomProblems) {
    // mostExcused: about twice the differences this generator gives today
    // (35 singular and 23 redundant problems of 500, none of the others), so
    // that a change that lets the methods part more often fails here even
    // where each difference alone could be rounding.
    const struct {
        Kind kind;
        const char* name;
        int mostExcused;
    } kinds[] = {{Kind::Definite, "definite", 0},
                 {Kind::Singular, "singular", 70},
                 {Kind::BadlyScaled, "badly scaled", 0},
                 {Kind::Redundant, "redundant", 46}};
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
                // Another pivot sequence, but still an answer to the problem.
                if (!groups.usedIteration && !solves(p, groups))
                    ADD_FAILURE() << k.name << " problem " << trial << ": excused, but not a solution";
                continue;
            }
            ADD_FAILURE() << k.name << " problem " << trial << ": " << same.message();
        }
        RecordProperty(std::string(k.name) + " fall-backs", fallBacks);
        RecordProperty(std::string(k.name) + " excused", excused);
        EXPECT_LE(excused, k.mostExcused) << k.name;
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

// A block that is not exactly symmetric (a hand-made problem; the bodies'
// assembly always gives one that is) cannot go through the factor, which
// solves with one triangle for both. Each block of random problems spoiled in
// one pair of mirror entries, two ways: the group method then solves every
// block through the SVD, as the dense per-island method does, to the bit.
TEST(ContactSolverTest, GroupsTakeTheSvdForABlockThatIsNotSymmetric) {
    const struct {
        const char* name;
        bool dropMirror;  // the mirror entry zero, else one unit in the last place off
    } spoils[] = {{"a mirror one unit in the last place off", false}, {"an entry without its mirror", true}};
    std::mt19937 rng(20261231);
    for (const auto& spoil : spoils) {
        long svdSolves = 0;
        for (int trial = 0; trial < 100; ++trial) {
            BlockProblem bp = randomBlockProblem(rng, true);
            Problem p{bp.a, bp.b};
            for (const std::vector<int>& block : bp.blocks) {
                if (block.size() < 2) continue;
                const std::size_t i = static_cast<std::size_t>(block[0]);
                const std::size_t j = static_cast<std::size_t>(block[1]);
                if (p.a[i][j] == 0.0) p.a[i][j] = p.a[j][i] = 0.25 * std::sqrt(p.a[i][i] * p.a[j][j]);
                p.a[j][i] = spoil.dropMirror ? 0.0 : std::nextafter(p.a[i][j], HUGE_VAL);
            }
            const Outcome groups = solveWith(p, ContactSolver::Method::Groups);
            const Outcome islands = solveWith(p, ContactSolver::Method::Islands);
            svdSolves += groups.svdSolves;
            ASSERT_EQ(groups.usedIteration, islands.usedIteration) << spoil.name << ", problem " << trial;
            for (std::size_t k = 0; k < p.b.size(); ++k) {
                bool oneBlock = false;  // a block of one contact has nothing to mirror
                for (const std::vector<int>& block : bp.blocks)
                    if (block.size() == 1 && block[0] == static_cast<int>(k)) oneBlock = true;
                if (oneBlock) continue;
                EXPECT_EQ(groups.forces[k], islands.forces[k]) << spoil.name << ", problem " << trial << ", contact " << k;
            }
        }
        EXPECT_GT(svdSolves, 100) << spoil.name;
    }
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

// A dense pile: creatures centred on one point press a hundred contacts and
// more into one group, more than their balls can move, so that its large
// clamped blocks turn singular or nearly so. The forces of such a problem are
// not unique (redundant contacts can share a load in many ways, and the
// pivoting's path through the ties decides which), but with A symmetric and
// positive semidefinite the velocities they give are: (f1 - f2)ᵀA(f1 - f2) <= 0
// for two solutions. The group method's ways for large blocks (the pivoted
// factor for singular ones, the spectral cut for those with eigenvalues near
// the SVD's cut, a factor kept to a proven condition) must solve the problem
// and give the velocities of the per-island SVD pivoting. Each world runs with
// the group method, and each step's problem is read back from the assembly,
// until one is found where the way under test served: four creatures reach
// the pivoted factor, five the spectral cut. Most steps of such piles end
// otherwise (both methods meet a contact dropped twice, stop the drive and
// fall back to the iteration), so the first step where both pivotings finish
// is taken, within a dozen.
TEST(ContactSolverTest, GroupsSolveADensePile) {
    struct Pile {
        unsigned int creatures;
        bool cut;  // the spectral cut must serve (else the pivoted factor)
    };
    for (const Pile& p : {Pile{4, false}, Pile{5, true}}) {
        SCOPED_TRACE(testing::Message() << p.creatures << " creatures");
        auto world = makeArena(6.0, 4.0);
        for (unsigned int i = 0; i < p.creatures; ++i) world->addBody(new Creature(3.0, 2.0, 12345 + i));
        bool found = false;
        for (int step = 1; step <= 12 && !found; ++step) {
            runSteps(*world, 1);
            const ContactSolver& solver = *world->solver;
            const int n = solver.count;
            Problem pile;
            pile.b.assign(solver.freeVelocity.begin(), solver.freeVelocity.begin() + n);
            for (int i = 0; i < n; ++i) {
                pile.a.emplace_back(static_cast<std::size_t>(n), 0.0);
                for (int j = 0; j < n; ++j) pile.a.back()[static_cast<std::size_t>(j)] = solver.entry(i, j);
            }
            const Outcome groups = solveWith(pile, ContactSolver::Method::Groups);
            if (groups.usedIteration || (p.cut ? groups.cutSolves : groups.pivotedSolves) == 0) continue;
            const Outcome islands = solveWith(pile, ContactSolver::Method::Islands);
            if (islands.usedIteration) continue;
            found = true;
            RecordProperty("step", step);
            RecordProperty("contacts", n);
            RecordProperty("pivoted solves", static_cast<int>(groups.pivotedSolves));
            RecordProperty("cut solves", static_cast<int>(groups.cutSolves));
            auto velocities = [&](const std::vector<double>& f) {
                std::vector<double> v = pile.b;
                for (std::size_t i = 0; i < v.size(); ++i)
                    for (std::size_t j = 0; j < v.size(); ++j) v[i] += pile.a[i][j] * f[j];
                return v;
            };
            const std::vector<double> vg = velocities(groups.forces);
            const std::vector<double> vi = velocities(islands.forces);
            double scale = 0.0;
            double largestForce = 0.0;
            for (double x : pile.b) scale = std::max(scale, std::fabs(x));
            for (double f : groups.forces) largestForce = std::max(largestForce, f);
            for (std::size_t i = 0; i < vg.size(); ++i) {
                EXPECT_NEAR(vg[i], vi[i], 1e-9 * scale) << "contact " << i;
                // And the group method's forces solve the problem, up to rounding.
                EXPECT_GE(groups.forces[i], -1e-12 * largestForce) << "contact " << i;
                EXPECT_GE(vg[i], -1e-9 * scale) << "contact " << i;
                EXPECT_LE(std::fabs(groups.forces[i] * vg[i]), 1e-9 * largestForce * scale) << "contact " << i;
            }
        }
        EXPECT_TRUE(found) << "no step where the group method's way under test served and both pivotings finished";
    }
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

}  // namespace
}  // namespace solvertest
