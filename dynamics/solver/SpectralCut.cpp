#include "dynamics/solver/SpectralCut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dynamics/solver/DenseStorage.h"
#include "dynamics/solver/PivotedFactor.h"
#include "dynamics/solver/Residual.h"
#include "dynamics/solver/WideKernels.h"

namespace {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double epsilon = std::numeric_limits<double>::epsilon();

// The residual of an accepted answer, as the pivoted factor allows it.
constexpr double residualLimit = 1e-12;
// The computed subspace must be exact for a matrix within backwardLimit of
// ‖A‖_F of A: a few hundred units of rounding, as the SVD's own answer is
// exact for a matrix that near A. The iteration goes on until settledLimit,
// or until it stops gaining within backwardLimit: how near it comes decides
// how near the answer comes to the SVD's (at backwardLimit, about 1e-9 of it
// for blocks of condition 1e5; at settledLimit, the SVD's own 1e-12).
constexpr double backwardLimit = 1e-13;
constexpr double settledLimit = 1e-15;
// Power iterations towards the largest eigenvalue; the Rayleigh quotient's
// error falls with the square of the vector's, so this leaves it well inside
// the tenth of a per cent the upper bound tries first.
constexpr int powerIterations = 40;

// Four sums side by side: the processor is not kept waiting on each addition.
// A fixed order, so the same bits every time: sum k of the four takes the
// products of the entries k, k + 4, k + 8, …, and the four are added as
// (s0 + s1) + (s2 + s3). Held as two pairs, so that each pair is one
// register of two lanes on processors that have them (a compiler extension
// of GCC and Clang; the arithmetic is the same with or without it), or,
// where the processor has AVX2, as one vector of four (WideKernels.h): the
// same sums, lane by lane.
typedef double Pair __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Pair pairAt(const double* p) {
    Pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

TOK_BASE_VERSION double dot(const double* x, const double* y, int n) {
    Pair s01 = {0.0, 0.0}, s23 = {0.0, 0.0};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        s01 += pairAt(x + k) * pairAt(y + k);
        s23 += pairAt(x + k + 2) * pairAt(y + k + 2);
    }
    for (; k < n; ++k) s01[0] += x[k] * y[k];
    return (s01[0] + s01[1]) + (s23[0] + s23[1]);
}

// dot(x[r], y, n) for four rows x[r] at once, y read once for the four;
// each sum taken exactly as dot() takes it.
TOK_BASE_VERSION void dot4(const double* const x[4], const double* y, int n, double out[4]) {
    Pair a01 = {0.0, 0.0}, a23 = {0.0, 0.0}, b01 = {0.0, 0.0}, b23 = {0.0, 0.0};
    Pair c01 = {0.0, 0.0}, c23 = {0.0, 0.0}, d01 = {0.0, 0.0}, d23 = {0.0, 0.0};
    const double* x0 = x[0];
    const double* x1 = x[1];
    const double* x2 = x[2];
    const double* x3 = x[3];
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Pair y01 = pairAt(y + k), y23 = pairAt(y + k + 2);
        a01 += pairAt(x0 + k) * y01;
        a23 += pairAt(x0 + k + 2) * y23;
        b01 += pairAt(x1 + k) * y01;
        b23 += pairAt(x1 + k + 2) * y23;
        c01 += pairAt(x2 + k) * y01;
        c23 += pairAt(x2 + k + 2) * y23;
        d01 += pairAt(x3 + k) * y01;
        d23 += pairAt(x3 + k + 2) * y23;
    }
    for (; k < n; ++k) {
        a01[0] += x0[k] * y[k];
        b01[0] += x1[k] * y[k];
        c01[0] += x2[k] * y[k];
        d01[0] += x3[k] * y[k];
    }
    out[0] = (a01[0] + a01[1]) + (a23[0] + a23[1]);
    out[1] = (b01[0] + b01[1]) + (b23[0] + b23[1]);
    out[2] = (c01[0] + c01[1]) + (c23[0] + c23[1]);
    out[3] = (d01[0] + d01[1]) + (d23[0] + d23[1]);
}

#if TOK_WIDE_KERNELS
// The same with the four sums in one vector. No function takes or returns
// one: how a vector of 32 bytes is passed differs between the two builds.
typedef double Quad __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void load(Quad& v, const double* p) { __builtin_memcpy(&v, p, sizeof v); }

