/*
 * Tests the singular value decomposition and the solver built on it. A matrix is copied into a
 * wrapper that decomposes the copy in place, which leaves the input intact for multiplying the
 * factors back together. Solves reuse the stored factors, so a solve is meaningful only after the
 * decomposition reported success. The cases run from random and singular matrices to tiny singular
 * values, non-finite entries and a limited number of iterations.
 */
#include "dynamics/solver/Svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// An n x n matrix as rows, with the table of row pointers that the SVD takes.
struct Square {
    explicit Square(int n) : n(n), data(static_cast<std::size_t>(n), std::vector<double>(n, 0.0)) {
        // data already has its final size here, so the row addresses taken now stay valid.
        point();
    }
    // A default copy would keep pointers into the source's rows, and decomposing the copy would
    // then overwrite the source. The table is rebuilt from the copied data instead.
    Square(const Square& o) : n(o.n), data(o.data) { point(); }
    // Deleted because a memberwise assignment would bring in the other object's row pointers.
    Square& operator=(const Square&) = delete;
    void point() {
        rows.clear();
        for (auto& row : data) rows.push_back(row.data());
    }
    double* const* ptr() { return rows.data(); }
    double& operator()(int i, int j) { return data[i][j]; }

    int n;
    std::vector<std::vector<double>> data;
    std::vector<double*> rows;
};

// Keeps one decomposition with the scratch space it needs. The members are initialised in
// declaration order, so n and the arrays are ready before the constructor's body runs the SVD.
struct Decomposition {
    explicit Decomposition(const Square& input)
        : n(input.n), u(input), v(input.n), w(input.n, 0.0), work(input.n, 0.0) {
        // u holds a copy of the input on entry and the left factor afterwards.
        ok = svdDecompose(u.ptr(), n, w.data(), v.ptr(), work.data());
    }
    std::vector<double> solve(const std::vector<double>& b) {
        // svdSolve takes the singular values in x and replaces them with the solution. Passing a
        // copy keeps w usable for another solve.
        std::vector<double> x = w;
        svdSolve(u.ptr(), n, x.data(), v.ptr(), b.data(), work.data());
        return x;
    }

    int n;
    Square u;
    Square v;
    std::vector<double> w;
    std::vector<double> work;
    bool ok = false;
};

Square randomMatrix(int n, std::mt19937& rng) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    Square m(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m(i, j) = entry(rng);
    return m;
}

// Checks input = U diag(w) V^T, U^T U = I, V^T V = I and w >= 0.
void expectValidDecomposition(Square& input, Decomposition& d, double tolerance) {
    const int n = input.n;
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(d.ok);
    for (int i = 0; i < n; ++i) EXPECT_GE(d.w[i], 0.0) << "singular value " << i;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double product = 0.0;
            // v is indexed (j, k) because the product uses V transposed.
            for (int k = 0; k < n; ++k) product += d.u(i, k) * d.w[k] * d.v(j, k);
            EXPECT_NEAR(product, input(i, j), tolerance) << "entry " << i << "," << j;
            double uu = 0.0;
            double vv = 0.0;
            for (int k = 0; k < n; ++k) {
                // Columns i and j are multiplied: 1 is expected for a column with itself and 0 for
                // two different ones.
                uu += d.u(k, i) * d.u(k, j);
                vv += d.v(k, i) * d.v(k, j);
            }
            const double identity = i == j ? 1.0 : 0.0;
            EXPECT_NEAR(uu, identity, tolerance) << "U^T U at " << i << "," << j;
            EXPECT_NEAR(vv, identity, tolerance) << "V^T V at " << i << "," << j;
        }
    }
}

TEST(SvdTest, ReconstructsRandomMatricesOfSizesOneToEight) {
    std::mt19937 rng(12345);
    for (int n = 1; n <= 8; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " trial=" << trial);
            Square a = randomMatrix(n, rng);
            Decomposition d(a);
            expectValidDecomposition(a, d, 1e-12);
        }
    }
}

