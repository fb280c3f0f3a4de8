#pragma once

#include <cstddef>
#include <vector>

// The minimum-norm solution of a symmetric system A x = b whose matrix may be
// singular, reached without a singular-value decomposition where that can be
// proven to give the decomposition's answer: the contact solver's clamped
// blocks in a dense pile, where more contacts press than the bodies have
// degrees of freedom, so that the block is singular and the factor that follows
// the pivoting gives up.
//
// A diagonally pivoted LDLᵀ (the largest remaining diagonal first, about n³/3
// multiplications) stops where what is left of the diagonal is negligible. Its
// first r rows and columns S then form a positive definite block, the others D
// depend on them, and the solution is the particular one on S (zero on D)
// projected onto the complement of the null space, whose basis comes from the
// factor. The SVD solve cuts singular values below 1e-6 of the largest; the
// result equals the SVD's up to rounding when its spectrum splits cleanly
// around that cut. solve() proves the split before it answers:
// - kept: by interlacing, the r largest eigenvalues of A are at least
//   λmin(A_SS) = 1 / ‖D^-1/2 L⁻¹‖₂², bounded through the smaller of the
//   squared Frobenius norm and ‖·‖₁‖·‖∞ of D^-1/2 L⁻¹; with the smaller of the
//   1-norm and the Frobenius norm of A as a bound on the largest, the kept
//   part's condition must be below keptConditionLimit (a margin of 2 over
//   the cut);
// - cut: with Sc the Schur complement left over and N = [-A_SS⁻¹A_SD; I],
//   NᵀAN = Sc and NᵀN >= I, so by the Courant–Fischer theorem the other n − r
//   eigenvalues are at most ‖Sc‖ (and, as vᵀAv >= yᵀSc y for v = (s, y), at
//   least -‖Sc‖). ‖Sc‖_F must be below cutLimit of the largest diagonal entry
//   (itself a lower bound on the largest singular value), so that the SVD
//   cuts them too, and small enough against the kept part that treating them
//   as exactly zero is a change at the level of rounding (perturbationLimit);
// - and the solution's residual must be at rounding level, so that b lies in
//   the range of A as the SVD's least-squares answer then assumes.
// Where any test fails, solve() says so and the caller keeps the SVD.
//
// Memory grows only when a larger matrix comes, and is refused past the
// solver's limit on a dense matrix (DenseStorage.h).
class PivotedFactor {
public:
    // Kept eigenvalues must be above 1 / keptConditionLimit of the largest:
    // twice the SVD's cut of 1e-6, far more than the SVD's own error in a
    // singular value (a few units of rounding of the largest). The blocks that
    // reach here are those whose condition the clamped factor could not prove
    // below 1e5, most of them between 1e4 and 2e5.
    static constexpr double keptConditionLimit = 5e5;
    // The factorisation stops where what is left of the diagonal is below this
    // fraction of the largest diagonal entry.
    static constexpr double stopLimit = 1e-13;
    // The eigenvalues treated as zero must be below cutLimit of the largest
    // diagonal entry, four orders below the SVD's cut, and setting them to
    // zero must change the solution by less than perturbationLimit of its size
    // (to first order ‖Sc‖ times the bound on ‖A_SS⁻¹‖). Where a block is
    // singular through its geometry the SVD's zeros come out near 4e-17 of
    // the largest singular value, and these bounds near 1e-14 and 1e-10.
    static constexpr double cutLimit = 1e-10;
    static constexpr double perturbationLimit = 1e-8;

    // Solves A x = b for the n x n matrix given by its rows (row i at a[i], all n
    // entries; the matrix must be exactly symmetric). True with x (n entries)
    // the minimum-norm solution when the tests above prove it the SVD's up to
    // rounding; false, with x meaningless, otherwise.
    // With leaveFullRank, a matrix the factor finds of full rank is left at
    // once (false, rank() == n, the factor kept for solveFactored()), for a
    // caller with a proof of its own for definite blocks (SpectralCut).
    bool solve(const double* const* a, int n, const double* b, double* x, bool leaveFullRank = false);
    // After a solve() or extend() that answered, the same matrix with row
    // and column q (in the new matrix's order) inserted: A is now n x n,
    // n one more than before, and equal to the old one off row and column
    // q. The factor is carried on (the new row eliminated against the
    // kept part, a pass over the factor rather than a factorisation), and
    // the answer is proven as solve() proves it; false where it cannot be,
    // or where the new matrix is definite, after which only solve() serves.
    bool extend(const double* const* a, int n, int q, const double* b, double* x);
    // After a solve(), extend() or shrink() that answered, the same matrix
    // with row and column q (in the old matrix's order) taken out: A is now
    // n x n, n one less than before. A row of D leaves its trailing block
    // as it is; a row of S leaves through a rank-one update of the rows
    // after it (method C1, as the clamped factor's leaves), after which
    // what is left is eliminated on. The bound on ‖A_SS⁻¹‖ is kept by
    // interlacing (a principal submatrix of a positive definite matrix has
    // no smaller least eigenvalue) and grows by the bordered inverse for
    // each pivot taken after it. The answer is proven as solve() proves it;
    // false where it cannot be, or where the new matrix is definite.
    bool shrink(const double* const* a, int n, int q, const double* b, double* x);
    // The leaves one factor may be carried through before solve() makes it
    // anew: each rank-one update adds its rounding to the trailing block,
    // whose size the proof reads.
    static constexpr int shrinkMost = 16;
    // The dependent rows a factor may have for extend() to carry it on: the
    // null space basis is made anew for each.
    static constexpr int extendMostNull = 8;