TOK_WIDE_VERSION double dot(const double* x, const double* y, int n) {
    Quad s = {0.0, 0.0, 0.0, 0.0};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Quad xk, yk;
        load(xk, x + k);
        load(yk, y + k);
        s += xk * yk;
    }
    for (; k < n; ++k) s[0] += x[k] * y[k];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

TOK_WIDE_VERSION void dot4(const double* const x[4], const double* y, int n, double out[4]) {
    Quad a = {0.0, 0.0, 0.0, 0.0}, b = a, c = a, d = a;
    const double* x0 = x[0];
    const double* x1 = x[1];
    const double* x2 = x[2];
    const double* x3 = x[3];
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Quad yk, r0, r1, r2, r3;
        load(yk, y + k);
        load(r0, x0 + k);
        load(r1, x1 + k);
        load(r2, x2 + k);
        load(r3, x3 + k);
        a += r0 * yk;
        b += r1 * yk;
        c += r2 * yk;
        d += r3 * yk;
    }
    for (; k < n; ++k) {
        a[0] += x0[k] * y[k];
        b[0] += x1[k] * y[k];
        c[0] += x2[k] * y[k];
        d[0] += x3[k] * y[k];
    }
    out[0] = (a[0] + a[1]) + (a[2] + a[3]);
    out[1] = (b[0] + b[1]) + (b[2] + b[3]);
    out[2] = (c[0] + c[1]) + (c[2] + c[3]);
    out[3] = (d[0] + d[1]) + (d[2] + d[3]);
}
#endif

// out = A v for the n rows of A, four at a time (v read once for the four),
// each entry exactly dot(a[i], v, n).
void product(const double* const* a, const double* v, int n, double* out) {
    int i = 0;
    for (; i + 4 <= n; i += 4) dot4(a + i, v, n, out + i);
    for (; i < n; ++i) out[i] = dot(a[i], v, n);
}

// Cyclic Jacobi on the symmetric k x k matrix h (by rows): h is left
// diagonal, its eigenvalues on the diagonal, and v (k x k, by rows) holds
// the eigenvectors as columns.
void jacobi(double* hData, double* vData, int k) {
    auto h = [hData, k](int i, int j) -> double& { return hData[at(i) * at(k) + at(j)]; };
    auto v = [vData, k](int i, int j) -> double& { return vData[at(i) * at(k) + at(j)]; };
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) v(i, j) = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0.0;
        double all = 0.0;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) {
                all += h(i, j) * h(i, j);
                if (i != j) off += h(i, j) * h(i, j);
            }
        if (!(off > 1e-34 * all)) break;
        for (int p = 0; p < k; ++p)
            for (int r = p + 1; r < k; ++r) {
                if (h(p, r) == 0.0) continue;
                const double theta = (h(r, r) - h(p, p)) / (2.0 * h(p, r));
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int i = 0; i < k; ++i) {
                    const double hp = h(i, p);
                    const double hr = h(i, r);
                    h(i, p) = c * hp - s * hr;
                    h(i, r) = s * hp + c * hr;
                }
                for (int j = 0; j < k; ++j) {
                    const double hp = h(p, j);
                    const double hr = h(r, j);
                    h(p, j) = c * hp - s * hr;
                    h(r, j) = s * hp + c * hr;
                }
                for (int i = 0; i < k; ++i) {
                    const double vp = v(i, p);
                    const double vr = v(i, r);
                    v(i, p) = c * vp - s * vr;
                    v(i, r) = s * vp + c * vr;
                }
            }
    }
}

// y = (L Lᵀ)⁻¹ y for the lower triangular L whose row i starts at
// l + i * stride.
TOK_WIDE_KERNEL
void choleskySolveRows(const double* l, std::size_t stride, int n, double* y) {
    for (int i = 0; i < n; ++i) {
        const double* li = l + at(i) * stride;
        y[i] = (y[i] - dot(li, y, i)) / li[i];
    }
    for (int i = n - 1; i >= 0; --i) {
        const double* li = l + at(i) * stride;
        const double yi = y[i] / li[i];
        y[i] = yi;
        for (int j = 0; j < i; ++j) y[j] -= li[j] * yi;
    }
}

}  // namespace

