// The pivoted factor and the spectral cut answer only where they can prove the
// SVD's answer: the blocks they take are solved as the SVD solves them, and the
// blocks they cannot prove are left to it.
#include "dynamics/solver/PivotedFactor.h"
#include "dynamics/solver/SpectralCut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/solver/Svd.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Q diag(eigenvalues) Qᵀ for a random orthogonal Q (Householder products).
Rows withSpectrum(std::mt19937& rng, const std::vector<double>& eigenvalues) {
    const std::size_t n = eigenvalues.size();
    std::normal_distribution<double> normal;
    std::vector<double> q(n * n, 0.0);  // row i at q[i * n]
    for (std::size_t i = 0; i < n; ++i) q[i * n + i] = 1.0;
    std::vector<double> v(n);
    for (int reflection = 0; reflection < 3; ++reflection) {
        double norm = 0.0;
        for (double& x : v) {
            x = normal(rng);
            norm += x * x;
        }
        for (std::size_t i = 0; i < n; ++i) {
            double dot = 0.0;
            for (std::size_t k = 0; k < n; ++k) dot += q[i * n + k] * v[k];
            for (std::size_t k = 0; k < n; ++k) q[i * n + k] -= 2.0 * dot * v[k] / norm;
        }
    }
    Rows a(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < n; ++k) sum += q[i * n + k] * eigenvalues[k] * q[j * n + k];
            a[i][j] = a[j][i] = sum;
        }
    return a;
}

// B Bᵀ for a random n x rank B: positive semidefinite of rank min(n, rank);
// with `repeat`, the last contact's row repeats the first, as a duplicate
// contact record would.
Rows lowRank(std::mt19937& rng, int n, int rank, bool repeat = true) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    Rows b(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(rank)));
    for (auto& row : b)
        for (double& x : row) x = entry(rng);
    if (repeat) b[static_cast<std::size_t>(n - 1)] = b[0];
    Rows a(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double sum = 0.0;
            for (int k = 0; k < rank; ++k) sum += b[i][k] * b[j][k];
            a[i][j] = a[j][i] = sum;
        }
    return a;
}

// A = I + (1e-8 - 1) u uᵀ (66 x 66) with u orthogonal to the ones vector, the
// first unit vector and the alternating vector: a tiny eigenvalue in a
// direction a norm estimator's probes never see.
Rows probesMiss() {
    const int n = 66;
    std::vector<double> u(static_cast<std::size_t>(n), 0.0);
    u[1] = 1.0;
    u[2] = -1.0;
    u[4] = -1.0;
    u[5] = 1.0;
    Rows a(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i][j] = (i == j ? 1.0 : 0.0) + (1e-8 - 1.0) * u[i] * u[j] / 4.0;
    return a;
}

std::vector<double> times(const Rows& a, const std::vector<double>& x) {
    std::vector<double> y(a.size(), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j) y[i] += a[i][j] * x[j];
    return y;
}

std::vector<double> svdAnswer(Rows a, const std::vector<double>& b) {
    const int n = static_cast<int>(a.size());
    Rows v(a.size(), std::vector<double>(a.size()));
    std::vector<double*> ar, vr;
    for (auto& r : a) ar.push_back(r.data());
    for (auto& r : v) vr.push_back(r.data());
    std::vector<double> w(a.size()), work(a.size());
    EXPECT_TRUE(svdDecompose(ar.data(), n, w.data(), vr.data(), work.data()));
    svdSolve(ar.data(), n, w.data(), vr.data(), b.data(), work.data());
    return w;
}

bool pivotedAnswer(PivotedFactor& factor, const Rows& a, const std::vector<double>& b,
                   std::vector<double>& x) {
    std::vector<const double*> rows;
    for (const auto& r : a) rows.push_back(r.data());
    x.assign(a.size(), 0.0);
    return factor.solve(rows.data(), static_cast<int>(a.size()), b.data(), x.data());
}

bool cutAnswer(SpectralCut& cut, const Rows& a, const std::vector<double>& b, std::vector<double>& x,
               const PivotedFactor* factored = nullptr) {
    std::vector<const double*> rows;
    for (const auto& r : a) rows.push_back(r.data());
    x.assign(a.size(), 0.0);
    return cut.solve(rows.data(), static_cast<int>(a.size()), b.data(), x.data(), factored);
}

