#pragma once

#include <cstddef>
#include <vector>

class PivotedFactor;

// The SVD solve's answer for a large clamped block that is positive definite
// to working precision but too badly conditioned for the pivoted factor's
// bounds: the blocks of a dense pile of creatures, hundreds of rows whose
// smallest eigenvalues lie within a decade of the SVD's cut (1e-6 of the
// largest), a few of them below it. An SVD of such a block costs some twenty
// times a factorisation, and the solver needs one per pivot.
//
// The SVD keeps the eigenvalues at or above its cut and zeroes the others, so
// its answer is A's inverse on the kept eigenvectors, applied to b's part
// there. solve() reaches the same answer through factorisations alone, and
// proves on the way that the SVD would cut exactly the same directions:
// - the largest eigenvalue, from a power iteration (a Rayleigh quotient is a
//   lower bound) and a Cholesky factorisation of τI − A (its success proves
//   the upper bound τ);
// - the directions below the cut, by inverse subspace iteration (with a
//   factor of A, or of A shifted by a tenth of the cut where A is singular)
//   and Rayleigh–Ritz: an m-dimensional
//   subspace on which the Rayleigh quotient stays below cutMargin × the cut
//   proves m eigenvalues there (Courant–Fischer);
// - the rest above: B = A + c QQᵀ differs from A by a positive semidefinite
//   matrix of rank m, so λ_{m+1}(A) >= λ_1(B) (interlacing), and a Cholesky
//   factorisation of B − σI with σ = keptMargin × the cut proves λ_1(B) > σ;
// - how far the subspace is from the exact one: with R = AQ − QH, a matrix
//   within 2‖R‖ of A has it exactly, and solving with it changes the answer by
//   about 2‖R‖/σ of its size, which must stay below perturbationLimit.
// The answer is then x = P B⁻¹ P b with P the projector off the subspace, and
// its residual against P b must be at rounding level. Each factorisation's
// success is taken as a proof only with its rounding allowed for: the
// computed factor is exact for a matrix within (n + 1)u times the trace.
// Where any step fails, solve() says so and the caller keeps the SVD.
//
// Everything runs in a fixed order from a fixed start, so the answer is the
// same on every run and every thread.
class SpectralCut {
public:
    // The SVD solve's cut, relative to the largest singular value.
    static constexpr double cut = 1e-6;
    // Kept eigenvalues must be above keptMargin × the cut, and cut ones below
    // cutMargin × the cut: a thousandth of the cut on either side, 1e-9 of
    // the largest singular value, some 1e4 times the SVD's own error in a
    // singular value (a few units of rounding of the largest, 1e-13 of it
    // for blocks of a few hundred rows), so the SVD cannot place one on the
    // other side. Dense piles have eigenvalues within a hundredth of the cut
    // often enough to matter (each such block left to the SVD costs some
    // twenty factorisations); the factorisations' own rounding, allowed for
    // in each proof, stays a hundred times below that thousandth.
    static constexpr double keptMargin = 1.001;
    static constexpr double cutMargin = 0.999;
    // The most directions looked for below the cut; a block with more is left
    // to the SVD.
    static constexpr int most = 8;
    // Inverse iterations before giving up on a subspace that will not settle.
    static constexpr int iterationLimit = 40;
    // How much taking the computed subspace for the exact one may change the
    // answer, relative to its size: the pivoted factor's limit for the same
    // kind of change.
    static constexpr double perturbationLimit = 1e-8;