void SpectralCut::reserve(int n) {
    n_ = n;
    if (n <= room_) return;
    requireDenseMatrix(at(n), "the spectral cut of a clamped block");
    l_.resize(at(n) * at(n));
    q_.resize(at(most) * at(n));
    aq_.resize(at(most) * at(n));
    z_.resize(at(most) * at(n));
    y_.resize(at(n));
    scratch_.resize(at(n));
    top_.resize(at(n));
    krylov_.resize(at(lanczosSteps + 1) * at(n));
    tridiagonal_.resize(at(lanczosSteps) * at(lanczosSteps));
    tridiagonalVectors_.resize(at(lanczosSteps) * at(lanczosSteps));
    h_.resize(at(most) * at(most));
    rotation_.resize(at(most) * at(most));
    ritz_.resize(at(most));
    room_ = n;
}

double SpectralCut::choleskyAllowance(int n, double trace, double scale, double shift, double c, int m) const {
    return epsilon * (2.0 * (n + 1) * trace +
                      8.0 * (std::fabs(scale) * frobenius_ + std::fabs(shift) * std::sqrt(n) + std::fabs(c) * m));
}

TOK_WIDE_KERNEL
bool SpectralCut::cholesky(double scale, double shift, double c, int m, double& allowance) {
    const int n = n_;
    double trace = 0.0;
    for (int i = 0; i < n; ++i) {
        double* li = &l(i, 0);
        const double* ai = a_[i];
        for (int j = 0; j <= i; ++j) li[j] = scale * ai[j];
        li[i] += shift;
        for (int t = 0; t < m; ++t) {
            const double* q = vector(q_, t);
            const double f = c * q[i];
            for (int j = 0; j <= i; ++j) li[j] += f * q[j];
        }
        trace += li[i];
    }
    // Row by row, four rows at a time: their entries left of the four are
    // taken together, each finished row j read once for all four (the
    // factor is read far more than written); then the four are finished one
    // after another. Each entry is the same sum in the same order as row by
    // row, so the factor is too.
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        double* rows[4] = {&l(i, 0), &l(i + 1, 0), &l(i + 2, 0), &l(i + 3, 0)};
        const double* const read[4] = {rows[0], rows[1], rows[2], rows[3]};
        for (int j = 0; j < i; ++j) {
            const double* lj = &l(j, 0);
            double sums[4];
            dot4(read, lj, j, sums);
            for (int r = 0; r < 4; ++r) rows[r][j] = (rows[r][j] - sums[r]) / lj[j];
        }
        for (int r = 0; r < 4; ++r)
            if (!finishRow(i + r, i)) return false;
    }
    for (; i < n; ++i)
        if (!finishRow(i, 0)) return false;
    // Completed, the factor is exact for the matrix plus E with ‖E‖₂ at most
    // γ(n+1) ‖L‖_F², about (n + 1)u times the trace; forming the matrix adds a
    // few units of rounding of each term. Doubled (ε = 2u), to be safe.
    allowance = choleskyAllowance(n, trace, scale, shift, c, m);
    return std::isfinite(allowance);
}

TOK_WIDE_KERNEL
bool SpectralCut::finishRow(int i, int from) {
    double* li = &l(i, 0);
    for (int j = from; j < i; ++j) {
        const double* lj = &l(j, 0);
        li[j] = (li[j] - dot(li, lj, j)) / lj[j];
    }
    const double d = li[i] - dot(li, li, i);
    if (!(d > 0.0)) return false;  // not a number fails here too
    li[i] = std::sqrt(d);
    return true;
}

void SpectralCut::choleskySolve(double* y) { choleskySolveRows(l_.data(), at(n_), n_, y); }

TOK_WIDE_KERNEL
bool SpectralCut::largestEigenvalue() {
    const int n = n_;
    // Two bounds that need no factor: the 1-norm and the Frobenius norm.
    upper_ = std::min(norm1_, frobenius_);
    tight_ = false;
    double* v = y_.data();
    double* w = scratch_.data();
    for (int i = 0; i < n; ++i) v[i] = 1.0 / std::sqrt(static_cast<double>(n));
    for (int iteration = 0; iteration <= powerIterations; ++iteration) {
        product(a_, v, n, w);
        rho_ = dot(v, w, n) / dot(v, v, n);
        const double norm = std::sqrt(dot(w, w, n));
        if (!(norm > 0.0) || !std::isfinite(norm)) return false;
        if (iteration == powerIterations) break;
        for (int i = 0; i < n; ++i) v[i] = w[i] / norm;
    }
    std::copy(v, v + n, top_.begin());
    // A Rayleigh quotient is at most the largest eigenvalue; n units of
    // rounding for its two sums.
    lower_ = rho_ * (1.0 - 4.0 * n * epsilon);
    return lower_ > 0.0 && lower_ <= upper_;
}

