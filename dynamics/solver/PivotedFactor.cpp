#include "dynamics/solver/PivotedFactor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "dynamics/solver/DenseStorage.h"
#include "dynamics/solver/Residual.h"

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The residual of an accepted solution, against the sizes of A x and b: what a
// backward stable solve leaves for blocks of thousands of rows.
constexpr double residualLimit = 1e-12;

}  // namespace

void PivotedFactor::reserve(int n) {
    n_ = n;
    if (n <= room_) return;
    requireDenseMatrix(at(n), "the pivoted factor of a clamped block");
    w_.resize(at(n) * at(n));
    pivots_.resize(at(n));
    order_.resize(at(n));
    inverse_.resize(at(n));
    y_.resize(at(n));
    g_.resize(at(n));
    room_ = n;
}

int PivotedFactor::factor(const double* const* a, double& largestDiagonal) {
    const int n = n_;
    largestDiagonal = 0.0;
    // The lower triangle of A, in A's order to begin with.
    for (int i = 0; i < n; ++i) {
        order_[at(i)] = i;
        for (int j = 0; j <= i; ++j) w(i, j) = a[i][j];
        largestDiagonal = std::max(largestDiagonal, std::fabs(a[i][i]));
    }
    const double stop = stopLimit * largestDiagonal;
    double* c = y_.data();  // column s of what is left, before the division
    int s = 0;
    for (; s < n; ++s) {
        int p = s;
        for (int i = s + 1; i < n; ++i)
            if (w(i, i) > w(p, p)) p = i;
        if (!(w(p, p) > stop)) break;  // negligible (or not a number): the rest depends on S
        if (p != s) {
            // Rows and columns s and p trade places, within the lower triangle.
            for (int j = 0; j < s; ++j) std::swap(w(s, j), w(p, j));
            for (int i = s + 1; i < p; ++i) std::swap(w(i, s), w(p, i));
            for (int i = p + 1; i < n; ++i) std::swap(w(i, s), w(i, p));
            std::swap(w(s, s), w(p, p));
            std::swap(order_[at(s)], order_[at(p)]);
        }
        const double d = w(s, s);
        pivots_[at(s)] = d;
        for (int i = s + 1; i < n; ++i) c[i] = w(i, s);
        for (int i = s + 1; i < n; ++i) {
            const double f = c[i] / d;
            double* row = &w(i, 0);
            for (int j = s + 1; j <= i; ++j) row[j] -= f * c[j];
            row[s] = f;
        }
    }
    return s;
}

bool PivotedFactor::splitProven(int r, double largest, double largestDiagonal) {
    const int n = n_;
    const int m = n - r;
    // ‖A_SS⁻¹‖₂ <= ‖D^-1/2 L⁻¹‖_F²: row i of L⁻¹ solves zᵀL = e_iᵀ, taken from
    // the last row of L up so that L is read by rows.
    // Also ‖M‖₂² <= ‖M‖₁‖M‖∞ for M = D^-1/2 L⁻¹, from its row and column sums
    // of magnitudes; the smaller bound serves.
    double inverseBound = 0.0;
    double largestRowSum = 0.0;
    double* z = inverse_.data();
    double* columnSums = g_.data();
    for (int j = 0; j < r; ++j) columnSums[j] = 0.0;
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < i; ++j) z[j] = 0.0;
        z[i] = 1.0;
        for (int k = i; k > 0; --k) {
            const double zk = z[k];
            if (zk == 0.0) continue;
            const double* row = &w(k, 0);
            for (int j = 0; j < k; ++j) z[j] -= zk * row[j];
        }
        double squares = 0.0;
        double rowSum = 0.0;
        for (int j = 0; j <= i; ++j) squares += z[j] * z[j];
        const double scale = 1.0 / std::sqrt(pivots_[at(i)]);
        for (int j = 0; j <= i; ++j) {
            const double v = std::fabs(z[j]) * scale;
            rowSum += v;
            columnSums[j] += v;
        }
        largestRowSum = std::max(largestRowSum, rowSum);
        inverseBound += squares / pivots_[at(i)];
    }
    double largestColumnSum = 0.0;
    for (int j = 0; j < r; ++j) largestColumnSum = std::max(largestColumnSum, columnSums[j]);
    inverseBound = std::min(inverseBound, largestRowSum * largestColumnSum);
    if (!(largest * inverseBound < keptConditionLimit)) return false;
    if (m == 0) return true;

    // ‖Sc‖_F over the trailing block (stored as its lower triangle).
    double scSquares = 0.0;
    for (int i = r; i < n; ++i)
        for (int j = r; j <= i; ++j) scSquares += (i == j ? 1.0 : 2.0) * w(i, j) * w(i, j);
    // The null space basis for the solve: u_t = L1⁻ᵀ l_t for row l_t of L2,
    // solved from the last row of L1 up.
    null_.resize(at(m) * at(r));
    for (int t = 0; t < m; ++t) {
        double* u = &null_[at(t) * at(r)];
        const double* l2 = &w(r + t, 0);
        for (int j = 0; j < r; ++j) u[j] = l2[j];
        for (int k = r - 1; k > 0; --k) {
            const double uk = u[k];
            if (uk == 0.0) continue;
            const double* row = &w(k, 0);
            for (int j = 0; j < k; ++j) u[j] -= uk * row[j];
        }
    }
    const double cutBound = std::sqrt(scSquares);
    return cutBound <= cutLimit * largestDiagonal && cutBound * inverseBound <= perturbationLimit;
}