// Eigenvalues 1 down to `smallest`, evenly in the logarithm, then `cut` of
// them at `cutValue` (none when cut is 0).
std::vector<double> graded(int n, double smallest, int cut = 0, double cutValue = 0.0) {
    std::vector<double> e(static_cast<std::size_t>(n));
    const int kept = n - cut;
    for (int i = 0; i < kept; ++i)
        e[static_cast<std::size_t>(i)] = std::pow(smallest, static_cast<double>(i) / (kept - 1));
    for (int i = kept; i < n; ++i) e[static_cast<std::size_t>(i)] = cutValue;
    return e;
}

std::vector<double> randomVector(std::mt19937& rng, std::size_t n) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = entry(rng);
    return v;
}

double largestDifference(const std::vector<double>& x, const std::vector<double>& y) {
    double difference = 0.0;
    double scale = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        difference = std::max(difference, std::fabs(x[i] - y[i]));
        scale = std::max(scale, std::fabs(y[i]));
    }
    return difference / scale;
}

}  // namespace

// Blocks the factor must take, with the SVD's answer up to rounding: definite,
// singular through repeated or surplus contacts, and one whose condition (1e4)
// the clamped factor's estimate sends to the SVD. b = A c, in the range of A.
TEST(PivotedFactorTest, TakesCleanlySplitBlocksWithTheSvdAnswer) {
    std::mt19937 rng(20261231);
    struct Case {
        const char* name;
        Rows a;
        int rank;
    };
    std::vector<double> graded(70);
    for (std::size_t i = 0; i < graded.size(); ++i)
        graded[i] = std::pow(10.0, -4.0 * static_cast<double>(i) / 69.0);
    const std::vector<Case> cases = {
        {"definite", lowRank(rng, 40, 60, false), 40},
        {"rank 30 of 40", lowRank(rng, 40, 30), 30},
        {"rank 64 of 200 (a dense pile)", lowRank(rng, 200, 64), 64},
        {"condition 1e4", withSpectrum(rng, graded), 70},
        // The factor takes its pivots in pairs: an odd rank ends within a
        // pair, an odd definite block with a pivot left over.
        {"rank 31 of 41", lowRank(rng, 41, 31), 31},
        {"definite, 41", lowRank(rng, 41, 60, false), 41},
    };
    PivotedFactor factor;  // reused: its room grows and shrinks back to the case
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> combination(c.a.size());
        std::uniform_real_distribution<double> entry(-1.0, 1.0);
        for (double& x : combination) x = entry(rng);
        const std::vector<double> b = times(c.a, combination);
        std::vector<double> x;
        ASSERT_TRUE(pivotedAnswer(factor, c.a, b, x));
        EXPECT_EQ(factor.rank(), c.rank);
        EXPECT_LT(largestDifference(x, svdAnswer(c.a, b)), 1e-9);
    }
}

// Blocks it must leave to the SVD: an eigenvalue between the SVD's cut and
// rounding (the SVD zeroes it; the factor cannot tell it from a kept one), one
// just above the cut (kept by the SVD, but too close to prove), a block hiding
// a tiny eigenvalue in a direction orthogonal to the probes of a norm
// estimator, b outside the range of a singular block, and a non-finite entry.
TEST(PivotedFactorTest, LeavesBlocksItCannotProveToTheSvd) {
    std::mt19937 rng(7);
    auto spectrum = [](int n, double small, int smallCount) {
        std::vector<double> e(static_cast<std::size_t>(n), 1.0);
        for (int i = 0; i < smallCount; ++i) e[static_cast<std::size_t>(i)] = small;
        return e;
    };
    PivotedFactor factor;
    struct Case {
        const char* name;
        Rows a;
        std::vector<double> b;  // empty: b = A times ones
    };
    std::vector<Case> cases;
    cases.push_back({"eigenvalue 1e-9 (cut by the SVD)", withSpectrum(rng, spectrum(80, 1e-9, 1)), {}});
    cases.push_back({"eigenvalues 1e-7 (cut by the SVD)", withSpectrum(rng, spectrum(80, 1e-7, 3)), {}});
    cases.push_back({"eigenvalue 1.5e-6 (kept, not provable)", withSpectrum(rng, spectrum(80, 1.5e-6, 1)), {}});
    cases.push_back({"a direction the probes miss", probesMiss(), {}});
    {
        Rows a = lowRank(rng, 50, 20);
        std::vector<double> b(50, 1.0);  // not A c for any c
        cases.push_back({"b outside the range", a, b});
    }
    {
        Rows a = lowRank(rng, 10, 10);
        a[3][3] = std::numeric_limits<double>::infinity();
        cases.push_back({"an infinite entry", a, std::vector<double>(10, 1.0)});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.b.empty()) c.b = times(c.a, std::vector<double>(c.a.size(), 1.0));
        std::vector<double> x;
        EXPECT_FALSE(pivotedAnswer(factor, c.a, c.b, x));
    }
}