bool SpectralCut::largestKnown() {
    if (!powered_) {
        powered_ = true;
        poweredOk_ = largestEigenvalue();
    }
    return poweredOk_;
}

bool SpectralCut::tightenUpper() {
    if (!largestKnown()) return false;
    if (tight_) return false;
    tight_ = true;
    // Just above the power iteration's quotient first. Where that fails the
    // largest eigenvalue is further off, its neighbours too close for the
    // power iteration: Lanczos comes nearer, and its quotient is tried in
    // the same steps (a quotient of any vector is a lower bound, so the
    // steps only start higher).
    double base = rho_;
    bool refined = false;
    for (const double factor : {1.001, 1.01, 1.1}) {
        const double tau = base * factor;
        if (!(tau < upper_)) break;
        double allowance = 0.0;
        if (cholesky(-1.0, tau, 0.0, 0, allowance)) {
            // τI − A has no eigenvalue below −allowance: none of A's is above τ + allowance.
            if (!(tau + allowance < upper_)) return false;
            upper_ = tau + allowance;
            return true;
        }
        if (!refined) {
            refined = true;
            const double better = lanczosQuotient();
            if (better > base * 1.0005) {
                base = better;
                // A quotient, so also a lower bound, nearer than the power iteration's.
                lower_ = std::max(lower_, better);
                const double again = base * 1.001;
                if (again < upper_ && cholesky(-1.0, again, 0.0, 0, allowance)) {
                    if (!(again + allowance < upper_)) return false;
                    upper_ = again + allowance;
                    return true;
                }
            }
        }
    }
    return false;
}

TOK_WIDE_KERNEL
double SpectralCut::lanczosQuotient() {
    const int n = n_;
    const int steps = std::min(lanczosSteps, n);
    double* alpha = tridiagonal_.data();  // the tridiagonal T, by rows, steps x steps
    std::fill(tridiagonal_.begin(), tridiagonal_.end(), 0.0);
    double* w = scratch_.data();
    double* first = vector(krylov_, 0);
    std::copy(top_.begin(), top_.begin() + n, first);
    int m = 0;
    for (; m < steps; ++m) {
        const double* vm = vector(krylov_, m);
        product(a_, vm, n, w);
        const double diagonal = dot(vm, w, n);
        alpha[at(m) * at(steps) + at(m)] = diagonal;
        // w against every vector so far, twice: the basis stays orthonormal
        // to working precision, so T is the matrix on its span.
        for (int pass = 0; pass < 2; ++pass)
            for (int t = 0; t <= m; ++t) {
                const double* vt = vector(krylov_, t);
                const double d = dot(vt, w, n);
                for (int i = 0; i < n; ++i) w[i] -= d * vt[i];
            }
        if (m + 1 == steps) {
            ++m;
            break;
        }
        const double beta = std::sqrt(dot(w, w, n));
        if (!(beta > 1e-12 * std::fabs(diagonal)) || !std::isfinite(beta)) {
            ++m;  // an invariant subspace: T holds its eigenvalues exactly
            break;
        }
        alpha[at(m) * at(steps) + at(m + 1)] = beta;
        alpha[at(m + 1) * at(steps) + at(m)] = beta;
        double* next = vector(krylov_, m + 1);
        for (int i = 0; i < n; ++i) next[i] = w[i] / beta;
    }
    // T restricted to the m vectors made (steps x steps storage, m x m used):
    // compacted to m x m for the rotation.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) alpha[at(i) * at(m) + at(j)] = alpha[at(i) * at(steps) + at(j)];
    double* rotation = tridiagonalVectors_.data();
    jacobi(alpha, rotation, m);
    int largest = 0;
    for (int t = 1; t < m; ++t)
        if (alpha[at(t) * at(m) + at(t)] > alpha[at(largest) * at(m) + at(largest)]) largest = t;
    // The Ritz vector, and its quotient with A itself: whatever rounding did
    // to T, a quotient is a lower bound on the largest eigenvalue.
    double* y = y_.data();
    std::fill(y, y + n, 0.0);
    for (int t = 0; t < m; ++t) {
        const double f = rotation[at(t) * at(m) + at(largest)];
        const double* vt = vector(krylov_, t);
        for (int i = 0; i < n; ++i) y[i] += f * vt[i];
    }
    product(a_, y, n, w);
    const double length = dot(y, y, n);
    if (!(length > 0.0)) return 0.0;
    const double quotient = dot(y, w, n) / length * (1.0 - 4.0 * n * epsilon);
    return std::isfinite(quotient) ? quotient : 0.0;
}