    // Solves as above for the n x n block given by its rows (exactly
    // symmetric). True with x (n entries) the SVD's answer up to rounding;
    // false, with x meaningless, where that cannot be proven. `factored`, if
    // given, has just factored the same block (PivotedFactor::solve): where
    // it stopped short of full rank, or has a pivot below the cut, there is
    // an eigenvalue below the cut, which spares the test for none; where it
    // found full rank, its LDLᵀ serves for A's own solves, which spares two
    // factorisations. Where nothing is below the cut the answer is then the
    // factor's solution, bit for bit as PivotedFactor::solve gives it.
    bool solve(const double* const* a, int n, const double* b, double* x,
               const PivotedFactor* factored = nullptr);
    // After an answer that proved nothing below the cut, its proof is kept:
    // the Cholesky factor of A − σI (σ the kept line it proved), its rows in
    // the order they came. solveCarried() takes it on to a block made of the
    // kept rows less those that left and plus those that joined, each leave
    // a rank-one update of the rows after it (a principal submatrix is the
    // rest of the factor updated), each join a bordering (a forward
    // substitution): n² a change where a factorisation of the new block
    // takes n³/6. The new block then has no eigenvalue at or below σ, less
    // the updates' rounding. Where that is above the line a proof made anew
    // would draw from the new block's norms, with that proof's own rounding
    // allowed for, the proof made anew would hold too, and the answer is the
    // factor's solution, bit for bit as solve() gives it.
    // placeOf[k] is kept row k's place in the new block, or -1 where it
    // left; joined[0..joins) the places of the rows that joined, which come
    // after the kept ones in the kept order. `factored` must have just found
    // the new block of full rank. False, with the kept factor gone, where
    // the proof does not carry or the residual fails; the caller then calls
    // solve().
    bool solveCarried(const double* const* a, int n, const int* placeOf, const int* joined, int joins,
                      const double* b, double* x, const PivotedFactor& factored);
    // With a kept factor: a unit vector (n entries, in the last block's
    // order) near the block's least eigenvector, from two steps of inverse
    // iteration with it (A − σI, σ just below the least eigenvalue, makes
    // them converge fast). Its Rayleigh quotient bounds the least eigenvalue
    // from above whatever its accuracy. False where none is kept.
    bool leastDirection(double* v);
    // Rows of the kept factor (0 where none is kept).
    int carriedRows() const { return carriedRows_; }
    // Drops the kept factor (a new group begins).
    void forgetCarried() { carriedRows_ = 0; }
    // The changes a kept factor may go through before a proof is made anew:
    // each adds its rounding, which the allowance counts.
    static constexpr int carryMost = 256;
    // The room above the line a proof to be kept is tried with first: the
    // norms' bound of the blocks it may serve may be that much larger.
    static constexpr double carryRoom = 0.02;
    // Directions the last successful solve() found below the cut, and the
    // first of them (n entries, unit length; the one of smallest Rayleigh
    // quotient) when there was one.
    int deflated() const { return deflated_; }
    const double* deflatedDirection() const { return q_.data(); }

private:
    void reserve(int n);
    double& l(int i, int j) {
        return l_[static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(j)];
    }
    double* vector(std::vector<double>& block, int t) {
        return block.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(n_);
    }
    // Fills the lower triangle with scale A + shift I + c Σ q_t q_tᵀ (t < m)
    // and factors it in place (Cholesky). True when it ran to the end with
    // every pivot positive: the matrix's eigenvalues are then all above
    // −allowance, the factor's rounding allowed for.
    bool cholesky(double scale, double shift, double c, int m, double& allowance);
    // How far from the matrix of cholesky(scale, shift, c, m) a completed
    // factor may be exact for, its diagonal summing to `trace`.
    double choleskyAllowance(int n, double trace, double scale, double shift, double c, int m) const;
    // Row i of that factor from its entry `from` on, the entries before it
    // done; false where its pivot is not positive.
    bool finishRow(int i, int from);
    // y = M⁻¹ y with the Cholesky factor of M in l_.
    void choleskySolve(double* y);
    // Bounds on the largest eigenvalue: lower_ from a power iteration,
    // upper_ from the norms; false when no bound can be had.
    bool largestEigenvalue();
    // largestEigenvalue() the first time a solve needs its bounds, its
    // answer thereafter: where the bounds from the norms prove all a block
    // needs, its power iteration is never run.
    bool largestKnown();
    // upper_ from a factorisation of τI − A just above the power iteration's
    // quotient; false when it was tightened before or cannot be.
    bool tightenUpper();
    // A Rayleigh quotient nearer the largest eigenvalue than the power
    // iteration's, for where its top eigenvalues lie too close together for
    // it: Lanczos from the power iteration's vector (lanczosSteps products,
    // fully reorthogonalised), the quotient of its largest Ritz vector taken
    // with A itself. Zero where it cannot be had.
    double lanczosQuotient();
    static constexpr int lanczosSteps = 24;
    // Whether A + c Σ q_t q_tᵀ (t < m) is proven to have no eigenvalue at or
    // below keptMargin × the cut of upper_ (tightened if that helps).
    bool keptAbove(int m, double c);
    // q_0 … q_{k-1} orthonormal (Gram–Schmidt, twice); false if one collapses.
    bool orthonormalise(int k);
    // ‖AQ − QH‖_F, H = QᵀAQ, over q_0 … q_{m-1} and aq_ (z_'s first vector as scratch).
    double subspaceResidual(int m);
    // aq_t = A q_t for t < k.
    void multiply(int k);
    // Rayleigh–Ritz on q_0 … q_{k-1}: h_ = QᵀAQ diagonalised, Q rotated to its
    // eigenvectors, ascending by Ritz value into ritz_.
    void rayleighRitz(int k);

    const double* const* a_ = nullptr;
    int n_ = 0;
    int room_ = 0;
    int deflated_ = 0;
    double frobenius_ = 0.0;
    double norm1_ = 0.0;  // the block's 1-norm
    double rho_ = 0.0, lower_ = 0.0, upper_ = 0.0;
    bool tight_ = false;
    bool powered_ = false, poweredOk_ = false;  // largestEigenvalue() has run, and answered
    // The kept proof: carriedRoom_ x carriedRoom_, the lower triangle of the
    // Cholesky factor of A − carriedShift_ I in the order its rows came.
    std::vector<double> carried_;
    int carriedRoom_ = 0;
    int carriedRows_ = 0;
    int carriedChanges_ = 0;     // leaves and joins since it was made
    double carriedShift_ = 0.0;
    double keptShift_ = 0.0;     // σ of keptAbove()'s last proof
    bool keepRoom_ = false;      // keptAbove(0) tries carryRoom above the line first
    std::vector<int> carriedPlace_;  // the new block's place of each kept row
    double& carried(int i, int j) {
        return carried_[static_cast<std::size_t>(i) * static_cast<std::size_t>(carriedRoom_) + static_cast<std::size_t>(j)];
    }
    // Keeps the factor in l_ (n_ rows) as the proof of A − shift I.
    void keepFactor(double shift);
    // Room for n rows in the kept factor, its rows kept.
    void roomForCarried(int n);
    // Kept row k (of rows) taken out: the rows after it take the rank-one
    // update with its column, then move up.
    void removeCarried(int k, int rows);
    std::vector<double> l_;       // n x n, the lower triangle of the matrix being factored
    std::vector<double> q_;       // most vectors of n: the subspace
    std::vector<double> aq_;      // A times them
    std::vector<double> h_, rotation_, ritz_;  // most x most, most x most, most
    std::vector<double> z_;       // most vectors of n: scratch of the rotation
    std::vector<double> y_, scratch_;  // n each
    std::vector<double> top_;          // n: the power iteration's last vector
    std::vector<double> krylov_;       // lanczosSteps + 1 vectors of n
    std::vector<double> tridiagonal_, tridiagonalVectors_;  // lanczosSteps²
};
