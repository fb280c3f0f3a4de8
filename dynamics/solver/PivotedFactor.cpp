#include "dynamics/solver/PivotedFactor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "dynamics/solver/DenseStorage.h"
#include "dynamics/solver/Residual.h"
#include "dynamics/solver/WideKernels.h"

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
    diagonal_.resize(at(n));
    columnSums_.resize(at(n));
    second_.resize(at(n));
    third_.resize(at(n));
    fourth_.resize(at(n));
    room_ = n;
}

TOK_WIDE_KERNEL
int PivotedFactor::factor(const double* const* a, double& largestDiagonal) {
    const int n = n_;
    largestDiagonal = 0.0;
    // The lower triangle of A, in A's order to begin with; the diagonal of
    // what is left is kept apart, where the choice of each pivot reads it.
    double* diagonal = diagonal_.data();
    for (int i = 0; i < n; ++i) {
        order_[at(i)] = i;
        for (int j = 0; j <= i; ++j) w(i, j) = a[i][j];
        diagonal[i] = a[i][i];
        largestDiagonal = std::max(largestDiagonal, std::fabs(a[i][i]));
    }
    return eliminate(0, stopLimit * largestDiagonal);
}

TOK_WIDE_KERNEL
int PivotedFactor::eliminate(int from, double stop) {
    const int n = n_;
    double* diagonal = diagonal_.data();
    // Pivots are taken two at a time: the second is chosen and its column
    // made before the first's update reaches the rest of the block, and then
    // both updates go through it in one pass, each entry taking the first's
    // product and then the second's, as one pivot at a time would. The
    // block is read and written half as often, and every bit is the same.
    double* c1 = y_.data();  // the first pivot's column of what is left, before the division
    double* f1 = g_.data();  // the same divided by the pivot: its column of L
    double* c2 = second_.data();
    double* f2 = inverse_.data();
    int s = from;
    while (s < n) {
        if (!pivot(s, stop)) break;
        takeColumn(s, c1, f1);
        const int t = s + 1;
        if (t == n) {
            s = n;
            break;
        }
        // The second pivot, chosen from the diagonal after the first.
        const int p = largestLeft(t);
        if (!(diagonal[p] > stop)) {
            for (int i = t + 1; i < n; ++i) {
                double* row = &w(i, 0);
                const double f = f1[i];
                for (int j = t; j < i; ++j) row[j] -= f * c1[j];
            }
            s = t;
            break;
        }
        // Column t (the second pivot's) takes the first update now, and so do
        // row and column p where they trade places with t, each entry before
        // it moves; the pass below leaves them out of it. The entry (p, t) is
        // in both; it is counted with the column.
        for (int i = t + 1; i < n; ++i) w(i, t) -= f1[i] * c1[t];
        int early = -1;
        if (p != t) {
            for (int j = t + 1; j < p; ++j) w(p, j) -= f1[p] * c1[j];
            for (int i = p + 1; i < n; ++i) w(i, p) -= f1[i] * c1[p];
            swapPlaces(t, p);
            std::swap(c1[t], c1[p]);
            std::swap(f1[t], f1[p]);
            early = p;
        }
        takeColumn(t, c2, f2);
        for (int i = t + 1; i < n; ++i) {
            double* row = &w(i, 0);
            const double g1 = f1[i];
            const double g2 = f2[i];
            if (i == early) {
                for (int j = t + 1; j < i; ++j) row[j] -= g2 * c2[j];
                continue;
            }
            // Column `early` (when it lies left of the diagonal) takes only the second.
            const int split = early > t && early < i ? early : i;
            for (int j = t + 1; j < split; ++j) row[j] = (row[j] - g1 * c1[j]) - g2 * c2[j];
            if (split < i) {
                row[split] -= g2 * c2[split];
                for (int j = split + 1; j < i; ++j) row[j] = (row[j] - g1 * c1[j]) - g2 * c2[j];
            }
        }
        s = t + 1;
    }
    for (int i = 0; i < n; ++i) w(i, i) = diagonal[i];
    return s;
}

TOK_WIDE_KERNEL
void PivotedFactor::takeColumn(int s, double* c, double* f) {
    // Pivot s, in place and up to date with the pivots before it: its column
    // of what is left (c), of L (f, stored), and the diagonal after it.
    const double d = diagonal_[at(s)];
    pivots_[at(s)] = d;
    double* diagonal = diagonal_.data();
    for (int i = s + 1; i < n_; ++i) {
        c[i] = w(i, s);
        f[i] = c[i] / d;
        w(i, s) = f[i];
        diagonal[i] -= f[i] * c[i];
    }
}