bool SpectralCut::keptAbove(int m, double c) {
    // Where the proof is to be kept for the blocks after this one, it is
    // tried first with a little room above the line: a kept proof serves a
    // later block only above that block's own line, which a joining contact
    // may raise. Proven there, it is proven at the line, and the answer is
    // the same; where it is not, the line is tried as always.
    // The factor's allowance may take at most half the margin.
    auto provenAbove = [this, m, c](double sigma) {
        double allowance = 0.0;
        if (!cholesky(1.0, -sigma, c, m, allowance) || !(allowance <= 0.5 * (keptMargin - 1.0) * cut * upper_))
            return false;
        keptShift_ = sigma;
        return true;
    };
    if (m == 0 && keepRoom_ && provenAbove(keptMargin * cut * upper_ * (1.0 + carryRoom))) return true;
    // Tried first with the bounds that cost nothing, then once more with the
    // factored one where they were too loose.
    for (;;) {
        if (provenAbove(keptMargin * cut * upper_)) return true;
        if (!tightenUpper()) return false;
    }
}

TOK_WIDE_KERNEL
bool SpectralCut::orthonormalise(int k) {
    const int n = n_;
    for (int pass = 0; pass < 2; ++pass) {
        for (int t = 0; t < k; ++t) {
            double* qt = vector(q_, t);
            for (int s = 0; s < t; ++s) {
                const double* qs = vector(q_, s);
                const double d = dot(qs, qt, n);
                for (int i = 0; i < n; ++i) qt[i] -= d * qs[i];
            }
            const double norm = std::sqrt(dot(qt, qt, n));
            if (!(norm > 0.0) || !std::isfinite(norm)) return false;
            for (int i = 0; i < n; ++i) qt[i] /= norm;
        }
    }
    return true;
}

TOK_WIDE_KERNEL
void SpectralCut::multiply(int k) {
    const int n = n_;
    for (int t = 0; t < k; ++t) {
        const double* q = vector(q_, t);
        double* aq = vector(aq_, t);
        product(a_, q, n, aq);
    }
}

TOK_WIDE_KERNEL
void SpectralCut::rayleighRitz(int k) {
    const int n = n_;
    auto h = [this, k](int i, int j) -> double& { return h_[at(i) * at(k) + at(j)]; };
    auto v = [this, k](int i, int j) -> double& { return rotation_[at(i) * at(k) + at(j)]; };
    for (int i = 0; i < k; ++i)
        for (int j = 0; j <= i; ++j) {
            const double e = 0.5 * (dot(vector(q_, i), vector(aq_, j), n) + dot(vector(q_, j), vector(aq_, i), n));
            h(i, j) = e;
            h(j, i) = e;
        }
    jacobi(h_.data(), rotation_.data(), k);
    // Ascending by Ritz value, equals in their order (an insertion sort: a
    // few entries, and nothing allocated, as nothing in a step is), then
    // Q V and (AQ) V.
    int order[most];
    for (int t = 0; t < k; ++t) {
        int place = t;
        for (; place > 0 && h(order[place - 1], order[place - 1]) > h(t, t); --place) order[place] = order[place - 1];
        order[place] = t;
    }
    for (int t = 0; t < k; ++t) ritz_[at(t)] = h(order[t], order[t]);
    for (std::vector<double>* block : {&q_, &aq_}) {
        for (int t = 0; t < k; ++t) {
            double* out = vector(z_, t);
            for (int i = 0; i < n; ++i) out[i] = 0.0;
            for (int s = 0; s < k; ++s) {
                const double f = v(s, order[t]);
                const double* in = vector(*block, s);
                for (int i = 0; i < n; ++i) out[i] += f * in[i];
            }
        }
        std::copy(z_.begin(), z_.begin() + static_cast<std::ptrdiff_t>(at(k) * at(n)), block->begin());
    }
}

