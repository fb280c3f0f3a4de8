#pragma once

#include <algorithm>
#include <cmath>

// Two upper bounds on the largest eigenvalue of the n x n matrix (rows a):
// its 1-norm and its Frobenius norm; false where either is not finite.
inline bool blockNorms(const double* const* a, int n, double& norm1, double& frobenius) {
    norm1 = 0.0;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            sum += std::fabs(a[i][j]);
            squares += a[i][j] * a[i][j];
        }
        norm1 = std::max(norm1, sum);
    }
    frobenius = std::sqrt(squares);
    return std::isfinite(norm1) && std::isfinite(squares);
}

// Whether x solves the n x n system (rows a) for the target t up to rounding:
// every entry of A x − t within `limit` of the sizes of A x (by the 1-norm
// norm1) and of t. The check after a factor's answer that b lay in A's range
// (or, past a cut, that the answer solves the kept part).
inline bool residualWithin(const double* const* a, int n, const double* x, const double* t, double norm1,
                           double limit) {
    double largestX = 0.0;
    double largestT = 0.0;
    for (int i = 0; i < n; ++i) {
        largestX = std::max(largestX, std::fabs(x[i]));
        largestT = std::max(largestT, std::fabs(t[i]));
    }
    const double allowed = limit * (norm1 * largestX + largestT);
    for (int i = 0; i < n; ++i) {
        double v = -t[i];
        for (int j = 0; j < n; ++j) v += a[i][j] * x[j];
        if (!(std::fabs(v) <= allowed)) return false;
    }
    return true;
}
