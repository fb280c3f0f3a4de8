// The dense methods, Literal and Islands: A as one count x count matrix, every
// clamped block solved through the SVD.
// Deliberate copy of the drive: this is the reference the group method is tested against; do not merge.
#include <cmath>

#include "dynamics/solver/ContactSolver.h"
#include "dynamics/solver/Svd.h"

void ContactSolver::solveDense() {
    // A is block diagonal over the islands: a force at one contact moves only the
    // bodies of its own island, so driving a contact leaves every other island
    // untouched, and every clamped block, velocity sum and step stays the size of
    // one island. The pivoting of an island is that of the whole problem but for
    // one thing: the SVD's cut-off for small singular values is taken from the
    // island's own clamped block, not from the clamped contacts of every island.
    // That is deliberate: a heavy contact in one island must not zero the
    // directions of another. The iteration limit still counts the whole step's
    // contacts.
    islandCount = findIslands();
    for (int k = 0; k < islandCount; ++k) {
        const int* island = groups.members(k);
        const int size = groups.size(k);
        for (int p = 0; p < size; ++p) {
            if (!driveToZero(island, size, p)) {
                solveByIteration();
                usedIteration = true;
                return;
            }
        }
    }
}

int ContactSolver::findIslands() {
    if (active == Method::Literal) return groups.single(count);

    // Contacts i and j are coupled where either entry between them is non-zero;
    // every row is scanned in full, so both entries are seen. Walls add nothing to
    // A, so contacts that meet only on a wall stay apart.
    groups.begin(count);
    for (int i = 0; i < count; ++i) {
        const double* row = matrix[at(i)].data();
        for (int j = 0; j < count; ++j) {
            if (j == i || row[j] == 0.0) continue;
            groups.join(i, j);
        }
    }
    return groups.finish();
}

bool ContactSolver::driveToZero(const int* island, int size, int p) {
    const int d = island[p];
    if (normalVelocity[at(d)] >= 0.0) {
        state[at(d)] = Free;
        return true;
    }

    const long limit = iterationsPerContact * static_cast<long>(count);
    for (long iteration = 0; iteration < limit; ++iteration) {
        ++iterations;
        // Direction: unit force at d, zero elsewhere except on the clamped contacts,
        // whose forces change so that their normal velocities stay put.
        for (int q = 0; q < p; ++q) forceStep[at(island[q])] = 0.0;
        forceStep[at(d)] = 1.0;
        int clamped = 0;
        for (int q = 0; q < p; ++q)
            if (state[at(island[q])] == Clamped) clampedList[at(clamped++)] = island[q];

        if (clamped > 0) {
            roomForClamped(clamped, size);
            for (int r = 0; r < clamped; ++r) {
                const std::vector<double>& row = matrix[at(clampedList[at(r)])];
                double* sub = subMatrixRows[at(r)];
                for (int t = 0; t < clamped; ++t) sub[t] = row[at(clampedList[at(t)])];
                velocityStep[at(r)] = -row[at(d)];
            }
            // A decomposition that fails makes the drive fail, and the step falls back.
            ++svdSolves;
            if (!svdDecompose(subMatrixRows.data(), clamped, singularValues.data(),
                              rightVectorRows.data(), work.data()))
                return false;
            svdSolve(subMatrixRows.data(), clamped, singularValues.data(), rightVectorRows.data(),
                     velocityStep.data(), work.data());
            for (int r = 0; r < clamped; ++r)
                forceStep[at(clampedList[at(r)])] = singularValues[at(r)];
        }

        // Velocity change per unit step over the island; the direction is zero
        // beyond island[p], and outside the island nothing changes.
        for (int r = 0; r < size; ++r) {
            const double* row = matrix[at(island[r])].data();
            double sum = 0.0;
            for (int q = 0; q <= p; ++q) sum += row[island[q]] * forceStep[at(island[q])];
            velocityStep[at(island[r])] = sum;
        }

        int j = -1;
        const double s = maxStep(island, p, j);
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
            for (int q = 0; q <= p; ++q) forces[at(island[q])] += s * forceStep[at(island[q])];
            for (int r = 0; r < size; ++r)
                normalVelocity[at(island[r])] += s * velocityStep[at(island[r])];
            if (j == d)
                state[at(d)] = Clamped;
            else
                state[at(j)] = state[at(j)] == Clamped ? Free : Clamped;
        }
        if (j == d) return true;
    }
    return false;
}

double ContactSolver::maxStep(const int* island, int p, int& limiting) {
    const int d = island[p];
    limiting = -1;
    double s = unboundedStep;
    if (velocityStep[at(d)] > 0.0) {
        limiting = d;
        s = -normalVelocity[at(d)] / velocityStep[at(d)];
    }
    for (int q = 0; q < p; ++q) {
        const int i = island[q];
        double candidate;
        if (state[at(i)] == Clamped) {
            if (!(forceStep[at(i)] < -stepEpsilon)) continue;
            candidate = -forces[at(i)] / forceStep[at(i)];
        } else {
            if (!(velocityStep[at(i)] < -stepEpsilon)) continue;
            candidate = -normalVelocity[at(i)] / velocityStep[at(i)];
        }
        // Strictly smaller only: ties go to d, then to the lowest index (the island
        // is in ascending order).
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