TOK_WIDE_KERNEL
double SpectralCut::subspaceResidual(int m) {
    const int n = n_;
    double squares = 0.0;
    double* r = vector(z_, 0);
    for (int t = 0; t < m; ++t) {
        const double* aq = vector(aq_, t);
        for (int i = 0; i < n; ++i) r[i] = aq[i];
        for (int s = 0; s < m; ++s) {
            const double* qs = vector(q_, s);
            const double hst = dot(qs, aq, n);
            for (int i = 0; i < n; ++i) r[i] -= hst * qs[i];
        }
        squares += dot(r, r, n);
    }
    return std::sqrt(squares);
}

TOK_WIDE_KERNEL
bool SpectralCut::solve(const double* const* a, int n, const double* b, double* x,
                        const PivotedFactor* factored) {
    const PivotedFactor* full = factored != nullptr && factored->rank() == n ? factored : nullptr;
    deflated_ = 0;
    carriedRows_ = 0;
    if (n < 2) return false;
    reserve(n);
    a_ = a;
    if (!blockNorms(a, n, norm1_, frobenius_)) return false;
    // The bounds that need no factor; the power iteration's only when asked.
    upper_ = std::min(norm1_, frobenius_);
    tight_ = false;
    powered_ = false;
    // Every kept eigenvalue must be proven above keptMargin × the cut of the
    // largest upper bound, every cut one below cutMargin × the cut of the
    // lower bound.
    double allowance = 0.0;
    // A factor that stopped short of full rank, or any pivot below the cut
    // (a pivot is at least the smallest eigenvalue), says there is something
    // to cut: the test for nothing would only fail. The lower bound is at
    // most the upper one, so a pivot at or above the cut of the upper one
    // says nothing before the power iteration has run.
    bool somethingBelow = false;
    if (factored != nullptr) {
        const double pivot = factored->rank() < n ? 0.0 : factored->smallestPivot();
        if (factored->rank() < n) {
            somethingBelow = true;
        } else if (!(pivot >= cutMargin * cut * upper_)) {
            if (!largestKnown()) return false;
            somethingBelow = pivot < cutMargin * cut * lower_;
        }
    }
    keepRoom_ = full != nullptr;
    const bool nothingBelow = !somethingBelow && keptAbove(0, 0.0);
    keepRoom_ = false;
    if (nothingBelow) {
        // Nothing below the cut: the SVD's answer is A⁻¹ b.
        std::copy(b, b + n, x);
        if (full != nullptr) {
            full->solveFactored(x, scratch_.data());
        } else {
            if (!cholesky(1.0, 0.0, 0.0, 0, allowance)) return false;
            choleskySolve(x);
        }
        if (!residualWithin(a_, n_, x, b, norm1_, residualLimit)) return false;
        // The proof, for the blocks after this one (l_ still holds it where
        // the factor answered).
        if (full != nullptr) keepFactor(keptShift_);
        return true;
    }

    if (!largestKnown()) return false;
    // After the test, whose tightening may have raised the lower bound.
    const double cutLine = cutMargin * cut * lower_;

    // Some eigenvalue is below the kept line: find the subspace below the
    // cut by inverse iteration, with A's factor where it has one, else with
    // A + δI, δ a tenth of the cut, which is definite even where A is
    // singular and leaves the iteration's rate near the spectrum's own (the
    // cut eigenvalues against the kept ones).
    if (full == nullptr && !cholesky(1.0, 0.1 * cut * lower_, 0.0, 0, allowance)) return false;

    const int k = std::min(most, n - 1);
    for (int t = 0; t < k; ++t) {
        double* q = vector(q_, t);
        std::uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(t + 1);
        for (int i = 0; i < n; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            q[i] = static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0;
        }
    }
    if (!orthonormalise(k)) return false;
    int m = 0;
    int lastM = -1;
    double lastResidual = std::numeric_limits<double>::infinity();
    bool settled = false;
    for (int iteration = 0; iteration < iterationLimit && !settled; ++iteration) {
        for (int t = 0; t < k; ++t) {
            if (full != nullptr)
                full->solveFactored(vector(q_, t), scratch_.data());
            else
                choleskySolve(vector(q_, t));
        }
        if (!orthonormalise(k)) return false;
        multiply(k);
        rayleighRitz(k);
        m = 0;
        while (m < k && ritz_[at(m)] < cutLine) ++m;
        if (m == 0 || m == k) continue;  // nothing found yet, or perhaps more than the subspace holds
        // Settled at rounding level, or as near as rounding lets it come.
        const double residual = 2.0 * subspaceResidual(m) / frobenius_;
        settled = residual <= settledLimit || (residual <= backwardLimit && residual > 0.5 * lastResidual);
        lastResidual = m == lastM ? residual : std::numeric_limits<double>::infinity();
        lastM = m;
    }
    if (!settled || !orthonormalise(m)) return false;
    multiply(m);
    if (!(2.0 * subspaceResidual(m) <= backwardLimit * frobenius_)) return false;

    // Below the cut: the Rayleigh quotient on span(Q) is at most
    // λmax(H) / λmin(G), G = QᵀQ; λmax(H) by Weyl from H's diagonal and the
    // rest, with H's rounding allowed for.
    double largestDiagonal = 0.0;
    double offSquares = 0.0;
    double gramSquares = 0.0;
    for (int s = 0; s < m; ++s)
        for (int t = 0; t < m; ++t) {
            const double hst = dot(vector(q_, s), vector(aq_, t), n);
            const double gst = dot(vector(q_, s), vector(q_, t), n) - (s == t ? 1.0 : 0.0);
            gramSquares += gst * gst;
            if (s == t)
                largestDiagonal = std::max(largestDiagonal, hst);
            else
                offSquares += hst * hst;
        }
    const double gram = std::sqrt(gramSquares);
    if (!(gram < 0.01)) return false;
    const double below =
        (largestDiagonal + std::sqrt(offSquares) + m * n * epsilon * frobenius_) / (1.0 - gram);
    if (!(below < cutLine)) return false;

    // Above it: A + c QQᵀ − σI positive definite, so λ_{m+1}(A) > σ − allowance.
    const double c = lower_;
    if (!keptAbove(m, c)) return false;

    // x = P B⁻¹ P b, P = I − QQᵀ.
    double* target = y_.data();
    std::copy(b, b + n, target);
    for (int t = 0; t < m; ++t) {
        const double* q = vector(q_, t);
        const double d = dot(q, target, n);
        for (int i = 0; i < n; ++i) target[i] -= d * q[i];
    }
    if (!cholesky(1.0, 0.0, c, m, allowance)) return false;
    std::copy(target, target + n, x);
    choleskySolve(x);
    for (int t = 0; t < m; ++t) {
        const double* q = vector(q_, t);
        const double d = dot(q, x, n);
        for (int i = 0; i < n; ++i) x[i] -= d * q[i];
    }
    if (!residualWithin(a_, n_, x, target, norm1_, residualLimit)) return false;
    deflated_ = m;
    return true;
}