TEST(SvdTest, ReconstructsRankDeficientAndSymmetricSemiDefiniteMatrices) {
    std::mt19937 rng(777);
    for (int n = 2; n <= 8; ++n) {
        for (int rank = 1; rank < n; ++rank) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " rank=" << rank);
            // A = M^T M with M of `rank` rows: symmetric, semi-definite, singular.
            std::uniform_real_distribution<double> entry(-1.0, 1.0);
            std::vector<std::vector<double>> m(rank, std::vector<double>(n));
            for (auto& row : m)
                for (double& x : row) x = entry(rng);
            Square a(n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k < rank; ++k) a(i, j) += m[k][i] * m[k][j];
            Decomposition d(a);
            expectValidDecomposition(a, d, 1e-12);
            // M of `rank` random rows gives A that rank, so n - rank singular values should
            // vanish. For n = 5 and rank = 2 that is 3. Rounding leaves them slightly above zero,
            // hence the small bound instead of an exact comparison.
            int zeros = 0;
            for (double w : d.w)
                if (w < 1e-10) ++zeros;
            EXPECT_EQ(zeros, n - rank);
        }
    }
}

TEST(SvdTest, NegativeSingularValuesAreNegatedWithTheirColumnOfV) {
    Square a(2);
    a(0, 0) = -2.0;
    a(1, 1) = 3.0;
    Decomposition d(a);
    expectValidDecomposition(a, d, 1e-15);
    // Diagonal input: the singular values are the magnitudes, and the sign went into V.
    EXPECT_DOUBLE_EQ(d.w[0] * d.w[1], 6.0);
    // Product and sum together pin the pair to 2 and 3 without fixing their order.
    EXPECT_DOUBLE_EQ(d.w[0] + d.w[1], 5.0);
}

TEST(SvdTest, OneByOneSolveGivesBOverA) {
    // The negative case shows that the sign moved into V comes back in the solution: w is 3, yet x
    // must be -2/3.
    for (double a : {4.0, 0.25, -3.0}) {
        Square m(1);
        m(0, 0) = a;
        Decomposition d(m);
        ASSERT_TRUE(d.ok);
        EXPECT_DOUBLE_EQ(d.w[0], std::fabs(a));
        const std::vector<double> x = d.solve({2.0});
        EXPECT_DOUBLE_EQ(x[0], 2.0 / a);
    }
}

TEST(SvdTest, SolvesRegularSystems) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    for (int n = 1; n <= 8; ++n) {
        Square a = randomMatrix(n, rng);
        for (int i = 0; i < n; ++i) a(i, i) += 3.0;  // well conditioned
        std::vector<double> expected(n);
        for (double& x : expected) x = entry(rng);
        // b is computed from a chosen solution, so the solve has a known answer to recover.
        std::vector<double> b(n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) b[i] += a(i, j) * expected[j];
        Decomposition d(a);
        ASSERT_TRUE(d.ok);
        const std::vector<double> before = b;
        const std::vector<double> x = d.solve(b);
        EXPECT_EQ(b, before) << "the right-hand side is not changed";
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12) << "n=" << n;
    }
}

// Any x with x0 + x1 = 2 solves this system exactly. (1, 1) is the shortest of them, and it is
// what dropping the zero singular value yields.
TEST(SvdTest, SingularTwoByTwoGivesTheMinimumNormLeastSquaresSolution) {
    Square a(2);
    a(0, 0) = a(0, 1) = a(1, 0) = a(1, 1) = 1.0;
    Decomposition d(a);
    ASSERT_TRUE(d.ok);
    const std::vector<double> x = d.solve({2.0, 2.0});
    EXPECT_NEAR(x[0], 1.0, 1e-14);
    EXPECT_NEAR(x[1], 1.0, 1e-14);
}

