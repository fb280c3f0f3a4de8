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
// above. Where that bound is inconclusive the factor is not used: an estimate
// of the condition (Hager–Higham, say) is only a lower bound, and a block whose
// small eigenvalue lies in a direction the estimator never probes passes it
// with a condition of a few units while its solution is off by orders of
// magnitude. The SVD then solves, as the literal method would; the factor is
// rebuilt, with a fresh and tighter bound, once the members change. Memory
// grows only in reserve().
class ClampedFactor {
public:
    // Condition numbers at or above these are left to the SVD solve, whose
    // cut-off for singular values is 1e-6 of the largest: its result then equals
    // the factor's up to rounding. Measured on about 50,000 factor states from
    // demo and creature runs (true condition at most 80 there) and as many from
    // random, badly scaled blocks (up to 5e17): the bound was never below the true
    // condition. It keeps a margin of 10 for rounding.
    static constexpr double boundLimit = 1e5;
    // From largeFrom members on, a proven bound may reach largeBoundLimit: the
    // smallest eigenvalue is then still twice the SVD's cut, far more than the
    // SVD's own error in a singular value, so the SVD cuts nothing and its
    // solution is the factor's up to rounding. Dense piles clamp hundreds of
    // contacts in blocks of condition 1e4 to 5e5, which the margin of 10 sent
    // to the SVD, at n³ a pivot. Smaller blocks keep the margin of 10, and with
    // it the results the demo, the creature worlds and the example scenes have
    // always had (the example pile, seeds 1 to 6, clamps blocks of 48 contacts
    // and more, none of 64).
    static constexpr int largeFrom = 64;
    static constexpr double largeBoundLimit = 5e5;

    // Room for n members; allocates only when n exceeds the current room.
    // Throws std::runtime_error (and keeps the factor as it was) when n x n
    // doubles pass the solver's limit on a dense matrix (DenseStorage.h).
    void reserve(int n);
    // Empties the factor; it is then usable.
    void clear() {
        size_ = 0;
        kept_ = false;
        broken_ = false;
        rebuiltRows_ = 0;
        largestDiagonal_ = 0.0;
        inverseBound_ = 0.0;
    }
    // Empties the factor down to its first rows that are bit for bit what a
    // rebuild would make of them (append() after clear(), in member order),
    // and returns how many there are; those rows' members keep their places
    // and the rest are appended again. A row stays so until a leave before it
    // updates it (method C1 rounds otherwise than bordering) or it is left
    // uncomputed by a broken factor; the bound is kept as it stood after each
    // row. A rebuild after a leave then redoes only the rows from the leave on.
    int keepRebuiltRows();
    int size() const { return size_; }
    // The members there is room for without allocating.
    int room() const { return stride_; }

    // Adds a member: column[k] is the matrix entry between member k and the new
    // one (k < size()), diagonal its own.
    void append(const double* column, double diagonal);
    // Removes the member at position k; the later members move up by one.
    void remove(int k);
    // Whether the factor may replace the SVD solve: every pivot positive and
    // finite, and the condition proven below boundLimit (largeBoundLimit from
    // largeFrom members on). Needs the norm (setNorm) unless boundedByTrace().
    // A false answer for want of a proof marks the factor broken.
    bool usable();
    // Whether the trace (a cruder bound on the largest eigenvalue, but known to
    // the factor) already proves the condition small; usable() then needs no norm.
    bool boundedByTrace() const;
    // Sets the 1-norm (largest column sum of magnitudes) of the current matrix;
    // the condition test needs it unless boundedByTrace().
    void setNorm(double norm1) { norm1_ = norm1; }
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

private:
    // Stores member n's pivot and diagonal; false (and the factor broken) when
    // the pivot is too small against the largest diagonal, or not finite.
    bool acceptPivot(int n, double diagonal, double pivot);
    // What both ways of joining do first: the member counts from now on, and
    // the kept solve is out of date. False when the
    // factor is broken and the join has nothing more to compute.
    bool beginJoin();
    // What both ways of joining do last, for member n's row: its bound kept,
    // and counted among the rebuilt rows where all before it are.
    void joinedAsRebuilt(int n) {
        boundAfter_[static_cast<std::size_t>(n)] = inverseBound_;
        if (rebuiltRows_ == n) rebuiltRows_ = n + 1;
    }
    // x[i] -= Σ L[i][j]·x[j] over from <= j < i, for i from `from` to n - 1 in
    // turn: the forward substitution, for a right-hand side that is zero before
    // `from`.
    void forwardSubstitute(double* x, int from, int n) const;
    // The same, eight rows side by side, for a large factor.
    void forwardSubstituteWide(double* x, int from, int n) const;
    void substituteForward(double* x, int from, int n) const {
        if (n - from >= largeFrom)
            forwardSubstituteWide(x, from, n);
        else
            forwardSubstitute(x, from, n);
    }
    // Offsets are formed in std::size_t: i * stride_ in int overflows once the
    // stride passes 46,340.
    std::size_t offset(int i, int j) const {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(stride_) +
               static_cast<std::size_t>(j);
    }
    double& l(int i, int j) { return lower_[offset(i, j)]; }
    double l(int i, int j) const { return lower_[offset(i, j)]; }
    // The limit a proven bound on the condition must stay below.
    // x = L⁻ᵀ x over the first n members.
    void backSubstitute(double* x, int n) const;
    double provenLimit() const { return size_ >= largeFrom ? largeBoundLimit : boundLimit; }

    std::vector<double> lower_;     // stride_ x stride_, row i holds L[i][0..i-1]
    std::vector<double> pivots_;    // D
    std::vector<double> diagonal_;  // the members' diagonal entries of A
    std::vector<double> x_, y_;  // scratch of the joins and leaves
    // Of the kept solve: after the forward substitution, and after the division by D.
    std::vector<double> keptForward_, keptScaled_, keptSolution_;
    bool kept_ = false;
    int stride_ = 0;
    int size_ = 0;
    bool broken_ = false;  // a pivot went wrong during an update
    int rebuiltRows_ = 0;  // leading rows as a rebuild makes them
    std::vector<double> boundAfter_;  // inverseBound_ after each of those rows joined
    double largestDiagonal_ = 0.0;  // of the members appended since clear()
    double inverseBound_ = 0.0;     // upper bound on the 2-norm of the inverse
    double norm1_ = 0.0;
};