void PivotedFactor::minimumNorm(int r, double* y) {
    const int n = n_;
    const int m = n - r;
    // The particular solution on S: y = L1⁻ᵀ D⁻¹ L1⁻¹ b_S.
    for (int i = 1; i < r; ++i) {
        const double* row = &w(i, 0);
        double v = y[i];
        for (int j = 0; j < i; ++j) v -= row[j] * y[j];
        y[i] = v;
    }
    for (int i = 0; i < r; ++i) y[i] /= pivots_[at(i)];
    for (int k = r - 1; k > 0; --k) {
        const double yk = y[k];
        const double* row = &w(k, 0);
        for (int j = 0; j < k; ++j) y[j] -= yk * row[j];
    }
    if (m == 0) return;
    // Less its part in the null space, spanned by the columns (-u_t; e_t):
    // (I + UᵀU) g = -Uᵀ y, then x_S = y + U g and x_D = -g.
    gram_.resize(at(m) * at(m));
    double* g = g_.data();
    for (int s = 0; s < m; ++s) {
        const double* us = &null_[at(s) * at(r)];
        for (int t = 0; t <= s; ++t) {
            const double* ut = &null_[at(t) * at(r)];
            double dot = s == t ? 1.0 : 0.0;
            for (int j = 0; j < r; ++j) dot += us[j] * ut[j];
            gram_[at(s) * at(m) + at(t)] = dot;
        }
        double h = 0.0;
        for (int j = 0; j < r; ++j) h -= us[j] * y[j];
        g[s] = h;
    }
    // Cholesky of the Gram matrix (its eigenvalues are at least 1), in place.
    for (int s = 0; s < m; ++s) {
        double* rs = &gram_[at(s) * at(m)];
        for (int t = 0; t <= s; ++t) {
            const double* rt = &gram_[at(t) * at(m)];
            double v = rs[t];
            for (int k = 0; k < t; ++k) v -= rs[k] * rt[k];
            rs[t] = s == t ? std::sqrt(v) : v / rt[t];
        }
    }
    for (int s = 0; s < m; ++s) {
        const double* rs = &gram_[at(s) * at(m)];
        double v = g[s];
        for (int k = 0; k < s; ++k) v -= rs[k] * g[k];
        g[s] = v / rs[s];
    }
    for (int s = m - 1; s >= 0; --s) {
        double v = g[s];
        for (int k = s + 1; k < m; ++k) v -= gram_[at(k) * at(m) + at(s)] * g[k];
        g[s] = v / gram_[at(s) * at(m) + at(s)];
    }
    for (int t = 0; t < m; ++t) {
        const double* ut = &null_[at(t) * at(r)];
        for (int j = 0; j < r; ++j) y[j] += g[t] * ut[j];
        y[r + t] = -g[t];
    }
}

void PivotedFactor::solveFactored(double* v, double* scratch) const {
    const int n = n_;
    double* y = scratch;
    for (int i = 0; i < n; ++i) y[i] = v[order_[at(i)]];
    for (int i = 1; i < n; ++i) {
        const double* r = row(i);
        double s = y[i];
        for (int j = 0; j < i; ++j) s -= r[j] * y[j];
        y[i] = s;
    }
    for (int i = 0; i < n; ++i) y[i] /= pivots_[at(i)];
    for (int k = n - 1; k > 0; --k) {
        const double* r = row(k);
        const double yk = y[k];
        for (int j = 0; j < k; ++j) y[j] -= yk * r[j];
    }
    for (int i = 0; i < n; ++i) v[order_[at(i)]] = y[i];
}

void PivotedFactor::nullDirection(double* v) const {
    // (-u_0; e_0) in the pivoted order: A_SS u_0 = A_SD e_0 makes it null.
    const int n = n_;
    const int r = rank_;
    const double* u = null_.data();
    double squares = 1.0;
    for (int j = 0; j < r; ++j) squares += u[j] * u[j];
    const double scale = 1.0 / std::sqrt(squares);
    for (int i = 0; i < n; ++i) v[order_[at(i)]] = i < r ? -u[i] * scale : (i == r ? scale : 0.0);
}

double PivotedFactor::smallestPivot() const {
    double smallest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < rank_; ++i) smallest = std::min(smallest, pivots_[at(i)]);
    return smallest;
}

bool PivotedFactor::solve(const double* const* a, int n, const double* b, double* x, bool leaveFullRank) {
    rank_ = 0;
    if (n <= 0) return false;
    reserve(n);
    // Two upper bounds on the largest eigenvalue: the 1-norm and the Frobenius norm.
    double norm1 = 0.0;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            sum += std::fabs(a[i][j]);
            squares += a[i][j] * a[i][j];
        }
        norm1 = std::max(norm1, sum);
    }
    if (!std::isfinite(norm1) || !std::isfinite(squares)) return false;
    const double largest = std::min(norm1, std::sqrt(squares));
    double largestDiagonal = 0.0;
    const int r = factor(a, largestDiagonal);
    rank_ = r;
    if (r == 0 || (leaveFullRank && r == n) || !splitProven(r, largest, largestDiagonal)) return false;

    double* y = y_.data();
    for (int i = 0; i < n; ++i) y[i] = b[order_[at(i)]];
    minimumNorm(r, y);
    for (int i = 0; i < n; ++i) x[order_[at(i)]] = y[i];

    // b must lie in the range of A, up to rounding.
    return residualWithin(a, n, x, b, norm1, residualLimit);
}