    // The rank of the last solve()'s matrix, as the factor found it.
    int rank() const { return rank_; }
    // The smallest pivot of the last solve()'s factor: like every pivot of a
    // diagonally pivoted LDLᵀ, at least the smallest eigenvalue (it is one over
    // a diagonal entry of A⁻¹).
    double smallestPivot() const;
    // After a solve() that found rank() == n, whatever it answered: v = A⁻¹ v
    // with its LDLᵀ, in A's order; scratch of n doubles.
    void solveFactored(double* v, double* scratch) const;
    // After a solve() that answered with rank() < n: a unit vector (n
    // entries, in A's order) of the null space it cut, whose Rayleigh
    // quotient is at rounding level.
    void nullDirection(double* v) const;

private:
    // Room for an n x n matrix, refused past the limit.
    void reserve(int n);
    double& w(int i, int j) {
        return w_[static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) +
                  static_cast<std::size_t>(j)];
    }
    const double* row(int i) const { return &w_[static_cast<std::size_t>(i) * static_cast<std::size_t>(n_)]; }
    // The pivoted factorisation in place; returns the rank and the largest
    // magnitude of a diagonal entry of A.
    int factor(const double* const* a, double& largestDiagonal);
    // The place from s on of the largest of what is left of the diagonal (the first, on a tie).
    int largestLeft(int s) const;
    // Chooses pivot s (the largest of what is left of the diagonal) and
    // moves it into place; false where it is negligible.
    bool pivot(int s, double stop);
    // Takes pivot s: its column of what is left into c, of L into f (and the
    // factor), the diagonal after it.
    void takeColumn(int s, double* c, double* f);
    // Rows and columns s < p trade places, with their diagonal entries and order.
    void swapPlaces(int s, int p);
    // The pivoted factorisation from row `from` on, the rows before it done;
    // returns the rank.
    int eliminate(int from, double stop);
    // Adds rows from..to−1 of D^-1/2 L⁻¹ to the sums that bound ‖A_SS⁻¹‖.
    void boundRows(int from, int to);
    // Whether the split around the SVD's cut is proven (above), with the null
    // space basis computed along the way; the bound's rows are summed.
    bool splitProven(int r, double largest, double largestDiagonal);
    // For extend() and shrink(), once the carried rows are in place: the
    // rest eliminated from `from` on, the bound brought up, and the answer.
    bool carryOn(const double* const* a, int from, const double* b, double* x, double largest, double norm1);
    // With the factor made: proves the split and answers with its residual checked.
    bool answer(const double* const* a, const double* b, double* x, double largest, double norm1);
    // The lower triangle's rows moved from a stride of `from` to `to` > from.
    void restride(int from, int to);
    // Row and column `place` taken out of the factor (stride n_ + 1 to n_),
    // with its order and diagonal entry.
    void removePlace(int place);
    // Adds rows from..to−1, pivots taken after a leave, to the bound on
    // ‖A_SS⁻¹‖₂ by the bordered inverse: (1 + ‖A_SS⁻¹c‖²) / pivot each.
    void borderBound(int from, int to);
    // The minimum-norm solution in the pivoted order, from the permuted b.
    void minimumNorm(int r, double* y);

    std::vector<double> w_;       // n x n: L below the diagonal, Sc in the trailing block
    std::vector<double> pivots_;  // D
    std::vector<int> order_;      // row i of the factor is row order_[i] of A
    std::vector<double> null_;    // r x m: A_SS⁻¹ A_SD = L1⁻ᵀ L2ᵀ, row by row
    std::vector<double> gram_;    // m x m: I + null_ᵀ null_, then its Cholesky factor
    std::vector<double> inverse_; // scratch: one row of L1⁻¹ at a time
    std::vector<double> y_, g_;   // scratch of the solve
    std::vector<double> diagonal_;  // what is left of the diagonal, as the factor goes
    std::vector<double> second_;    // scratch of the factor and of the bound
    std::vector<double> third_, fourth_;  // scratch of the bound
    std::vector<double> columnSums_;  // of |D^-1/2 L⁻¹|, for the bound
    double boundSquares_ = 0.0;       // ‖D^-1/2 L⁻¹‖_F² over the rows summed
    double largestRowSum_ = 0.0;
    double largestDiagonal_ = 0.0;
    double inverseBound_ = 0.0;       // on ‖A_SS⁻¹‖₂, as the last answer proved it
    bool sumsCover_ = true;           // the sums above are those of the factor's S
    int shrunk_ = 0;                  // leaves since the factor was made
    bool extendable_ = false;         // the last solve(), extend() or shrink() answered
    int n_ = 0;
    int room_ = 0;
    int rank_ = 0;
};
