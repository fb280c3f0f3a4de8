#include "dynamics/solver/Svd.h"

#include <cmath>
#include <cstddef>
#include <vector>
#include "dynamics/solver/WideKernels.h"

namespace {

// sqrt(p² + q²) without overflow or destructive underflow: the larger magnitude
// times sqrt(1 + ratio²); 0 when both are zero.
double hypotenuse(double p, double q) {
    const double ap = std::fabs(p);
    const double aq = std::fabs(q);
    if (ap > aq) {
        const double r = aq / ap;
        return ap * std::sqrt(1.0 + r * r);
    }
    if (aq == 0.0) return 0.0;
    const double r = ap / aq;
    return aq * std::sqrt(1.0 + r * r);
}

// |a| with the sign of b (b == 0 counts as positive).
double withSign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// True when x is negligible beside the norm in double precision.
bool negligible(double x, double norm) { return std::fabs(x) + norm == norm; }

// Applies rotations first..last of a sweep to the column pairs (j, j + 1) of
// every row of m, in the sweep's order; rotation j's c and s are at
// rotations[4 j] and rotations[4 j + 1]. Four rows side by side keep the
// processor busy: within a row each rotation waits for the one before.
TOK_WIDE_KERNEL
void rotateRows(double* const* m, int n, int first, int last, const double* rotations) {
    int r = 0;
    for (; r + 4 <= n; r += 4) {
        double* rows[4] = {m[r], m[r + 1], m[r + 2], m[r + 3]};
        double carry[4];
        for (int t = 0; t < 4; ++t) carry[t] = rows[t][first];
        for (int j = first; j <= last; ++j) {
            const double c = rotations[4 * j];
            const double s = rotations[4 * j + 1];
            for (int t = 0; t < 4; ++t) {
                const double x = carry[t];
                const double z = rows[t][j + 1];
                rows[t][j] = x * c + z * s;
                carry[t] = z * c - x * s;
            }
        }
        for (int t = 0; t < 4; ++t) rows[t][last + 1] = carry[t];
    }
    for (; r < n; ++r) {
        double* row = m[r];
        for (int j = first; j <= last; ++j) {
            const double c = rotations[4 * j];
            const double s = rotations[4 * j + 1];
            const double x = row[j];
            const double z = row[j + 1];
            row[j] = x * c + z * s;
            row[j + 1] = z * c - x * s;
        }
    }
}

}  // namespace

bool svdDecompose(double* const* a, int n, double* w, double* const* v, double* work) {
    return svdDecomposeLimited(a, n, w, v, work, 30);
}