// What the spectral cut must take, beyond the pivoted factor, with the SVD's
// answer: kept eigenvalues just above the cut, eigenvalues below it (which the
// SVD zeroes) beside exact zeros, and the block that fools norm estimators;
// on its own, and with the pivoted factor that has just failed on the block,
// as the solver calls it (whose factor then serves where it has full rank).
// b is arbitrary, so its part below the cut must be dropped as the SVD drops
// it. Both answers are those of a block of condition up to 1e6 (beyond the
// cut, the kept part's), so each carries a relative error of about 1e6 units
// of rounding; 1e-8 allows that and catches a wrongly kept or cut direction,
// which changes the answer by its whole size.
TEST(SpectralCutTest, TakesBlocksNearTheCutWithTheSvdAnswer) {
    std::mt19937 rng(20261231);
    struct Case {
        const char* name;
        Rows a;
        int deflated;
        int rank;  // as the pivoted factor finds it
    };
    std::vector<Case> cases;
    cases.push_back({"kept down to 1.03e-6", withSpectrum(rng, graded(90, 1.03e-6)), 0, 90});
    {
        // The largest ten within a few per cent of each other, as in a pile:
        // the power iteration's quotient falls short of the largest by more
        // than the margin, and only a nearer one proves 1.015e-6 kept.
        std::vector<double> e = graded(90, 1.015e-6);
        for (std::size_t i = 1; i < 10; ++i) e[i] = std::pow(0.97, static_cast<double>(i));
        cases.push_back({"kept down to 1.015e-6 below a cluster at the top", withSpectrum(rng, e), 0, 90});
    }
    cases.push_back({"three at 1e-7 below kept ones down to 1e-5", withSpectrum(rng, graded(90, 1e-5, 3, 1e-7)), 3, 90});
    cases.push_back({"one at 9.7e-7, just below the cut", withSpectrum(rng, graded(70, 1e-4, 1, 9.7e-7)), 1, 70});
    cases.push_back({"kept down to 1.005e-6", withSpectrum(rng, graded(80, 1.005e-6)), 0, 80});
    cases.push_back({"one at 0.995e-6", withSpectrum(rng, graded(80, 1e-4, 1, 0.995e-6)), 1, 80});
    {
        std::vector<double> e = graded(100, 1e-4, 3, 0.0);
        e[97] = 5e-7;  // beside two exact zeros
        cases.push_back({"two zeros and 5e-7 (singular)", withSpectrum(rng, e), 3, 98});
    }
    cases.push_back({"a direction the probes miss", probesMiss(), 1, 66});
    SpectralCut cut;  // reused across sizes
    PivotedFactor factor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> b = randomVector(rng, c.a.size());
        std::vector<double> x;
        const std::vector<double> svd = svdAnswer(c.a, b);
        ASSERT_TRUE(cutAnswer(cut, c.a, b, x));
        EXPECT_EQ(cut.deflated(), c.deflated);
        EXPECT_LT(largestDifference(x, svd), 1e-8);
        EXPECT_FALSE(pivotedAnswer(factor, c.a, b, x)) << "the pivoted factor takes it already";
        EXPECT_EQ(factor.rank(), c.rank);
        ASSERT_TRUE(cutAnswer(cut, c.a, b, x, &factor));
        EXPECT_EQ(cut.deflated(), c.deflated);
        EXPECT_LT(largestDifference(x, svd), 1e-8);
    }
}

