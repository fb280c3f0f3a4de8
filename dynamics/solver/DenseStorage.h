#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// The contact solver's square matrices (the dense methods' A, the SVD's two
// matrices, the clamped factor) grow with the contacts of one problem, and a
// small scene of tightly packed bodies can have tens of thousands of them. Each
// such matrix is refused beyond this size, before it is allocated, with an
// error that ends the step rather than the machine's memory: 1 GiB, a matrix of
// 11,585 rows of doubles. The limit also keeps every row and column index and
// every count of entries far inside int.
inline constexpr std::size_t denseMatrixLimitBytes = std::size_t{1} << 30;

// The most rows a square matrix of doubles may have within the limit.
inline constexpr std::size_t denseMatrixMostRows = 11585;
static_assert(denseMatrixMostRows * denseMatrixMostRows * sizeof(double) <= denseMatrixLimitBytes);
static_assert((denseMatrixMostRows + 1) * (denseMatrixMostRows + 1) * sizeof(double) >
              denseMatrixLimitBytes);

// Throws std::runtime_error unless an n x n matrix of doubles fits the limit;
// `what` names the matrix in the message.
inline void requireDenseMatrix(std::size_t n, const char* what) {
    if (n <= denseMatrixMostRows) return;
    const double megabytes = static_cast<double>(n) * static_cast<double>(n) * sizeof(double) /
                             (1024.0 * 1024.0);
    throw std::runtime_error("contact solver: " + std::string(what) + " of " + std::to_string(n) +
                             " x " + std::to_string(n) + " would take " +
                             std::to_string(static_cast<long long>(megabytes)) +
                             " MiB, more than the 1024 MiB a dense matrix may take (at most " +
                             std::to_string(denseMatrixMostRows) + " rows)");
}