int PivotedFactor::largestLeft(int s) const {
    int p = s;
    for (int i = s + 1; i < n_; ++i)
        if (diagonal_[at(i)] > diagonal_[at(p)]) p = i;
    return p;
}

bool PivotedFactor::pivot(int s, double stop) {
    const int p = largestLeft(s);
    if (!(diagonal_[at(p)] > stop)) return false;  // negligible (or not a number): the rest depends on S
    if (p != s) swapPlaces(s, p);
    return true;
}

void PivotedFactor::swapPlaces(int s, int p) {
    // Rows and columns s < p trade places, within the lower triangle.
    const int n = n_;
    for (int j = 0; j < s; ++j) std::swap(w(s, j), w(p, j));
    for (int i = s + 1; i < p; ++i) std::swap(w(i, s), w(p, i));
    for (int i = p + 1; i < n; ++i) std::swap(w(i, s), w(i, p));
    std::swap(diagonal_[at(s)], diagonal_[at(p)]);
    std::swap(order_[at(s)], order_[at(p)]);
}

TOK_WIDE_KERNEL
void PivotedFactor::boundRows(int from, int to) {
    // ‖A_SS⁻¹‖₂ <= ‖D^-1/2 L⁻¹‖_F²: row i of L⁻¹ solves zᵀL = e_iᵀ, taken from
    // the last row of L up so that L is read by rows.
    // Also ‖M‖₂² <= ‖M‖₁‖M‖∞ for M = D^-1/2 L⁻¹, from its row and column sums
    // of magnitudes; the smaller bound serves. Rows of L⁻¹ depend only on the
    // rows of L up to theirs, so a factor grown by rows at its end keeps the
    // sums of the rows before.
    double* z = inverse_.data();
    double* columnSums = columnSums_.data();
    for (int j = from; j < to; ++j) columnSums[j] = 0.0;
    const auto account = [&](int i, const double* row) {
        double squares = 0.0;
        double rowSum = 0.0;
        for (int j = 0; j <= i; ++j) squares += row[j] * row[j];
        const double scale = 1.0 / std::sqrt(pivots_[at(i)]);
        for (int j = 0; j <= i; ++j) {
            const double v = std::fabs(row[j]) * scale;
            rowSum += v;
            columnSums[j] += v;
        }
        largestRowSum_ = std::max(largestRowSum_, rowSum);
        boundSquares_ += squares / pivots_[at(i)];
    };
    // Four rows of L⁻¹ at a time, each row of L read once for the four
    // (row i of L is read by every later row of L⁻¹: the bound reads L
    // about r times); each row is the same sequence of operations as when
    // made alone, a zero multiplier skipped as alone.
    double* z4[4] = {z, second_.data(), third_.data(), fourth_.data()};
    int i = from;
    for (; i + 4 <= to; i += 4) {
        for (int b = 0; b < 4; ++b) {
            double* zb = z4[b];
            for (int j = 0; j < i + b; ++j) zb[j] = 0.0;
            zb[i + b] = 1.0;
        }
        for (int k = i + 3; k > 0; --k) {
            const double* row = &w(k, 0);
            // The rows of L⁻¹ that have reached k, with a multiplier that is not zero.
            double* active[4];
            double zk[4];
            int count = 0;
            for (int b = 0; b < 4; ++b) {
                if (i + b < k) continue;
                const double v = z4[b][k];
                if (v == 0.0) continue;
                active[count] = z4[b];
                zk[count++] = v;
            }
            if (count == 4) {
                double* a0 = active[0];
                double* a1 = active[1];
                double* a2 = active[2];
                double* a3 = active[3];
                for (int j = 0; j < k; ++j) {
                    const double v = row[j];
                    a0[j] -= zk[0] * v;
                    a1[j] -= zk[1] * v;
                    a2[j] -= zk[2] * v;
                    a3[j] -= zk[3] * v;
                }
            } else {
                for (int c = 0; c < count; ++c) {
                    double* zc = active[c];
                    const double m = zk[c];
                    for (int j = 0; j < k; ++j) zc[j] -= m * row[j];
                }
            }
        }
        for (int b = 0; b < 4; ++b) account(i + b, z4[b]);
    }
    for (; i < to; ++i) {
        for (int j = 0; j < i; ++j) z[j] = 0.0;
        z[i] = 1.0;
        for (int k = i; k > 0; --k) {
            const double zk = z[k];
            if (zk == 0.0) continue;
            const double* row = &w(k, 0);
            for (int j = 0; j < k; ++j) z[j] -= zk * row[j];
        }
        account(i, z);
    }
}