// What it must leave to the SVD: an eigenvalue within a thousandth of the cut
// on either side (the SVD's own rounding decides nothing there, but the proof
// keeps its margin), more directions below the cut than it looks for, and
// non-finite entries.
TEST(SpectralCutTest, LeavesWhatItCannotProveToTheSvd) {
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        Rows a;
    };
    std::vector<Case> cases;
    cases.push_back({"kept at 1.0005e-6", withSpectrum(rng, graded(80, 1.0005e-6))});
    cases.push_back({"cut at 0.9995e-6", withSpectrum(rng, graded(80, 1e-4, 1, 0.9995e-6))});
    cases.push_back({"nine below the cut", withSpectrum(rng, graded(80, 1e-4, SpectralCut::most + 1, 1e-8))});
    {
        Rows a = withSpectrum(rng, graded(70, 1e-5, 2, 1e-7));
        a[5][9] = a[9][5] = std::numeric_limits<double>::quiet_NaN();
        cases.push_back({"a NaN entry", a});
    }
    SpectralCut cut;
    PivotedFactor factor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> b = randomVector(rng, c.a.size());
        std::vector<double> x;
        EXPECT_FALSE(cutAnswer(cut, c.a, b, x));
        EXPECT_FALSE(pivotedAnswer(factor, c.a, b, x));
        EXPECT_FALSE(cutAnswer(cut, c.a, b, x, &factor));
    }
}

namespace {

// The block of A on the contacts of `set` (ascending, as the solver builds it)
// and a right-hand side in its range.
struct Block {
    Rows a;
    std::vector<const double*> rows;
    std::vector<double> b;

    Block(const Rows& full, const std::vector<int>& set) {
        const std::size_t n = set.size();
        a.assign(n, std::vector<double>(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                a[i][j] = full[static_cast<std::size_t>(set[i])][static_cast<std::size_t>(set[j])];
        for (const auto& r : a) rows.push_back(r.data());
        std::vector<double> combination(n, 0.0);
        combination[n / 2] = 1.0;
        combination[0] = 0.3;
        b = times(a, combination);
    }
    int size() const { return static_cast<int>(a.size()); }
};

// B Bᵀ for n contacts of random rows in 300 dimensions (well conditioned),
// contact `copy` of each pair a duplicate of contact `of`.
Rows withDuplicates(std::mt19937& rng, int n, const std::vector<std::pair<int, int>>& pairs) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    Rows b(static_cast<std::size_t>(n), std::vector<double>(300));
    for (auto& row : b)
        for (double& x : row) x = entry(rng);
    for (const auto& [copy, of] : pairs) b[static_cast<std::size_t>(copy)] = b[static_cast<std::size_t>(of)];
    Rows a(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 300; ++k) sum += b[i][k] * b[j][k];
            a[i][j] = a[j][i] = sum;
        }
    return a;
}

}  // namespace

// A pile's clamped set grows a contact at a time while its block stays
// singular: the factor carried on across each join answers as a factor
// made anew does (and so as the SVD), whether the joining contact adds to
// the rank or depends on the others (a duplicate), wherever it joins.
TEST(PivotedFactorTest, ExtendCarriesTheFactorAcrossJoiningContacts) {
    std::mt19937 rng(11);
    // Contact 1 duplicates contact 0 and contact 139 contact 5: each block
    // holding such a pair is singular.
    const Rows full = withDuplicates(rng, 140, {{1, 0}, {139, 5}});
    std::vector<int> order;
    for (int i = 2; i < 139; ++i)
        if (i != 5) order.push_back(i);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> set = {0, 1, 5};
    set.insert(set.end(), order.begin(), order.begin() + 70);
    std::sort(set.begin(), set.end());
    std::vector<int> joining(order.begin() + 70, order.end());
    joining.insert(joining.begin() + 20, 139);  // a dependent contact, joining in the middle

    PivotedFactor carried;
    PivotedFactor fresh;
    Block first(full, set);
    std::vector<double> x(first.a.size());
    ASSERT_TRUE(carried.solve(first.rows.data(), first.size(), first.b.data(), x.data(), true));
    int carriedOn = 0;
    for (const int c : joining) {
        const auto at = std::upper_bound(set.begin(), set.end(), c);
        const int place = static_cast<int>(at - set.begin());
        set.insert(at, c);
        const Block block(full, set);
        SCOPED_TRACE(block.size());
        std::vector<double> carriedX(block.a.size()), freshX(block.a.size());
        ASSERT_TRUE(fresh.solve(block.rows.data(), block.size(), block.b.data(), freshX.data(), true));
        if (carried.extend(block.rows.data(), block.size(), place, block.b.data(), carriedX.data())) {
            ++carriedOn;
            EXPECT_EQ(carried.rank(), fresh.rank());
            EXPECT_LT(largestDifference(carriedX, freshX), 1e-10);
        } else {
            ASSERT_TRUE(carried.solve(block.rows.data(), block.size(), block.b.data(), carriedX.data(), true));
        }
    }
    EXPECT_EQ(fresh.rank(), static_cast<int>(set.size()) - 2);
    EXPECT_GT(carriedOn, static_cast<int>(joining.size()) * 9 / 10);
    const Block last(full, set);
    std::vector<double> carriedX(last.a.size());
    ASSERT_TRUE(carried.solve(last.rows.data(), last.size(), last.b.data(), carriedX.data(), true));
    EXPECT_LT(largestDifference(carriedX, svdAnswer(last.a, last.b)), 1e-9);
}

