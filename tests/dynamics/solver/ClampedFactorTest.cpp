#include "dynamics/solver/ClampedFactor.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dynamics/solver/DenseStorage.h"
#include "dynamics/solver/Svd.h"

namespace {

using Rows = std::vector<std::vector<double>>;

Rows randomDefinite(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    Rows m(n + 1, std::vector<double>(n));
    for (auto& row : m)
        for (double& x : row) x = entry(rng);
    Rows a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k <= n; ++k) a[i][j] += m[k][i] * m[k][j];
    return a;
}

// Appends member `index` of the full matrix a, given the members already in.
void appendMember(ClampedFactor& f, const Rows& a, const std::vector<int>& members, int index) {
    std::vector<double> column(members.size() + 1);
    for (std::size_t k = 0; k < members.size(); ++k) column[k] = a[members[k]][index];
    f.append(column.data(), a[index][index]);
}

double norm1(const Rows& a, const std::vector<int>& members) {
    double norm = 0.0;
    for (int c : members) {
        double sum = 0.0;
        for (int r : members) sum += std::fabs(a[r][c]);
        norm = std::max(norm, sum);
    }
    return norm;
}

// Residual of the members' system A x = b, relative to |A| |x| + |b|.
double relativeResidual(const Rows& a, const std::vector<int>& members,
                        const std::vector<double>& x, const std::vector<double>& b) {
    double worst = 0.0;
    for (std::size_t r = 0; r < members.size(); ++r) {
        double sum = -b[r];
        double scale = std::fabs(b[r]);
        for (std::size_t t = 0; t < members.size(); ++t) {
            sum += a[members[r]][members[t]] * x[t];
            scale += std::fabs(a[members[r]][members[t]] * x[t]);
        }
        worst = std::max(worst, std::fabs(sum) / scale);
    }
    return worst;
}

// The smallest singular value of the members' block, by the SVD.
double smallestSingularValue(const Rows& a, const std::vector<int>& members) {
    const std::size_t n = members.size();
    Rows u(n, std::vector<double>(n)), v(n, std::vector<double>(n));
    std::vector<double*> uRows(n), vRows(n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t t = 0; t < n; ++t) u[r][t] = a[members[r]][members[t]];
        uRows[r] = u[r].data();
        vRows[r] = v[r].data();
    }
    std::vector<double> w(n), work(n);
    EXPECT_TRUE(svdDecompose(uRows.data(), static_cast<int>(n), w.data(), vRows.data(), work.data()));
    return *std::min_element(w.begin(), w.end());
}

TEST(ClampedFactorTest, FollowsMembersThatJoinAndLeaveInAnyOrder) {
    // Random joins at the end and removals from anywhere; after every change the
    // factor solves the members' system as accurately as a fresh factorisation.
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 3 + trial % 10;
        const Rows a = randomDefinite(rng, n);
        ClampedFactor f;
        f.reserve(2);  // grows while members join
        std::vector<int> members;
        std::vector<int> outside;
        for (int i = 0; i < n; ++i) outside.push_back(i);
        for (int change = 0; change < 4 * n; ++change) {
            const bool join = members.empty() || (!outside.empty() && rng() % 3 != 0);
            if (join) {
                const std::size_t k = rng() % outside.size();
                if (static_cast<int>(members.size()) + 1 > 2) f.reserve(n);
                appendMember(f, a, members, outside[k]);
                members.push_back(outside[k]);
                outside.erase(outside.begin() + static_cast<long>(k));
            } else {
                const std::size_t k = rng() % members.size();
                f.remove(static_cast<int>(k));
                outside.push_back(members[k]);
                members.erase(members.begin() + static_cast<long>(k));
            }
            ASSERT_EQ(f.size(), static_cast<int>(members.size()));
            if (members.empty()) continue;
            // The carried bound really bounds the inverse: 1 / σmin <= bound.
            EXPECT_GE(f.inverseBound() * (1.0 + 1e-9), 1.0 / smallestSingularValue(a, members))
                << "trial " << trial << ", change " << change;
            f.setNorm(norm1(a, members));
            if (!f.usable()) continue;  // an unlucky, badly conditioned subset
            std::vector<double> b(members.size());
            for (double& x : b) x = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
            std::vector<double> x = b;
            f.solve(x.data());
            EXPECT_LT(relativeResidual(a, members, x, b), 1e-12)
                << "trial " << trial << ", change " << change;
        }
    }
}

