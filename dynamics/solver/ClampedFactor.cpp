#include "dynamics/solver/ClampedFactor.h"

#include <cmath>

#include "dynamics/solver/DenseStorage.h"
#include "dynamics/solver/WideKernels.h"

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// x = L⁻ᵀ x by rows of L (stride apart): each x[j], once final, is taken out
// of the entries before it. Only large factors come here, so small ones pay
// nothing for the choice of build.
// Four rows at a time: the entries the four rows reach within themselves
// first, then one pass over the entries before them, each taking the four
// rows' terms in the order the row-by-row loop takes them (row j first) and
// read and written once for the four rather than four times.
TOK_WIDE_KERNEL void substituteByRows(const double* lower, std::size_t stride, double* x, int n) {
    int j = n - 1;
    for (; j >= 4; j -= 4) {
        const double* l0 = lower + at(j) * stride;
        const double* l1 = l0 - stride;
        const double* l2 = l1 - stride;
        const double* l3 = l2 - stride;
        const double x0 = x[j];
        x[j - 1] -= l0[j - 1] * x0;
        const double x1 = x[j - 1];
        x[j - 2] -= l0[j - 2] * x0;
        x[j - 2] -= l1[j - 2] * x1;
        const double x2 = x[j - 2];
        x[j - 3] -= l0[j - 3] * x0;
        x[j - 3] -= l1[j - 3] * x1;
        x[j - 3] -= l2[j - 3] * x2;
        const double x3 = x[j - 3];
        for (int i = 0; i < j - 3; ++i) x[i] = x[i] - l0[i] * x0 - l1[i] * x1 - l2[i] * x2 - l3[i] * x3;
    }
    for (; j > 0; --j) {
        const double xj = x[j];
        const double* lj = lower + at(j) * stride;
        for (int i = 0; i < j; ++i) x[i] -= lj[i] * xj;
    }
}

// A pivot this small beside the largest diagonal entry means the matrix is
// singular to working precision; the factor gives up before dividing by it.
constexpr double pivotFloor = 1e-13;

}  // namespace

void ClampedFactor::reserve(int n) {
    if (n <= stride_) return;
    requireDenseMatrix(at(n), "the clamped factor");
    // Keeps the members: rows are copied into the wider layout.
    std::vector<double> wider(at(n) * at(n), 0.0);
    for (int i = 0; i < size_; ++i)
        for (int j = 0; j < i; ++j) wider[at(i) * at(n) + at(j)] = l(i, j);
    lower_.swap(wider);
    pivots_.resize(at(n), 0.0);
    diagonal_.resize(at(n), 0.0);
    x_.resize(at(n), 0.0);
    y_.resize(at(n), 0.0);
    keptForward_.resize(at(n), 0.0);
    keptScaled_.resize(at(n), 0.0);
    keptSolution_.resize(at(n), 0.0);
    boundAfter_.resize(at(n), 0.0);
    stride_ = n;
}

int ClampedFactor::keepRebuiltRows() {
    const int rows = rebuiltRows_;
    clear();
    // What clear() and the appends of those rows leave: their pivots were
    // accepted, the bound summed in their order, the largest diagonal the
    // largest of theirs.
    for (int i = 0; i < rows; ++i)
        if (std::fabs(diagonal_[at(i)]) > largestDiagonal_) largestDiagonal_ = std::fabs(diagonal_[at(i)]);
    inverseBound_ = rows > 0 ? boundAfter_[at(rows - 1)] : 0.0;
    size_ = rows;
    rebuiltRows_ = rows;
    return rows;
}

bool ClampedFactor::acceptPivot(int n, double diagonal, double pivot) {
    pivots_[at(n)] = pivot;
    diagonal_[at(n)] = diagonal;
    if (std::fabs(diagonal) > largestDiagonal_) largestDiagonal_ = std::fabs(diagonal);
    if (!std::isfinite(diagonal) || !(pivot > pivotFloor * largestDiagonal_) ||
        !std::isfinite(pivot)) {
        broken_ = true;
        return false;
    }
    return true;
}

bool ClampedFactor::beginJoin() {
    kept_ = false;
    ++size_;
    return !broken_;
}