// Contacts leave a singular block, and now and then one joins: the factor
// carried through each leave (from S, through the rank-one update, or from
// D) answers as a factor made anew does, also where a leave takes away a
// duplicate's partner and with it a dependent row.
TEST(PivotedFactorTest, ShrinkCarriesTheFactorAcrossLeavingContacts) {
    std::mt19937 rng(13);
    // Three duplicate pairs; 5 and 139 never leave, so every block is singular.
    const Rows full = withDuplicates(rng, 140, {{1, 0}, {139, 5}, {77, 30}});
    std::vector<int> set(140);
    for (int i = 0; i < 140; ++i) set[static_cast<std::size_t>(i)] = i;
    std::vector<int> leaving;
    for (int i = 0; i < 140; ++i)
        if (i != 5 && i != 139) leaving.push_back(i);
    std::shuffle(leaving.begin(), leaving.end(), rng);
    leaving.resize(90);

    PivotedFactor carried;
    PivotedFactor fresh;
    const Block first(full, set);
    std::vector<double> x(first.a.size());
    ASSERT_TRUE(carried.solve(first.rows.data(), first.size(), first.b.data(), x.data(), true));
    int leaves = 0, carriedOn = 0;
    std::vector<int> out;
    std::vector<double> lastX;
    for (std::size_t step = 0; step < leaving.size(); ++step) {
        int place = -1;
        bool join = false;
        if (step % 7 == 6 && !out.empty()) {  // one that left comes back
            const int c = out.back();
            out.pop_back();
            const auto at = std::upper_bound(set.begin(), set.end(), c);
            place = static_cast<int>(at - set.begin());
            set.insert(at, c);
            join = true;
        } else {
            const auto at = std::find(set.begin(), set.end(), leaving[step]);
            place = static_cast<int>(at - set.begin());
            out.push_back(*at);
            set.erase(at);
            ++leaves;
        }
        const Block block(full, set);
        SCOPED_TRACE(block.size());
        std::vector<double> carriedX(block.a.size()), freshX(block.a.size());
        ASSERT_TRUE(fresh.solve(block.rows.data(), block.size(), block.b.data(), freshX.data(), true));
        const bool on = join ? carried.extend(block.rows.data(), block.size(), place, block.b.data(), carriedX.data())
                             : carried.shrink(block.rows.data(), block.size(), place, block.b.data(), carriedX.data());
        if (on) {
            if (!join) ++carriedOn;
            EXPECT_EQ(carried.rank(), fresh.rank());
            EXPECT_LT(largestDifference(carriedX, freshX), 1e-10);
        } else {
            ASSERT_TRUE(carried.solve(block.rows.data(), block.size(), block.b.data(), carriedX.data(), true));
        }
        lastX = carriedX;
    }
    // A fresh factor every shrinkMost leaves from S, the others carried.
    EXPECT_GE(carriedOn, leaves * 9 / 10);
    EXPECT_EQ(fresh.rank(), static_cast<int>(set.size()) - 1 - (std::count(set.begin(), set.end(), 1) && std::count(set.begin(), set.end(), 0)) -
                                (std::count(set.begin(), set.end(), 77) && std::count(set.begin(), set.end(), 30)));
    const Block last(full, set);
    EXPECT_LT(largestDifference(lastX, svdAnswer(last.a, last.b)), 1e-9);
}

