#include "dynamics/ContactSolver.h"

#include <cmath>
#include <cstddef>

#include "bodies/Constants.h"
#include "dynamics/Svd.h"

namespace {

// Below this magnitude a component of the direction sets no bound in maxStep.
constexpr double stepEpsilon = 1e-8;
// The step length that stands for "unbounded" in maxStep.
constexpr double unboundedStep = 1e10;
// Iterations allowed per drive, per contact of the step.
constexpr int iterationsPerContact = 10;
// Sweeps of the projected Gauss-Seidel fall-back.
constexpr int iterationSweeps = 10;

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

ContactSolver::ContactSolver(ContactList& contactList) : contactList(contactList) {}

void ContactSolver::grow(int n) {
    const std::size_t size = at(n);
    // Fresh vectors of exactly n entries; assigning them releases the old arrays.
    matrix = Matrix(size, std::vector<double>(size, 0.0));
    freeVelocity = std::vector<double>(size, 0.0);
    singularValues = std::vector<double>(size, 0.0);
    work = std::vector<double>(size, 0.0);
    rightVectors = Matrix(size, std::vector<double>(size, 0.0));
    subMatrix = Matrix(size, std::vector<double>(size, 0.0));
    forces = std::vector<double>(size, 0.0);
    velocityStep = std::vector<double>(size, 0.0);
    forceStep = std::vector<double>(size, 0.0);
    normalVelocity = std::vector<double>(size, 0.0);
    state = std::vector<int>(size, Free);
    clampedList = std::vector<int>(size, 0);
    zeroSteps = std::vector<int>(size, 0);

    // The SVD takes arrays of row pointers; they must name the new rows.
    subMatrixRows = std::vector<double*>(size, nullptr);
    rightVectorRows = std::vector<double*>(size, nullptr);
    for (std::size_t r = 0; r < size; ++r) {
        subMatrixRows[r] = subMatrix[r].data();
        rightVectorRows[r] = rightVectors[r].data();
    }
    allocated = n;
}

void ContactSolver::prepare() {
    count = static_cast<int>(contactList.size());
    if (count > allocated) grow(count);
    for (int i = 0; i < count; ++i) {
        double* row = matrix[at(i)].data();
        for (int j = 0; j < count; ++j) row[j] = 0.0;
        freeVelocity[at(i)] = 0.0;
        forces[at(i)] = 0.0;
    }
}

void ContactSolver::reset() {
    for (int i = 0; i < count; ++i) {
        forces[at(i)] = 0.0;
        normalVelocity[at(i)] = freeVelocity[at(i)];
        zeroSteps[at(i)] = 0;
    }
}

void ContactSolver::solve() {
    usedIteration = false;
    if (count == 0) return;
    reset();
    for (int d = 0; d < count; ++d) {
        if (!driveToZero(d)) {
            solveByIteration();
            usedIteration = true;
            return;
        }
    }
}

bool ContactSolver::driveToZero(int d) {
    if (normalVelocity[at(d)] >= 0.0) {
        state[at(d)] = Free;
        return true;
    }

    const int limit = iterationsPerContact * count;
    for (int iteration = 0; iteration < limit; ++iteration) {
        // Direction: unit force at d, zero elsewhere except on the clamped contacts,
        // whose forces change so that their normal velocities stay put.
        for (int k = 0; k < d; ++k) forceStep[at(k)] = 0.0;
        forceStep[at(d)] = 1.0;
        int clamped = 0;
        for (int k = 0; k < d; ++k)
            if (state[at(k)] == Clamped) clampedList[at(clamped++)] = k;

        if (clamped > 0) {
            for (int r = 0; r < clamped; ++r) {
                const std::vector<double>& row = matrix[at(clampedList[at(r)])];
                double* sub = subMatrixRows[at(r)];
                for (int t = 0; t < clamped; ++t) sub[t] = row[at(clampedList[at(t)])];
                velocityStep[at(r)] = -row[at(d)];
            }
            // A decomposition that fails makes the drive fail, and the step falls back.
            if (!svdDecompose(subMatrixRows.data(), clamped, singularValues.data(),
                              rightVectorRows.data(), work.data()))
                return false;
            svdSolve(subMatrixRows.data(), clamped, singularValues.data(), rightVectorRows.data(),
                     velocityStep.data(), work.data());
            for (int r = 0; r < clamped; ++r)
                forceStep[at(clampedList[at(r)])] = singularValues[at(r)];
        }

        // Velocity change per unit step; the direction is zero above d.
        for (int j = 0; j < count; ++j) {
            const double* row = matrix[at(j)].data();
            double sum = 0.0;
            for (int k = 0; k <= d; ++k) sum += row[k] * forceStep[at(k)];
            velocityStep[at(j)] = sum;
        }

        int j = -1;
        const double s = maxStep(d, j);
        // No limiting contact (or a non-finite step): the drive fails and the step falls back.
        if (j < 0 || !std::isfinite(s)) return false;

        int& zeros = zeroSteps[at(j)];
        if (s == 0.0)
            ++zeros;
        else
            zeros = 0;

        if (zeros >= 2) {
            // Limited two zero-length steps in a row: take it out to break the cycle.
            state[at(j)] = Dropped;
            forces[at(j)] = 0.0;
        } else {
            for (int k = 0; k <= d; ++k) forces[at(k)] += s * forceStep[at(k)];
            for (int t = 0; t < count; ++t) normalVelocity[at(t)] += s * velocityStep[at(t)];
            if (j == d)
                state[at(d)] = Clamped;
            else
                state[at(j)] = state[at(j)] == Clamped ? Free : Clamped;
        }
        if (j == d) return true;
    }
    return false;
}

double ContactSolver::maxStep(int d, int& limiting) {
    limiting = -1;
    double s = unboundedStep;
    if (velocityStep[at(d)] > 0.0) {
        limiting = d;
        s = -normalVelocity[at(d)] / velocityStep[at(d)];
    }
    for (int i = 0; i < d; ++i) {
        double candidate;
        if (state[at(i)] == Clamped) {
            if (!(forceStep[at(i)] < -stepEpsilon)) continue;
            candidate = -forces[at(i)] / forceStep[at(i)];
        } else {
            if (!(velocityStep[at(i)] < -stepEpsilon)) continue;
            candidate = -normalVelocity[at(i)] / velocityStep[at(i)];
        }
        // Strictly smaller only: ties go to d, then to the lowest index.
        if (candidate < s) {
            s = candidate;
            limiting = i;
        }
    }
    return s;
}

void ContactSolver::solveByIteration() {
    reset();
    for (int sweep = 0; sweep < iterationSweeps; ++sweep) {
        for (int i = 0; i < count; ++i) {
            const double* row = matrix[at(i)].data();
            double x = freeVelocity[at(i)];
            for (int j = 0; j < count; ++j)
                if (j != i) x += row[j] * forces[at(j)];
            const double diagonal = row[i];
            // Force 0 unless x < 0 and the diagonal is positive, so a zero diagonal gives no NaN.
            forces[at(i)] = (x < 0.0 && diagonal > 0.0) ? -x / diagonal : 0.0;
        }
    }
}

void ContactSolver::storeForces() {
    int i = 0;
    for (Contact& c : contactList) {
        if (i >= count) break;  // records added after prepare() have no row
        double& f = forces[at(i)];
        f += overlapGain * c.overlap;
        c.force = f;
        if (c.first != nullptr) c.first->force = f;
        if (c.second != nullptr) c.second->force = f;
        ++i;
    }
}