void ClampedFactor::append(const double* column, double diagonal) {
    const int n = size_;
    if (!beginJoin()) return;
    // Bordered factor: z = L⁻¹ column by forward substitution, then the new row
    // of L is z / D and the new pivot what is left of the diagonal.
    double* row = &lower_[offset(n, 0)];
    double pivot = diagonal;
    for (int k = 0; k < n; ++k) row[k] = column[k];
    substituteForward(row, 0, n);
    for (int k = 0; k < n; ++k) {
        const double z = row[k];
        row[k] = z / pivots_[at(k)];
        pivot -= z * row[k];
    }
    if (!acceptPivot(n, diagonal, pivot)) return;
    // The new inverse is the old one, bordered with zeros, plus u uᵀ / pivot for
    // u = (A⁻¹c, -1); so its norm grows by at most (1 + |A⁻¹c|²) / pivot. The
    // new row is D⁻¹L⁻¹c, and A⁻¹c = L⁻ᵀ of it.
    double* z = x_.data();
    for (int i = 0; i < n; ++i) z[i] = row[i];
    backSubstitute(z, n);
    double squares = 0.0;
    for (int i = n - 1; i >= 0; --i) squares += z[i] * z[i];
    inverseBound_ += (1.0 + squares) / pivot;
    joinedAsRebuilt(n);
}

void ClampedFactor::remove(int k) {
    const int n = size_;
    kept_ = false;
    if (rebuiltRows_ > k) rebuiltRows_ = k;  // the rows after k are updated or move up
    if (!broken_) {
        // Without row and column k the trailing block is L₃ D₃ L₃ᵀ + D[k] v vᵀ, v
        // the column of L below k: a rank-one update with a positive weight, which
        // method C1 does stably in place.
        //
        // The method goes column by column: column j's p is v[j] as the
        // columns before it left it, and every row below takes
        // v[i] -= p·L[i][j], then L[i][j] += β·v[i]. Here it goes row by row
        // instead, each entry taking the same two operations in the same
        // order: when row i comes, the rows above it have given every column
        // before it its p and β, and the row carries its own v along. The
        // rows are then read along their storage rather than down the
        // columns, which in a large factor costs a cache line per entry.
        double* p = y_.data();
        double* beta = x_.data();
        double alpha = pivots_[at(k)];
        for (int i = k + 1; i < n; ++i) {
            double* row = &lower_[offset(i, 0)];
            double v = row[k];
            for (int j = k + 1; j < i; ++j) {
                v -= p[j] * row[j];
                row[j] += beta[j] * v;
            }
            // v is what column i's update meets.
            const double d = pivots_[at(i)] + alpha * v * v;
            beta[i] = v * alpha / d;
            alpha = pivots_[at(i)] * alpha / d;
            pivots_[at(i)] = d;
            p[i] = v;
        }
    }
    // Close the gap: row i moves up to i - 1 and loses column k.
    for (int i = k + 1; i < n; ++i) {
        for (int j = 0; j < k; ++j) l(i - 1, j) = l(i, j);
        for (int j = k + 1; j < i; ++j) l(i - 1, j - 1) = l(i, j);
        pivots_[at(i - 1)] = pivots_[at(i)];
        diagonal_[at(i - 1)] = diagonal_[at(i)];
    }
    --size_;
    if (size_ == 0) clear();
}

void ClampedFactor::forwardSubstitute(double* x, int from, int n) const {
    // Each row's sum is a chain of subtractions, each waiting for the one before;
    // four rows side by side keep the processor busy. Every row still subtracts
    // its terms in ascending order, so the results are the plain loop's bits.
    int i = from;
    for (; i + 4 <= n; i += 4) {
        const double* r0 = &lower_[offset(i, 0)];
        const double* r1 = r0 + stride_;
        const double* r2 = r1 + stride_;
        const double* r3 = r2 + stride_;
        double s0 = x[i], s1 = x[i + 1], s2 = x[i + 2], s3 = x[i + 3];
        for (int j = from; j < i; ++j) {
            const double v = x[j];
            s0 -= r0[j] * v;
            s1 -= r1[j] * v;
            s2 -= r2[j] * v;
            s3 -= r3[j] * v;
        }
        // The terms within the four rows come last in each sum, as in the plain loop.
        s1 -= r1[i] * s0;
        s2 -= r2[i] * s0;
        s2 -= r2[i + 1] * s1;
        s3 -= r3[i] * s0;
        s3 -= r3[i + 1] * s1;
        s3 -= r3[i + 2] * s2;
        x[i] = s0;
        x[i + 1] = s1;
        x[i + 2] = s2;
        x[i + 3] = s3;
    }
    for (; i < n; ++i) {
        const double* row = &lower_[offset(i, 0)];
        double s = x[i];
        for (int j = from; j < i; ++j) s -= row[j] * x[j];
        x[i] = s;
    }
}