TOK_WIDE_KERNEL
bool PivotedFactor::splitProven(int r, double largest, double largestDiagonal) {
    const int n = n_;
    const int m = n - r;
    if (sumsCover_) {
        const double* columnSums = columnSums_.data();
        double largestColumnSum = 0.0;
        for (int j = 0; j < r; ++j) largestColumnSum = std::max(largestColumnSum, columnSums[j]);
        inverseBound_ = std::min(boundSquares_, largestRowSum_ * largestColumnSum);
    }
    const double inverseBound = inverseBound_;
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

TOK_WIDE_KERNEL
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

TOK_WIDE_KERNEL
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
    extendable_ = false;
    if (n <= 0) return false;
    reserve(n);
    double norm1 = 0.0;
    double frobenius = 0.0;
    if (!blockNorms(a, n, norm1, frobenius)) return false;
    const double largest = std::min(norm1, frobenius);
    const int r = factor(a, largestDiagonal_);
    rank_ = r;
    shrunk_ = 0;
    sumsCover_ = true;
    if (r == 0 || (leaveFullRank && r == n)) return false;
    boundSquares_ = 0.0;
    largestRowSum_ = 0.0;
    boundRows(0, r);
    extendable_ = answer(a, b, x, largest, norm1);
    return extendable_;
}

TOK_WIDE_KERNEL
bool PivotedFactor::answer(const double* const* a, const double* b, double* x, double largest, double norm1) {
    const int n = n_;
    const int r = rank_;
    if (!splitProven(r, largest, largestDiagonal_)) return false;
    double* y = y_.data();
    for (int i = 0; i < n; ++i) y[i] = b[order_[at(i)]];
    minimumNorm(r, y);
    for (int i = 0; i < n; ++i) x[order_[at(i)]] = y[i];

    // b must lie in the range of A, up to rounding.
    return residualWithin(a, n, x, b, norm1, residualLimit);
}

TOK_WIDE_KERNEL
bool PivotedFactor::extend(const double* const* a, int n, int q, const double* b, double* x) {
    const int old = n_;
    const int r = rank_;
    if (!extendable_ || n != old + 1 || q < 0 || q >= n || old - r > extendMostNull) {
        extendable_ = false;
        return false;
    }
    extendable_ = false;
    double norm1 = 0.0;
    double frobenius = 0.0;
    if (!blockNorms(a, n, norm1, frobenius)) return false;
    const double largest = std::min(norm1, frobenius);
    reserve(n);
    restride(old, n);
    // The old rows keep their places in the factor; in A they move past q.
    for (int i = 0; i < old; ++i)
        if (order_[at(i)] >= q) ++order_[at(i)];
    order_[at(old)] = q;
    // The new row, last, eliminated against S: its entries of L, its
    // entries of the Schur complement with the rows of D, and its own.
    double* v = y_.data();
    for (int k = 0; k < old; ++k) v[k] = a[q][order_[at(k)]];
    largestDiagonal_ = std::max(largestDiagonal_, std::fabs(a[q][q]));
    for (int k = 1; k < r; ++k) {
        const double* row = &w(k, 0);
        double sum = v[k];
        for (int j = 0; j < k; ++j) sum -= row[j] * v[j];
        v[k] = sum;
    }
    double* last = &w(old, 0);
    double own = a[q][q];
    for (int k = 0; k < r; ++k) {
        last[k] = v[k] / pivots_[at(k)];
        own -= last[k] * v[k];
    }
    for (int t = r; t < old; ++t) {
        const double* row = &w(t, 0);
        double sum = v[t];
        for (int k = 0; k < r; ++k) sum -= row[k] * v[k];
        last[t] = sum;
    }
    last[old] = own;
    diagonal_[at(old)] = own;
    return carryOn(a, r, b, x, largest, norm1);
}

bool PivotedFactor::carryOn(const double* const* a, int from, const double* b, double* x, double largest,
                            double norm1) {
    // What is left (the rows of D, and a new one) is eliminated on from the
    // rows of S kept, as a factor from the start would go on once they are done.
    rank_ = eliminate(from, stopLimit * largestDiagonal_);
    if (rank_ == n_) return false;  // definite: the caller's other proofs serve
    if (sumsCover_)
        boundRows(from, rank_);
    else
        borderBound(from, rank_);
    extendable_ = answer(a, b, x, largest, norm1);
    return extendable_;
}