TEST(SvdTest, SingularValuesBelowOneMillionthOfTheLargestAreIgnored) {
    // A = R diag(1, 1e-8) R^T with R a rotation: the second direction is negligible.
    const double c = std::cos(0.3);
    const double s = std::sin(0.3);
    const double small = 1e-8;
    Square a(2);
    a(0, 0) = c * c + small * s * s;
    a(0, 1) = a(1, 0) = c * s - small * c * s;
    a(1, 1) = s * s + small * c * c;
    Decomposition d(a);
    ASSERT_TRUE(d.ok);
    // b = 2 r1 + 5 r2 with r1 = (c, s), r2 = (-s, c): only the r1 part is solved for.
    const std::vector<double> x = d.solve({2.0 * c - 5.0 * s, 2.0 * s + 5.0 * c});
    // The ratio 1e-8 lies below the limit of 1e-6, so the second direction must contribute
    // nothing. Were it kept, its part would be 5 / 1e-8 = 5e8 and swamp the expected values.
    EXPECT_NEAR(x[0], 2.0 * c, 1e-7);
    EXPECT_NEAR(x[1], 2.0 * s, 1e-7);
    // Just above the threshold the direction is kept and dominates the solution.
    Square b(2);
    b(0, 0) = 1.0;
    b(1, 1) = 2e-6;
    Decomposition kept(b);
    ASSERT_TRUE(kept.ok);
    const std::vector<double> y = kept.solve({1.0, 1.0});
    EXPECT_NEAR(y[0], 1.0, 1e-12);
    // 1 / 2e-6 = 5e5; the tolerance is absolute, so 1e-3 is tight at this magnitude.
    EXPECT_NEAR(y[1], 5e5, 1e-3);
}

// With the largest singular value itself zero, a relative threshold is zero too. The solve must
// still drop such directions and return zeros rather than divide by zero.
TEST(SvdTest, AllZeroMatrixDecomposesToZeroAndSolvesToZero) {
    for (int n = 1; n <= 4; ++n) {
        Square a(n);
        Decomposition d(a);
        ASSERT_TRUE(d.ok);
        for (double w : d.w) EXPECT_EQ(w, 0.0);
        const std::vector<double> x = d.solve(std::vector<double>(n, 1.0));
        for (double xi : x) EXPECT_EQ(xi, 0.0);
    }
}

TEST(SvdTest, NonFiniteEntriesAreReportedAsFailureWithoutEndingTheProgram) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        for (int n = 1; n <= 4; ++n) {
            std::mt19937 rng(5);
            Square a = randomMatrix(n, rng);
            // The bottom left corner exists for every n; at n = 1 it is the sole entry.
            a(n - 1, 0) = bad;
            Decomposition d(a);
            EXPECT_FALSE(d.ok) << "n=" << n << " bad=" << bad;
        }
    }
}

TEST(SvdTest, RunningOutOfIterationsIsReportedAsFailure) {
    std::mt19937 rng(2024);
    Square a = randomMatrix(4, rng);
    // The same matrix converges within the usual limit...
    Decomposition full(a);
    expectValidDecomposition(a, full, 1e-12);
    // ...but not with a single iteration per singular value (a test and no sweep).
    Square u = a;
    Square v(4);
    std::vector<double> w(4), work(4);
    // The work array can be shared between these runs, since it carries nothing that is read
    // afterwards.
    EXPECT_FALSE(svdDecomposeLimited(u.ptr(), 4, w.data(), v.ptr(), work.data(), 1));
    // svdDecompose is the limited form with 30 iterations.
    Square u30 = a;
    std::vector<double> w30(4);
    EXPECT_TRUE(svdDecomposeLimited(u30.ptr(), 4, w30.data(), v.ptr(), work.data(), 30));
    // Exact equality is intended: the same input and limit should run the same arithmetic.
    EXPECT_EQ(w30, full.w);
}

TEST(SvdTest, DiagonalMatrixNeedsNoSweep) {
    // A diagonal input is already bidiagonal with a zero superdiagonal: one test per value.
    Square a(3);
    a(0, 0) = 1.0;
    a(1, 1) = 2.0;
    a(2, 2) = 3.0;
    Square v(3);
    std::vector<double> w(3), work(3);
    // One iteration suffices here, whereas the random matrix above fails with the same limit.
    ASSERT_TRUE(svdDecomposeLimited(a.ptr(), 3, w.data(), v.ptr(), work.data(), 1));
    // The values are expected in diagonal order, not sorted by size.
    EXPECT_DOUBLE_EQ(w[0], 1.0);
    EXPECT_DOUBLE_EQ(w[1], 2.0);
    EXPECT_DOUBLE_EQ(w[2], 3.0);
}

}  // namespace