void ClampedFactor::forwardSubstituteWide(double* x, int from, int n) const {
    // As forwardSubstitute, with eight rows side by side: in a large factor
    // four leave the processor waiting on the chains of subtractions. (In a
    // small one eight cost more in setting up than they save.) The rows left
    // over go one by one; each row's terms in ascending order, the plain
    // loop's bits.
    int i = from;
    for (; i + 8 <= n; i += 8) {
        const double* r[8];
        double s[8];
        r[0] = &lower_[offset(i, 0)];
        for (int m = 1; m < 8; ++m) r[m] = r[m - 1] + stride_;
        for (int m = 0; m < 8; ++m) s[m] = x[i + m];
        for (int j = from; j < i; ++j) {
            const double v = x[j];
#pragma GCC unroll 8
            for (int m = 0; m < 8; ++m) s[m] -= r[m][j] * v;
        }
        // The terms within the eight rows come last in each sum, as in the plain loop.
#pragma GCC unroll 8
        for (int m = 1; m < 8; ++m) {
#pragma GCC unroll 8
            for (int t = 0; t < m; ++t) s[m] -= r[m][i + t] * s[t];
        }
        for (int m = 0; m < 8; ++m) x[i + m] = s[m];
    }
    for (; i < n; ++i) {
        const double* row = &lower_[offset(i, 0)];
        double s = x[i];
        for (int j = from; j < i; ++j) s -= row[j] * x[j];
        x[i] = s;
    }
}

void ClampedFactor::solve(double* x) const {
    const int n = size_;
    substituteForward(x, 0, n);
    for (int i = 0; i < n; ++i) x[i] /= pivots_[at(i)];
    backSubstitute(x, n);
}

void ClampedFactor::backSubstitute(double* x, int n) const {
    if (n < largeFrom) {
        // Entry by entry, each summing down its column of L: the order every
        // small block has always been solved in, and so the same bits.
        for (int i = n - 1; i >= 0; --i) {
            double s = x[i];
            for (int j = i + 1; j < n; ++j) s -= l(j, i) * x[j];
            x[i] = s;
        }
        return;
    }
    // A large block by rows of L, where a column reads one entry per row a
    // stride apart. The same terms, subtracted in another order.
    substituteByRows(lower_.data(), at(stride_), x, n);
}

void ClampedFactor::solveKeeping(double* x) {
    // solve(), step by step, with copies of the intermediate vectors. The
    // right-hand side is a column of a sparse block: the forward substitution
    // keeps it zero up to its first non-zero entry, and from there on the terms
    // of those zeros add nothing.
    const int n = size_;
    int start = 0;
    while (start < n && x[start] == 0.0) keptForward_[at(start++)] = 0.0;
    substituteForward(x, start, n);
    for (int i = start; i < n; ++i) keptForward_[at(i)] = x[i];
    for (int i = 0; i < n; ++i) {
        x[i] /= pivots_[at(i)];
        keptScaled_[at(i)] = x[i];
    }
    backSubstitute(x, n);
    for (int i = 0; i < n; ++i) keptSolution_[at(i)] = x[i];
    kept_ = true;
}

void ClampedFactor::appendKept(double diagonal) {
    const int n = size_;
    if (!beginJoin()) return;
    // As append() with column = -b for the kept right-hand side b: its z is
    // minus the kept forward vector, its row minus the kept scaled one, and its
    // A⁻¹c minus the kept solution; products of two of them keep their sign.
    double* row = &lower_[offset(n, 0)];
    double pivot = diagonal;
    for (int k = 0; k < n; ++k) {
        row[k] = -keptScaled_[at(k)];
        pivot -= keptForward_[at(k)] * keptScaled_[at(k)];
    }
    if (!acceptPivot(n, diagonal, pivot)) return;
    double squares = 0.0;
    for (int i = n - 1; i >= 0; --i) squares += keptSolution_[at(i)] * keptSolution_[at(i)];
    inverseBound_ += (1.0 + squares) / pivot;
    joinedAsRebuilt(n);
}

bool ClampedFactor::boundedByTrace() const {
    double trace = 0.0;
    for (int i = 0; i < size_; ++i) trace += diagonal_[at(i)];
    return trace * inverseBound_ < provenLimit();
}

bool ClampedFactor::usable() {
    if (broken_) return false;
    if (size_ <= 1) return true;  // a positive 1 x 1 block has condition 1
    // For a positive definite matrix λmax <= the trace and <= the 1-norm, and
    // 1/λmin <= the bound.
    if (boundedByTrace() || norm1_ * inverseBound_ < provenLimit()) return true;
    // No proof, no factor: the SVD solves, and the factor is rebuilt with a
    // fresh bound when the members next change.
    broken_ = true;
    return false;
}