// A definite block whose contacts leave and join, one or two between solves,
// as a pile's clamped set does: the cut's kept proof is carried on where it
// holds, and each answer it gives is bit for bit the one a proof made anew
// gives (and so the SVD's); where it does not carry, the proof is made anew
// and kept from there. The contacts are tracked as the solver tracks them.
TEST(SpectralCutTest, CarriesItsProofAcrossJoiningAndLeavingContacts) {
    std::mt19937 rng(29);
    const int all = 140;
    const Rows full = withSpectrum(rng, graded(all, 2e-5));
    std::vector<int> set;
    for (int i = 0; i < all; ++i)
        if (i % 4 != 3) set.push_back(i);
    SpectralCut carried;
    SpectralCut anew;
    PivotedFactor factor;
    std::vector<int> keptContacts;
    std::vector<double> x, y;
    int answered = 0, rounds = 0;
    for (int round = 0; round < 90; ++round) {
        for (int change = 0; change < 1 + round % 2; ++change) {
            if (rng() % 2 == 0 && set.size() > 60) {
                set.erase(set.begin() + static_cast<long>(rng() % set.size()));
            } else {
                int c = static_cast<int>(rng() % all);
                while (std::count(set.begin(), set.end(), c)) c = (c + 1) % all;
                set.insert(std::upper_bound(set.begin(), set.end(), c), c);
            }
        }
        const Block block(full, set);
        SCOPED_TRACE(round);
        x.assign(block.a.size(), 0.0);
        ASSERT_FALSE(factor.solve(block.rows.data(), block.size(), block.b.data(), x.data(), true));
        ASSERT_EQ(factor.rank(), block.size());
        // Each kept contact's place, and the places of those that joined.
        std::vector<int> placeOf, joined;
        std::vector<bool> covered(set.size(), false);
        for (const int c : keptContacts) {
            const auto at = std::find(set.begin(), set.end(), c);
            placeOf.push_back(at == set.end() ? -1 : static_cast<int>(at - set.begin()));
            if (placeOf.back() >= 0) covered[static_cast<std::size_t>(placeOf.back())] = true;
        }
        for (std::size_t r = 0; r < set.size(); ++r)
            if (!covered[r]) joined.push_back(static_cast<int>(r));
        ASSERT_EQ(static_cast<int>(keptContacts.size()), carried.carriedRows());
        if (!keptContacts.empty() && round > 0) ++rounds;
        if (!keptContacts.empty() &&
            carried.solveCarried(block.rows.data(), block.size(), placeOf.data(), joined.data(),
                                 static_cast<int>(joined.size()), block.b.data(), x.data(), factor)) {
            ++answered;
            EXPECT_EQ(carried.deflated(), 0);
            y.assign(x.size(), 0.0);
            ASSERT_TRUE(anew.solve(block.rows.data(), block.size(), block.b.data(), y.data(), &factor));
            EXPECT_EQ(x, y);
            if (round % 15 == 0) {
                EXPECT_LT(largestDifference(x, svdAnswer(block.a, block.b)), 1e-8);
            }
            if (round % 10 == 0) {
                // A direction of small quotient, in the block's order: the
                // spectrum runs from 2e-5 to 1, and a direction in the
                // block's order but not near its least eigenvectors would
                // have a quotient of a tenth or so.
                std::vector<double> v(x.size());
                ASSERT_TRUE(carried.leastDirection(v.data()));
                const std::vector<double> av = times(block.a, v);
                double length = 0.0, quotient = 0.0;
                for (std::size_t i = 0; i < v.size(); ++i) {
                    length += v[i] * v[i];
                    quotient += v[i] * av[i];
                }
                EXPECT_NEAR(length, 1.0, 1e-12);
                EXPECT_GE(quotient, 2e-5 * (1.0 - 1e-9));
                EXPECT_LT(quotient, 2e-4);
            }
            std::vector<int> order;
            for (std::size_t k = 0; k < keptContacts.size(); ++k)
                if (placeOf[k] >= 0) order.push_back(keptContacts[k]);
            for (const int q : joined) order.push_back(set[static_cast<std::size_t>(q)]);
            keptContacts = order;
        } else {
            EXPECT_EQ(carried.carriedRows(), 0);
            ASSERT_TRUE(carried.solve(block.rows.data(), block.size(), block.b.data(), x.data(), &factor));
            keptContacts = carried.carriedRows() > 0 ? set : std::vector<int>{};
        }
        ASSERT_EQ(static_cast<int>(keptContacts.size()), carried.carriedRows());
    }
    // Most changes carry; a proof is made anew where the norms' bound grew,
    // and after carryMost changes.
    EXPECT_GE(answered, rounds * 6 / 10);
    EXPECT_LT(answered, rounds);

    // A contact joining as a near copy of one already in makes an eigenvalue
    // far below the cut: the bordering refuses it, and the proof made anew
    // finds the direction to cut.
    Rows twin = withSpectrum(rng, graded(100, 2e-5));
    for (auto& r : twin) r.push_back(r[0]);
    twin.push_back(twin[0]);
    twin[100][100] = twin[0][0] * (1.0 + 1e-9);
    std::vector<int> first(100);
    for (int i = 0; i < 100; ++i) first[static_cast<std::size_t>(i)] = i;
    std::vector<int> both = first;
    both.push_back(100);
    const Block before(twin, first), after(twin, both);
    SpectralCut cut;
    x.assign(101, 0.0);
    ASSERT_FALSE(factor.solve(before.rows.data(), before.size(), before.b.data(), x.data(), true));
    ASSERT_TRUE(cut.solve(before.rows.data(), before.size(), before.b.data(), x.data(), &factor));
    ASSERT_EQ(cut.carriedRows(), 100);
    std::vector<int> placeOf(first), joined{100};
    factor.solve(after.rows.data(), after.size(), after.b.data(), x.data(), true);
    if (factor.rank() == 101) {
        EXPECT_FALSE(cut.solveCarried(after.rows.data(), after.size(), placeOf.data(), joined.data(), 1,
                                      after.b.data(), x.data(), factor));
    }
    EXPECT_EQ(cut.carriedRows(), 0);
    EXPECT_FALSE(cut.leastDirection(x.data())) << "nothing kept";
    ASSERT_TRUE(cut.solve(after.rows.data(), after.size(), after.b.data(), x.data(), &factor));
    EXPECT_EQ(cut.deflated(), 1);
    EXPECT_EQ(cut.carriedRows(), 0);
    EXPECT_LT(largestDifference(x, svdAnswer(after.a, after.b)), 1e-8);
}