TEST(ClampedFactorTest, RefusesSingularAndBadlyConditionedBlocks) {
    struct Case {
        const char* name;
        Rows a;
        bool usable;
    };
    // A chain of n equal balls between two walls: tridiagonal (2, -1), whose
    // pivots all lie between 1 and 2 while the condition grows as 0.4 n².
    auto chain = [](int n) {
        Rows a(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i) {
            a[i][i] = 2.0;
            if (i > 0) a[i][i - 1] = a[i - 1][i] = -1.0;
        }
        return a;
    };
    // L Lᵀ for L unit lower triangular with -1 below the diagonal: every pivot
    // is exactly 1, yet the condition grows as 4^n.
    auto hiddenlySingular = [](int n) {
        Rows a(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) a[i][j] = i == j ? 1.0 + i : std::min(i, j) - 1.0;
        return a;
    };
    // An eigenvalue λ along v, orthogonal to the all-ones vector, the first
    // unit vector, the alternating one and Higham's alternating ramp
    // (-1)^i (1 + i/5): the vectors a 1-norm estimator of the inverse probes
    // with. The first diagonal entry, 1/3, makes the first unit vector the
    // estimator's best next probe, so it ends with an inverse of norm 3 where
    // the true one is 1/λ. No pivot is small, so only a proof of the condition
    // refuses the block.
    auto hiddenFromProbes = [](double lambda) {
        const double v[] = {0, 1, 3, 1, -3, -2};
        Rows a(6, std::vector<double>(6, 0.0));
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) a[i][j] = (i == j ? 1.0 : 0.0) + (lambda - 1.0) * v[i] * v[j] / 24.0;
        a[0][0] = 1.0 / 3.0;
        return a;
    };
    const Case cases[] = {
        {"well posed", {{2, 1}, {1, 2}}, true},
        {"hidden from the probes, condition 1e6", hiddenFromProbes(1e-6), false},
        {"hidden from the probes, condition 1e10", hiddenFromProbes(1e-10), false},
        {"hidden from the probes, condition 100", hiddenFromProbes(1e-2), true},
        {"redundant contacts", {{1, 1}, {1, 1}}, false},
        {"nearly redundant", {{1, 1}, {1, 1 + 1e-9}}, false},
        {"heavy beside light, 1e-5 apart", {{1, 0}, {0, 1e-5}}, false},
        {"heavy beside light, 1e-3 apart", {{1, 0}, {0, 1e-3}}, true},
        {"not finite", {{1, 0}, {0, INFINITY}}, false},
        {"negative pivot", {{1, 2}, {2, 1}}, false},
        {"chain of 20", chain(20), true},
        {"chain of 200", chain(200), true},  // condition 1.6e4
        {"pivots all 1, condition 4^12", hiddenlySingular(12), false},
        {"pivots all 1, condition 4^4", hiddenlySingular(4), true},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.a.size());
        ClampedFactor f;
        f.reserve(n);
        std::vector<int> members;
        for (int i = 0; i < n; ++i) {
            appendMember(f, c.a, members, i);
            members.push_back(i);
        }
        f.setNorm(norm1(c.a, members));
        EXPECT_EQ(f.usable(), c.usable) << c.name << ", bound on the inverse " << f.inverseBound();
    }
}