void SpectralCut::roomForCarried(int n) {
    if (n <= carriedRoom_) return;
    requireDenseMatrix(at(n), "the spectral cut's kept proof");
    std::vector<double> wider(at(n) * at(n), 0.0);
    for (int i = 0; i < carriedRows_; ++i)
        for (int j = 0; j <= i; ++j) wider[at(i) * at(n) + at(j)] = carried(i, j);
    carried_.swap(wider);
    carriedRoom_ = n;
    carriedPlace_.resize(at(n));
}

void SpectralCut::keepFactor(double shift) {
    carriedRows_ = 0;
    roomForCarried(n_);
    for (int i = 0; i < n_; ++i) {
        for (int j = 0; j <= i; ++j) carried(i, j) = l(i, j);
        carriedPlace_[at(i)] = i;
    }
    carriedRows_ = n_;
    carriedChanges_ = 0;
    carriedShift_ = shift;
}

void SpectralCut::removeCarried(int k, int rows) {
    // Without row and column k, the rows after it hold L₃L₃ᵀ + v vᵀ, v their
    // column k: a rank-one update with a positive weight, made by rotations.
    double* v = y_.data();
    for (int i = k + 1; i < rows; ++i) v[i] = carried(i, k);
    for (int j = k + 1; j < rows; ++j) {
        const double ljj = carried(j, j);
        const double r = std::sqrt(ljj * ljj + v[j] * v[j]);
        const double c = r / ljj;
        const double s = v[j] / ljj;
        carried(j, j) = r;
        for (int i = j + 1; i < rows; ++i) {
            const double lij = (carried(i, j) + s * v[i]) / c;
            v[i] = c * v[i] - s * lij;
            carried(i, j) = lij;
        }
    }
    for (int i = k + 1; i < rows; ++i) {
        for (int j = 0; j < k; ++j) carried(i - 1, j) = carried(i, j);
        for (int j = k + 1; j <= i; ++j) carried(i - 1, j - 1) = carried(i, j);
    }
}

