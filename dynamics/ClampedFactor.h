#pragma once

#include <cstddef>
#include <vector>

// LDLᵀ factor of a symmetric positive definite matrix whose rows and columns come
// and go one at a time: the clamped block of the contact solver's pivoting. A
// member joins at the end (a bordered factor, O(n²)); a member leaves from any
// position, after which the rows below it take a rank-one update with the
// removed column (Gill, Golub, Murray and Saunders, method C1; O(n²)). L is unit
// lower triangular, stored by rows with a fixed stride.
//
// The factor also judges whether its matrix is safe to solve without the SVD:
// usable() is false once a pivot is not positive and finite, or once the
// condition number is too large. The test is cheap in the common case: the
// factor carries an upper bound on the 2-norm of the inverse, updated exactly at
// every join (the bordered inverse adds (1 + |A⁻¹c|²) / pivot) and kept at every
// leave (by interlacing, a principal submatrix is no worse conditioned), which
// with the 1-norm as bound on the largest eigenvalue bounds the condition from
// above. Only where that bound is inconclusive does the factor estimate the
// condition (1-norm, Hager–Higham estimator) and compare it with the stricter
// conditionLimit. Memory grows only in reserve().
class ClampedFactor {
public:
    // Condition numbers at or above these are left to the SVD solve, whose
    // cut-off for singular values is 1e-6 of the largest: its result then equals
    // the factor's up to rounding. Measured on about 50,000 factor states from
    // demo and creature runs (true condition at most 80 there) and as many from
    // random, badly scaled blocks (up to 5e17): the bound was never below the true
    // condition, and the estimate never below 0.2 of it. The bound keeps a margin
    // of 10 for rounding; the estimate a margin of 100, five times the worst
    // underestimate seen.
    static constexpr double boundLimit = 1e5;
    static constexpr double conditionLimit = 1e4;

    // Room for n members; allocates only when n exceeds the current room.
    void reserve(int n);
    // Empties the factor; it is then usable.
    void clear();
    int size() const { return size_; }

    // Adds a member: column[k] is the matrix entry between member k and the new
    // one (k < size()), diagonal its own.
    void append(const double* column, double diagonal);
    // Removes the member at position k; the later members move up by one.
    void remove(int k);
    // Whether the factor may replace the SVD solve: every pivot positive and
    // finite, and the condition proven below boundLimit or estimated below
    // conditionLimit. Needs the norm (setNorm) unless boundedByTrace().
    bool usable();
    // Whether the trace (a cruder bound on the largest eigenvalue, but known to
    // the factor) already proves the condition small; usable() then needs no norm.
    bool boundedByTrace() const;
    // Sets the 1-norm (largest column sum of magnitudes) of the current matrix;
    // the condition test needs it unless boundedByTrace().
    void setNorm(double norm1) { norm1_ = norm1; estimated_ = false; }
    // Overwrites x (size() entries, in member order) with the solution of A x = x.
    void solve(double* x) const;
    // The same, and keeps what the solve went through until the factor next
    // changes, for appendKept().
    void solveKeeping(double* x);
    // Whether a solveKeeping() has run since the factor last changed.
    bool kept() const { return kept_; }
    // append() of the member whose column is minus the right-hand side of the
    // kept solve. Both run the same substitutions on the same column, up to its
    // sign, which rounding does not see: the new row and pivot are the kept
    // intermediate results, negated, and come bit for bit as append() would
    // compute them, at a cost linear in size() rather than quadratic. This is
    // the usual end of a drive: the contact driven joins the clamped set right
    // after the solve for its direction. Needs kept().
    void appendKept(double diagonal);
    // Whether an update met a pivot that is not positive and finite, or usable()
    // found the condition too large: the factor must be rebuilt before it can
    // serve again (updates through a nearly singular matrix lose accuracy).
    bool broken() const { return broken_; }
    // The upper bound on ‖A⁻¹‖₂ that the joins and leaves have carried along.
    double inverseBound() const { return inverseBound_; }
    // The condition estimate of the last usable() that needed one.
    double condition() const { return condition_; }

private:
    // Stores member n's pivot and diagonal; false (and the factor broken) when
    // the pivot is too small against the largest diagonal, or not finite.
    bool acceptPivot(int n, double diagonal, double pivot);
    // What both ways of joining do first: the member counts from now on, the
    // kept solve and the condition estimate are out of date. False when the
    // factor is broken and the join has nothing more to compute.
    bool beginJoin();
    // x[i] -= Σ L[i][j]·x[j] over from <= j < i, for i from `from` to n - 1 in
    // turn: the forward substitution, for a right-hand side that is zero before
    // `from`.
    void forwardSubstitute(double* x, int from, int n) const;
    double& l(int i, int j) { return lower_[static_cast<std::size_t>(i * stride_ + j)]; }
    double l(int i, int j) const { return lower_[static_cast<std::size_t>(i * stride_ + j)]; }
    // Hager's estimate of the 1-norm of the inverse, with Higham's extra vector.
    double inverseNormEstimate() const;

    std::vector<double> lower_;     // stride_ x stride_, row i holds L[i][0..i-1]
    std::vector<double> pivots_;    // D
    std::vector<double> diagonal_;  // the members' diagonal entries of A
    mutable std::vector<double> x_, y_;  // scratch of the estimator
    // Of the kept solve: after the forward substitution, and after the division by D.
    std::vector<double> keptForward_, keptScaled_, keptSolution_;
    bool kept_ = false;
    int stride_ = 0;
    int size_ = 0;
    bool broken_ = false;  // a pivot went wrong during an update
    bool estimated_ = false;
    double largestDiagonal_ = 0.0;  // of the members appended since clear()
    double inverseBound_ = 0.0;     // upper bound on the 2-norm of the inverse
    double norm1_ = 0.0;
    double condition_ = 0.0;
};
