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
    islandParent = std::vector<int>(size, 0);
    islandOf = std::vector<int>(size, 0);
    islandOrder = std::vector<int>(size, 0);
    islandEnd = std::vector<int>(size, 0);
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
    islandCount = 0;
    if (count == 0) return;
    reset();
    // A is block diagonal over the islands: a force at one contact moves only the
    // bodies of its own island. Driving a contact therefore leaves every other
    // island untouched, and pivoting the islands one by one gives the forces of
    // the whole problem (up to rounding) while every clamped block, velocity sum
    // and step stays the size of one island instead of the whole step. The
    // iteration limit still counts the whole step's contacts.
    islandCount = findIslands();
    int begin = 0;
    for (int k = 0; k < islandCount; ++k) {
        const int* island = islandOrder.data() + begin;
        const int size = islandEnd[at(k)] - begin;
        for (int p = 0; p < size; ++p) {
            if (!driveToZero(island, size, p)) {
                solveByIteration();
                usedIteration = true;
                return;
            }
        }
        begin = islandEnd[at(k)];
    }
}

int ContactSolver::islandRoot(int i) {
    while (islandParent[at(i)] != i) {
        // Path halving keeps the trees flat.
        islandParent[at(i)] = islandParent[at(islandParent[at(i)])];
        i = islandParent[at(i)];
    }
    return i;
}

int ContactSolver::findIslands() {
    if (!splitIslands) {
        for (int i = 0; i < count; ++i) islandOrder[at(i)] = i;
        islandEnd[0] = count;
        return 1;
    }

    // Contacts i and j are coupled where either entry between them is non-zero;
    // every row is scanned in full, so both entries are seen. Walls add nothing to
    // A, so contacts that meet only on a wall stay apart.
    for (int i = 0; i < count; ++i) islandParent[at(i)] = i;
    for (int i = 0; i < count; ++i) {
        const double* row = matrix[at(i)].data();
        for (int j = 0; j < count; ++j) {
            if (j == i || row[j] == 0.0) continue;
            const int a = islandRoot(i);
            const int b = islandRoot(j);
            // The lower root wins, so that a root is its island's lowest contact.
            if (a < b)
                islandParent[at(b)] = a;
            else
                islandParent[at(a)] = b;
        }
    }

    // Islands are numbered by their lowest contact; islandEnd first counts their
    // contacts, then holds where each begins and advances as its contacts are
    // placed, ending one past its last. Placing in index order keeps each island
    // ascending, which keeps the pivoting's order and tie rules within it.
    int islands = 0;
    for (int i = 0; i < count; ++i) {
        const int root = islandRoot(i);
        islandOf[at(i)] = root == i ? islands++ : islandOf[at(root)];
    }
    for (int k = 0; k < islands; ++k) islandEnd[at(k)] = 0;
    for (int i = 0; i < count; ++i) ++islandEnd[at(islandOf[at(i)])];
    int begin = 0;
    for (int k = 0; k < islands; ++k) {
        const int size = islandEnd[at(k)];
        islandEnd[at(k)] = begin;
        begin += size;
    }
    for (int i = 0; i < count; ++i) islandOrder[at(islandEnd[at(islandOf[at(i)])]++)] = i;
    return islands;
}

bool ContactSolver::driveToZero(const int* island, int size, int p) {
    const int d = island[p];
    if (normalVelocity[at(d)] >= 0.0) {
        state[at(d)] = Free;
        return true;
    }

    const int limit = iterationsPerContact * count;
    for (int iteration = 0; iteration < limit; ++iteration) {
        // Direction: unit force at d, zero elsewhere except on the clamped contacts,
        // whose forces change so that their normal velocities stay put.
        for (int q = 0; q < p; ++q) forceStep[at(island[q])] = 0.0;
        forceStep[at(d)] = 1.0;
        int clamped = 0;
        for (int q = 0; q < p; ++q)
            if (state[at(island[q])] == Clamped) clampedList[at(clamped++)] = island[q];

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