TOK_WIDE_KERNEL
bool PivotedFactor::shrink(const double* const* a, int n, int q, const double* b, double* x) {
    const int old = n_;
    const int r = rank_;
    if (!extendable_ || n != old - 1 || n <= 0 || q < 0 || q >= old || shrunk_ >= shrinkMost) {
        extendable_ = false;
        return false;
    }
    extendable_ = false;
    double norm1 = 0.0;
    double frobenius = 0.0;
    if (!blockNorms(a, n, norm1, frobenius)) return false;
    const double largest = std::min(norm1, frobenius);
    int place = 0;
    while (order_[at(place)] != q) ++place;
    double* diagonal = diagonal_.data();
    int kept = r;  // the rows of S that stay
    if (place < r) {
        // Without row and column `place`, the rows after it are L' D' L'ᵀ +
        // d v vᵀ, v the column of L below the place: the rows of S after it
        // take the update one by one (method C1), and what it has left, α
        // w wᵀ over the rows of D, goes into their trailing block.
        // Row by row, as the clamped factor's leave (ClampedFactor::remove):
        // each entry takes the column-by-column method's two operations in
        // its order, and the rows are read along their storage.
        double* v = y_.data();     // per row, its v as the columns before it left it
        double* beta = g_.data();  // per row of S, its column's β
        double alpha = pivots_[at(place)];
        for (int i = place + 1; i < old; ++i) {
            double* row = &w(i, 0);
            double vi = row[place];
            const int last = std::min(i, r);  // the columns of S before row i
            for (int j = place + 1; j < last; ++j) {
                vi -= v[j] * row[j];
                row[j] += beta[j] * vi;
            }
            v[i] = vi;
            if (i < r) {
                const double d = pivots_[at(i)] + alpha * vi * vi;
                beta[i] = vi * alpha / d;
                alpha = pivots_[at(i)] * alpha / d;
                pivots_[at(i)] = d;
                diagonal[i] = d;
            }
        }
        for (int i = r; i < old; ++i) {
            double* row = &w(i, 0);
            const double f = alpha * v[i];
            for (int k = r; k < i; ++k) row[k] += f * v[k];
            diagonal[i] += f * v[i];
        }
        // S loses a row: the sums of the bound no longer describe it, but
        // the bound they gave holds for what is left of it.
        sumsCover_ = false;
        kept = r - 1;
        ++shrunk_;
    }
    removePlace(place);
    for (int i = 0; i < n; ++i)
        if (order_[at(i)] > q) --order_[at(i)];
    for (int i = 0; i < kept; ++i) pivots_[at(i)] = pivots_[at(i < place ? i : i + 1)];
    largestDiagonal_ = 0.0;
    for (int i = 0; i < n; ++i) largestDiagonal_ = std::max(largestDiagonal_, std::fabs(a[i][i]));
    for (int i = kept; i < n; ++i) w(i, i) = diagonal[i];
    return carryOn(a, kept, b, x, largest, norm1);
}

void PivotedFactor::removePlace(int place) {
    // Row i from i·(n + 1) to i·n, rows after the place one up and without
    // its column; ascending, so that nothing is overwritten before it moves.
    const int old = n_;
    const int n = old - 1;
    for (int i = 1; i < old; ++i) {
        if (i == place) continue;
        const int to = i < place ? i : i - 1;
        double* target = &w_[at(to) * at(n)];
        const double* source = &w_[at(i) * at(old)];
        if (i < place) {
            std::memmove(target, source, (at(i) + 1) * sizeof(double));
        } else {
            std::memmove(target, source, at(place) * sizeof(double));
            std::memmove(target + place, source + place + 1, (at(i) - at(place)) * sizeof(double));
        }
    }
    for (int i = place; i < n; ++i) {
        order_[at(i)] = order_[at(i) + 1];
        diagonal_[at(i)] = diagonal_[at(i) + 1];
    }
    n_ = n;
}

TOK_WIDE_KERNEL
void PivotedFactor::borderBound(int from, int to) {
    // Row k of L is D⁻¹L⁻¹c for c its column of A_SS, so A_SS⁻¹c = L⁻ᵀ of it.
    double* z = inverse_.data();
    for (int k = from; k < to; ++k) {
        const double* row = &w(k, 0);
        for (int j = 0; j < k; ++j) z[j] = row[j];
        for (int i = k - 1; i > 0; --i) {
            const double zi = z[i];
            if (zi == 0.0) continue;
            const double* li = &w(i, 0);
            for (int j = 0; j < i; ++j) z[j] -= zi * li[j];
        }
        double squares = 0.0;
        for (int j = 0; j < k; ++j) squares += z[j] * z[j];
        inverseBound_ += (1.0 + squares) / pivots_[at(k)];
    }
}

void PivotedFactor::restride(int from, int to) {
    // Row i of the lower triangle from i·from to i·to, the last row first so
    // that no row is overwritten before it has moved.
    for (int i = from - 1; i > 0; --i)
        std::memmove(&w_[at(i) * at(to)], &w_[at(i) * at(from)], (at(i) + 1) * sizeof(double));
}
