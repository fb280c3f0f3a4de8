// Benchmarks of the SVD linear solve and of the contact force solver.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dynamics/ContactSolver.h"
#include "dynamics/Contact.h"
#include "dynamics/Svd.h"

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

// prepare() plus filling A and b, without solving: the baseline to subtract
// from BM_ContactSolverSolve.
void BM_ContactSolverLoadOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Problems problems(n);
    ContactList list(static_cast<std::size_t>(n));
    ContactSolver solver(list);
    int p = 0;
    for (auto _ : state) {
        problems.load(solver, p);
        p = (p + 1) % Problems::count;
        benchmark::DoNotOptimize(solver.freeVelocity.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ContactSolverLoadOnly)->RangeMultiplier(2)->Range(4, 64);

// ContactSolver::solve (after loading the problem, see BM_ContactSolverLoadOnly).
void BM_ContactSolverSolve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Problems problems(n);
    ContactList list(static_cast<std::size_t>(n));
    ContactSolver solver(list);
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
BENCHMARK(BM_ContactSolverSolve)->RangeMultiplier(2)->Range(4, 64);

}  // namespace