TOK_WIDE_KERNEL
bool svdDecomposeLimited(double* const* a, int n, double* w, double* const* v, double* work,
                         int maxIterations) {
    // A non-finite entry can never pass the convergence test; report it as a failure at once.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!std::isfinite(a[i][j])) return false;

    double* const super = work;  // superdiagonal of the bidiagonal form; super[0] stays 0
    // Each QR sweep's rotations (c and s for V, then for U, per position),
    // applied once the sweep is done; grows to the largest n met.
    thread_local std::vector<double> rotationStore;
    if (rotationStore.size() < 4 * static_cast<std::size_t>(n))
        rotationStore.resize(4 * static_cast<std::size_t>(n));
    double* const rotations = rotationStore.data();
    double g = 0.0;
    double scale = 0.0;
    double norm = 0.0;

    // Householder reduction to upper bidiagonal form: alternately a left
    // reflection that clears column i below the diagonal and a right reflection
    // that clears row i beyond the superdiagonal. The reflection vectors stay in a.
    for (int i = 0; i < n; ++i) {
        const int l = i + 1;
        super[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        double s = 0.0;
        for (int k = i; k < n; ++k) scale += std::fabs(a[k][i]);
        if (scale != 0.0) {
            for (int k = i; k < n; ++k) {
                a[k][i] /= scale;
                s += a[k][i] * a[k][i];
            }
            const double f = a[i][i];
            g = -withSign(std::sqrt(s), f);
            const double h = f * g - s;
            a[i][i] = f - g;
            // Column by column in the textbook; here row by row, each column's
            // sum and update the same operations in the same order (a column's
            // update touches no other column's sum), so the bits are the same.
            // The last row of v, unused until the accumulation, holds the sums.
            double* dot = v[n - 1];
            for (int j = l; j < n; ++j) dot[j] = 0.0;
            for (int k = i; k < n; ++k) {
                const double* row = a[k];
                const double aki = row[i];
                for (int j = l; j < n; ++j) dot[j] += aki * row[j];
            }
            for (int j = l; j < n; ++j) dot[j] = dot[j] / h;
            for (int k = i; k < n; ++k) {
                double* row = a[k];
                const double aki = row[i];
                for (int j = l; j < n; ++j) row[j] += dot[j] * aki;
            }
            for (int k = i; k < n; ++k) a[k][i] *= scale;
        }
        w[i] = scale * g;

        g = 0.0;
        scale = 0.0;
        s = 0.0;
        if (i != n - 1) {
            for (int k = l; k < n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (int k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -withSign(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k < n; ++k) super[k] = a[i][k] / h;
                for (int j = l; j < n; ++j) {
                    double dotp = 0.0;
                    for (int k = l; k < n; ++k) dotp += a[j][k] * a[i][k];
                    for (int k = l; k < n; ++k) a[j][k] += dotp * super[k];
                }
                for (int k = l; k < n; ++k) a[i][k] *= scale;
            }
        }
        const double rowNorm = std::fabs(w[i]) + std::fabs(super[i]);
        if (rowNorm > norm) norm = rowNorm;
    }

    // Accumulation of the right-hand transformations into V, last one first.
    {
        int l = n;
        for (int i = n - 1; i >= 0; --i) {
            if (i < n - 1) {
                if (g != 0.0) {
                    // Double division avoids a possible underflow of a[i][l] * g.
                    for (int j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                    // Row by row, as above; row i of v beyond the diagonal is
                    // zeroed below and holds the sums meanwhile.
                    double* dot = v[i];
                    for (int j = l; j < n; ++j) dot[j] = 0.0;
                    for (int k = l; k < n; ++k) {
                        const double aik = a[i][k];
                        const double* row = v[k];
                        for (int j = l; j < n; ++j) dot[j] += aik * row[j];
                    }
                    for (int k = l; k < n; ++k) {
                        double* row = v[k];
                        const double vki = row[i];
                        for (int j = l; j < n; ++j) row[j] += dot[j] * vki;
                    }
                }
                for (int j = l; j < n; ++j) {
                    v[i][j] = 0.0;
                    v[j][i] = 0.0;
                }
            }
            v[i][i] = 1.0;
            g = super[i];
            l = i;
        }
    }

    // Accumulation of the left-hand transformations into U, in place in a.
    for (int i = n - 1; i >= 0; --i) {
        const int l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j) a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            // Row by row, as above; row i beyond the diagonal (zero, and in no
            // sum) holds the sums meanwhile, then takes its own update.
            double* dot = a[i];
            for (int k = l; k < n; ++k) {
                const double* row = a[k];
                const double aki = row[i];
                for (int j = l; j < n; ++j) dot[j] += aki * row[j];
            }
            for (int j = l; j < n; ++j) dot[j] = (dot[j] / a[i][i]) * g;
            for (int k = l; k < n; ++k) {
                double* row = a[k];
                const double aki = row[i];
                for (int j = l; j < n; ++j) row[j] += dot[j] * aki;
            }
            const double aii = a[i][i];
            for (int j = l; j < n; ++j) dot[j] = 0.0 + dot[j] * aii;
            for (int j = i; j < n; ++j) a[j][i] *= g;
        } else {
            for (int j = i; j < n; ++j) a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps,
    // one singular value at a time from the last.
    for (int k = n - 1; k >= 0; --k) {
        for (int iteration = 1;; ++iteration) {
            // Find the start l of the unreduced block that ends at k. super[0] is
            // always 0, so the search stops at l = 0 at the latest.
            bool cancel = true;
            int l = k;
            for (; l >= 0; --l) {
                if (l == 0 || negligible(super[l], norm)) {
                    cancel = false;
                    break;
                }
                if (negligible(w[l - 1], norm)) break;
            }
            if (cancel) {
                // w[l - 1] is negligible: chase super[l] out with rotations on the left.
                const int nm = l - 1;
                double c = 0.0;
                double s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * super[i];
                    super[i] = c * super[i];
                    if (negligible(f, norm)) break;
                    g = w[i];
                    double h = hypotenuse(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < n; ++j) {
                        const double y = a[j][nm];
                        const double z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }

            double z = w[k];
            if (l == k) {
                // Converged: make the singular value non-negative.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
            // Returned as a failure, so that the caller falls back, rather than ending the program.
            if (iteration >= maxIterations) return false;

            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            const int nm = k - 1;
            double y = w[nm];
            g = super[nm];
            double h = super[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = hypotenuse(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + withSign(g, f))) - h)) / x;

            // The QR sweep: Givens rotations chasing the bulge down the band.
            double c = 1.0;
            double s = 1.0;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = super[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = hypotenuse(f, h);
                super[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                rotations[4 * j] = c;
                rotations[4 * j + 1] = s;
                z = hypotenuse(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                rotations[4 * j + 2] = c;
                rotations[4 * j + 3] = s;
            }
            // The sweep's rotations of the columns of V and U, applied row by
            // row: each row takes them in the sweep's order, as it would column
            // pair by column pair (nothing in the sweep reads V or U), so the
            // bits are the same.
            rotateRows(v, n, l, nm, rotations);
            rotateRows(a, n, l, nm, rotations + 2);
            super[l] = 0.0;
            super[k] = f;
            w[k] = x;
        }
    }
    // An overflow on the way would leave a non-finite value that passed as converged.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(w[i])) return false;
    return true;
}

TOK_WIDE_KERNEL
void svdSolve(double* const* u, int n, double* w, double* const* v, const double* b,
              double* work) {
    double wmax = -1e10;
    for (int j = 0; j < n; ++j)
        if (w[j] > wmax) wmax = w[j];
    const double threshold = 1e-6 * wmax;
    for (int j = 0; j < n; ++j)
        if (w[j] < threshold) w[j] = 0.0;

    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        if (w[j] != 0.0) {
            for (int i = 0; i < n; ++i) s += u[i][j] * b[i];
            s /= w[j];
        }
        work[j] = s;
    }
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += v[j][k] * work[k];
        w[j] = s;
    }
}