// extend() and shrink() carry on only an answered factor, by exactly one row.
TEST(PivotedFactorTest, ExtendRefusesWhatItCannotCarryOn) {
    std::mt19937 rng(12);
    const Rows full = withDuplicates(rng, 90, {{1, 0}});
    std::vector<int> set(80), more(81), two(82);
    for (int i = 0; i < 82; ++i) {
        if (i < 80) set[static_cast<std::size_t>(i)] = i;
        if (i < 81) more[static_cast<std::size_t>(i)] = i;
        two[static_cast<std::size_t>(i)] = i;
    }
    const Block block(full, set), next(full, more), twoMore(full, two);
    std::vector<double> x(82);
    PivotedFactor factor;
    EXPECT_FALSE(factor.extend(next.rows.data(), next.size(), 80, next.b.data(), x.data()))
        << "nothing solved yet";
    ASSERT_TRUE(factor.solve(block.rows.data(), block.size(), block.b.data(), x.data(), true));
    EXPECT_FALSE(factor.extend(twoMore.rows.data(), twoMore.size(), 80, twoMore.b.data(), x.data()))
        << "two rows more";
    EXPECT_FALSE(factor.extend(next.rows.data(), next.size(), 80, next.b.data(), x.data()))
        << "after a refusal, only solve() serves";
    ASSERT_TRUE(factor.solve(block.rows.data(), block.size(), block.b.data(), x.data(), true));
    EXPECT_TRUE(factor.extend(next.rows.data(), next.size(), 80, next.b.data(), x.data()));
}
