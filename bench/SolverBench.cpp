// Benchmarks of the SVD linear solve and of the contact force solver.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dynamics/solver/ContactSolver.h"
#include "dynamics/Contact.h"
#include "dynamics/solver/Svd.h"
#include "support/Scenes.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// A = M^T M with M random n x n: symmetric positive (semi-)definite, like the
// solver's matrices.
Rows randomSemiDefinite(int n, std::mt19937& rng) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    Rows m(n, std::vector<double>(n));
    for (auto& row : m)
        for (double& x : row) x = entry(rng);
    Rows a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) a[i][j] += m[k][i] * m[k][j];
    return a;
}

// svdDecompose followed by svdSolve on a fresh copy of a random n x n system.
void BM_SvdDecomposeAndSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 rng(42);
    const Rows input = randomSemiDefinite(n, rng);
    std::vector<double> b(n, 1.0);
    Rows u = input;
    Rows v(n, std::vector<double>(n, 0.0));
    std::vector<double*> uRows(n), vRows(n);
    for (int i = 0; i < n; ++i) {
        uRows[i] = u[i].data();
        vRows[i] = v[i].data();
    }
    std::vector<double> w(n), work(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) std::copy(input[i].begin(), input[i].end(), u[i].begin());
        const bool ok = svdDecompose(uRows.data(), n, w.data(), vRows.data(), work.data());
        if (!ok) state.SkipWithError("decomposition did not converge");
        svdSolve(uRows.data(), n, w.data(), vRows.data(), b.data(), work.data());
        benchmark::DoNotOptimize(w.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SvdDecomposeAndSolve)->RangeMultiplier(2)->Range(2, 32);

// Random semi-definite problems of n contacts with random free velocities
// (about half of the contacts closing), cycled through by the benchmarks.
struct Problems {
    static constexpr int count = 16;
    std::vector<Rows> matrices;
    std::vector<std::vector<double>> velocities;

    explicit Problems(int n) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> entry(-1.0, 1.0);
        for (int p = 0; p < count; ++p) {
            matrices.push_back(randomSemiDefinite(n, rng));
            std::vector<double> b(n);
            for (double& x : b) x = entry(rng);
            velocities.push_back(b);
        }
    }
    // prepare() and the assembly's part: fill A and b of problem p.
    void load(ContactSolver& solver, int p) const {
        solver.prepare();
        const int n = solver.count;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) solver.addEntry(i, j, matrices[p][i][j]);
            solver.freeVelocity[i] = velocities[p][i];
        }
    }
};

// The second argument of the solver benchmarks: 0 literal, 1 islands, 2 groups
// (the default method).
ContactSolver::Method methodArgument(const benchmark::State& state) {
    return static_cast<ContactSolver::Method>(state.range(1));
}

// prepare() plus filling A and b, without solving: the baseline to subtract
// from BM_ContactSolverSolve.
void BM_ContactSolverLoadOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Problems problems(n);
    ContactList list(static_cast<std::size_t>(n));
    ContactSolver solver(list);
    solver.method = methodArgument(state);
    int p = 0;
    for (auto _ : state) {
        problems.load(solver, p);
        p = (p + 1) % Problems::count;
        benchmark::DoNotOptimize(solver.freeVelocity.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ContactSolverLoadOnly)->ArgNames({"n", "method"})->ArgsProduct({{4, 16, 64}, {0, 1, 2}});

// ContactSolver::solve (after loading the problem, see BM_ContactSolverLoadOnly):
// one dense random problem, so all contacts form one group.
void BM_ContactSolverSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Problems problems(n);
    ContactList list(static_cast<std::size_t>(n));
    ContactSolver solver(list);
    solver.method = methodArgument(state);
    long fallBacks = 0;
    long solves = 0;
    int p = 0;
    for (auto _ : state) {
        problems.load(solver, p);
        p = (p + 1) % Problems::count;
        solver.solve();
        benchmark::DoNotOptimize(solver.forces.data());
        benchmark::ClobberMemory();
        ++solves;
        if (solver.usedIteration) ++fallBacks;
    }
    state.counters["fallBackRate"] =
        solves > 0 ? static_cast<double>(fallBacks) / static_cast<double>(solves) : 0.0;
}
BENCHMARK(BM_ContactSolverSolve)->ArgNames({"n", "method"})->ArgsProduct({{4, 16, 64}, {0, 1, 2}});

// The problems of consecutive steps of a world of N creatures, recorded after a
// warm-up: the solver's real load, many groups of coupled contacts.
struct RecordedProblem {
    int count = 0;
    std::vector<double> b;
    std::vector<int> rows, columns;
    std::vector<double> values;
};

std::vector<RecordedProblem> recordCreatureProblems(int creatures, int warmUp, int steps) {
    std::unique_ptr<World> world = makeCreatureWorld(creatures);
    runSteps(*world, warmUp);
    // The dense method only while recording, for its matrix.
    world->solver->method = ContactSolver::Method::Islands;
    std::vector<RecordedProblem> problems;
    for (int step = 0; step < steps; ++step) {
        world->step();
        const ContactSolver& solver = *world->solver;
        RecordedProblem p;
        p.count = solver.count;
        for (int i = 0; i < p.count; ++i) {
            p.b.push_back(solver.freeVelocity[static_cast<std::size_t>(i)]);
            for (int j = 0; j < p.count; ++j) {
                const double a = solver.matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                if (a == 0.0) continue;
                p.rows.push_back(i);
                p.columns.push_back(j);
                p.values.push_back(a);
            }
        }
        problems.push_back(std::move(p));
    }
    return problems;
}

// prepare(), the assembly's additions and solve() for each recorded step in
// turn; arguments: creatures, warm-up steps, method. The three methods run on the
// same problems, so their times compare directly.
void BM_RecordedStepSolve(benchmark::State& state) {
    static std::vector<RecordedProblem> problems;
    static std::pair<long, long> recorded{-1, -1};
    if (recorded != std::pair<long, long>{state.range(0), state.range(1)}) {
        problems = recordCreatureProblems(static_cast<int>(state.range(0)),
                                          static_cast<int>(state.range(1)), 50);
        recorded = {state.range(0), state.range(1)};
    }
    ContactList list;
    ContactSolver solver(list);
    solver.method = static_cast<ContactSolver::Method>(state.range(2));
    std::size_t p = 0;
    double contacts = 0.0;
    double iterations = 0.0;
    for (auto _ : state) {
        const RecordedProblem& problem = problems[p];
        p = (p + 1) % problems.size();
        list.resize(static_cast<std::size_t>(problem.count));
        solver.prepare();
        for (std::size_t k = 0; k < problem.values.size(); ++k)
            solver.addEntry(problem.rows[k], problem.columns[k], problem.values[k]);
        for (int i = 0; i < problem.count; ++i)
            solver.freeVelocity[static_cast<std::size_t>(i)] = problem.b[static_cast<std::size_t>(i)];
        solver.solve();
        benchmark::DoNotOptimize(solver.forces.data());
        benchmark::ClobberMemory();
        contacts += problem.count;
        iterations += static_cast<double>(solver.iterations);
    }
    state.counters["contacts"] = benchmark::Counter(contacts, benchmark::Counter::kAvgIterations);
    state.counters["pivots"] = benchmark::Counter(iterations, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecordedStepSolve)
    ->ArgNames({"creatures", "warmUp", "method"})
    ->ArgsProduct({{8}, {200}, {0, 1, 2}})
    ->ArgsProduct({{32}, {2000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