// A member that joins right after the solve for its own column (negated, as
// the pivoting's direction is) takes its row from that solve: the factor must
// come out bit for bit as a plain join makes it, whatever the column's zeros,
// and break alike on a join that makes the block singular.
TEST(ClampedFactorTest, AJoinAfterTheSolveForItsColumnEqualsAPlainJoinBitForBit) {
    struct Case {
        const char* name;
        int members;       // already in, before the join
        int leadingZeros;  // of the joining column
        bool duplicate;    // the joining row and column copy member 0's: singular
    };
    const Case cases[] = {
        {"first member", 0, 0, false},     {"one member", 1, 0, false},
        {"dense column", 7, 0, false},     {"sparse column", 9, 4, false},
        {"zero column", 5, 5, false},      {"singular join", 6, 0, true},
    };
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        Rows a = randomDefinite(rng, c.members + 1);
        const int joining = c.members;
        for (int k = 0; k < c.leadingZeros; ++k) a[k][joining] = a[joining][k] = 0.0;
        if (c.duplicate) {
            for (int k = 0; k <= c.members; ++k) a[joining][k] = a[k][joining] = a[0][k];
            a[joining][joining] = a[0][0];
        }
        ClampedFactor plain;
        ClampedFactor kept;
        plain.reserve(c.members + 1);
        kept.reserve(c.members + 1);
        std::vector<int> members;
        for (int m = 0; m < c.members; ++m) {
            appendMember(plain, a, members, m);
            appendMember(kept, a, members, m);
            members.push_back(m);
        }
        // One member leaves and joins again, so the rows have been updated too.
        if (c.members > 2) {
            for (ClampedFactor* f : {&plain, &kept}) f->remove(1);
            members.erase(members.begin() + 1);
            appendMember(plain, a, members, 1);
            appendMember(kept, a, members, 1);
            members.push_back(1);
        }
        std::vector<double> direction(members.size());
        for (std::size_t k = 0; k < members.size(); ++k) direction[k] = -a[members[k]][joining];
        kept.solveKeeping(direction.data());
        ASSERT_TRUE(kept.kept()) << c.name;
        kept.appendKept(a[joining][joining]);
        EXPECT_FALSE(kept.kept()) << c.name;
        appendMember(plain, a, members, joining);
        members.push_back(joining);

        ASSERT_EQ(kept.size(), plain.size()) << c.name;
        EXPECT_EQ(kept.broken(), plain.broken()) << c.name;
        EXPECT_EQ(kept.broken(), c.duplicate) << c.name;
        if (plain.broken()) continue;
        const double bounds[2] = {kept.inverseBound(), plain.inverseBound()};
        EXPECT_EQ(std::memcmp(&bounds[0], &bounds[1], sizeof(double)), 0) << c.name;
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<double> x(members.size());
            for (double& v : x) v = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
            std::vector<double> y = x;
            plain.solve(x.data());
            kept.solve(y.data());
            EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(double)), 0) << c.name;
        }
    }
}

}  // namespace

// Room for more members than a dense matrix may have rows is refused before
// anything is allocated (n x n would also overflow int offsets past 46,340), and
// the factor keeps its members and goes on serving.
TEST(ClampedFactorTest, RefusesRoomBeyondTheDenseLimitAndKeepsItsMembers) {
    ClampedFactor factor;
    factor.reserve(2);
    const double none[1] = {0.0};
    factor.append(none, 4.0);
    const double column[1] = {1.0};
    factor.append(column, 2.0);
    const int tooMany[] = {static_cast<int>(denseMatrixMostRows) + 1, 46341, 1 << 30};
    for (int n : tooMany) {
        try {
            factor.reserve(n);
            ADD_FAILURE() << n << " members were given room";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("the clamped factor of " + std::to_string(n)),
                      std::string::npos)
                << e.what();
        }
    }
    ASSERT_EQ(factor.size(), 2);
    ASSERT_TRUE(factor.usable());
    // [4 1; 1 2] x = (5, 3) has x = (1, 1).
    double x[2] = {5.0, 3.0};
    factor.solve(x);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0, 1e-15);
}