bool SpectralCut::solveCarried(const double* const* a, int n, const int* placeOf, const int* joined, int joins,
                               const double* b, double* x, const PivotedFactor& factored) {
    deflated_ = 0;
    const int rows = carriedRows_;
    carriedRows_ = 0;  // gone unless it carries
    if (rows == 0 || n < 2 || factored.rank() != n) return false;
    int leaves = 0;
    for (int k = 0; k < rows; ++k) leaves += placeOf[k] < 0 ? 1 : 0;
    const int changes = carriedChanges_ + leaves + joins;
    if (rows - leaves + joins != n || changes > carryMost) return false;
    reserve(n);
    a_ = a;
    if (!blockNorms(a, n, norm1_, frobenius_)) return false;
    // The line a proof made anew would draw, with the norms' bound on the
    // largest eigenvalue, and the rounding its factorisation would allow;
    // where that allowance would refuse, so must this.
    upper_ = std::min(norm1_, frobenius_);
    double trace = 0.0;
    for (int i = 0; i < n; ++i) trace += a[i][i];
    const double line = keptMargin * cut * upper_;
    const double lineAllowance = choleskyAllowance(n, trace - n * line, 1.0, -line, 0.0, 0);
    if (!(lineAllowance <= 0.5 * (keptMargin - 1.0) * cut * upper_)) return false;
    // The kept factor's rounding: a factorisation's for every change it went
    // through, and its own. Proven above σ less that, the block is above the
    // line by more than the other proof's allowance, which that proof then
    // takes too.
    const double sigma = carriedShift_;
    const double allowance = (1.0 + changes) * choleskyAllowance(n, trace - n * sigma, 1.0, -sigma, 0.0, 0);
    if (!(sigma - allowance > line + 2.0 * lineAllowance)) return false;

    roomForCarried(n);
    int m = rows;
    for (int k = rows - 1; k >= 0; --k)
        if (placeOf[k] < 0) removeCarried(k, m--);
    int t = 0;
    for (int k = 0; k < rows; ++k)
        if (placeOf[k] >= 0) carriedPlace_[at(t++)] = placeOf[k];
    double* row = scratch_.data();
    for (int j = 0; j < joins; ++j) {
        // The new row: L r = c, c its entries against the rows so far.
        const int q = joined[j];
        const double* aq = a[q];
        for (int i = 0; i < m; ++i) {
            const double* li = &carried(i, 0);
            row[i] = (aq[carriedPlace_[at(i)]] - dot(li, row, i)) / li[i];
        }
        const double d = aq[q] - sigma - dot(row, row, m);
        if (!(d > 0.0)) return false;  // not a number fails here too
        double* lm = &carried(m, 0);
        std::copy(row, row + m, lm);
        lm[m] = std::sqrt(d);
        carriedPlace_[at(m++)] = q;
    }

    std::copy(b, b + n, x);
    factored.solveFactored(x, scratch_.data());
    if (!residualWithin(a_, n_, x, b, norm1_, residualLimit)) return false;
    carriedRows_ = n;
    carriedChanges_ = changes;
    return true;
}

bool SpectralCut::leastDirection(double* v) {
    const int n = carriedRows_;
    if (n == 0) return false;
    double* y = y_.data();
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < n; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        y[i] = static_cast<double>(state >> 11) * 0x1.0p-52 - 0.5;
    }
    for (int step = 0; step < 2; ++step) {
        choleskySolveRows(carried_.data(), at(carriedRoom_), n, y);
        const double length = std::sqrt(dot(y, y, n));
        if (!(length > 0.0) || !std::isfinite(length)) return false;
        for (int i = 0; i < n; ++i) y[i] /= length;
    }
    for (int k = 0; k < n; ++k) v[carriedPlace_[at(k)]] = y[k];
    return true;
}
