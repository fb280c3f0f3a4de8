#pragma once

// Singular value decomposition of a square matrix and the least-squares solve
// built on it (Golub–Reinsch, in the form of the Numerical Recipes routine, with
// indices from 0). Matrices are arrays of row arrays; the caller supplies every
// array, sized at least n. The loops run along the rows (the routine's own
// column-wise loops reordered so that every entry sees the same operations in
// the same order: the same bits, with far fewer cache misses on large blocks),
// and the QR sweeps' rotations are kept in a scratch of svdDecompose's own, per
// thread, which grows to the largest n met: only a larger n than ever before
// on the thread allocates.

// Decomposes a (n x n) into U diag(w) V^T: on return a holds U, w the singular
// values (non-negative, unsorted) and v the matrix V (not transposed); work is
// scratch of n doubles. Returns false when a singular value does not converge
// within 30 iterations, and also when a contains a non-finite entry or a
// non-finite singular value comes out; the contents of a, w and v are then
// meaningless.
bool svdDecompose(double* const* a, int n, double* w, double* const* v, double* work);

// svdDecompose with another limit on the iterations per singular value (30 in
// svdDecompose); lets tests reach the non-convergence path with ordinary matrices.
bool svdDecomposeLimited(double* const* a, int n, double* w, double* const* v, double* work,
                         int maxIterations);

// Solves with the decomposition from svdDecompose: x = V diag(1/w) U^T b, where
// singular values below 1e-6 times the largest count as zero (their reciprocal
// is taken as 0). The solution is returned in w, which is consumed; b is not
// changed; work is scratch of n doubles.
void svdSolve(double* const* u, int n, double* w, double* const* v, const double* b, double* work);
