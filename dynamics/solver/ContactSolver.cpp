#include "dynamics/solver/ContactSolver.h"

#include <algorithm>

#include "bodies/Constants.h"
#include "dynamics/solver/DenseStorage.h"

ContactSolver::ContactSolver(ContactList& contactList) : contactList(contactList) {}

void ContactSolver::grow(int n) {
    const std::size_t size = at(n);
    // Fresh vectors of exactly n entries; assigning them releases the old arrays.
    freeVelocity = std::vector<double>(size, 0.0);
    singularValues = std::vector<double>(size, 0.0);
    work = std::vector<double>(size, 0.0);
    forces = std::vector<double>(size, 0.0);
    velocityStep = std::vector<double>(size, 0.0);
    forceStep = std::vector<double>(size, 0.0);
    normalVelocity = std::vector<double>(size, 0.0);
    state = std::vector<int>(size, Free);
    clampedList = std::vector<int>(size, 0);
    zeroSteps = std::vector<int>(size, 0);
    groups.grow(n);
    allocated = n;
    if (dense)
        growDense(n);
    else
        growSparse(n);
}

void ContactSolver::growDense(int n) {
    // Refused before anything is allocated: the step ends with a clear error.
    requireDenseMatrix(at(n), "the dense methods' matrix A");
    matrix = Matrix(at(n), std::vector<double>(at(n), 0.0));
    denseSize = n;
}

void ContactSolver::roomForClamped(int clamped, int most) {
    if (clamped <= svdSize) return;
    // Doubling keeps the copies few while a block grows pivot by pivot; never
    // past the contacts of the problem, which the block cannot outgrow.
    growSvd(std::max(clamped, std::min(2 * svdSize, most)));
}

void ContactSolver::growSparse(int n) {
    const std::size_t size = at(n);
    rowStart = std::vector<int>(size + 1, 0);
    rowFill = std::vector<int>(size, 0);
    groupPosition = std::vector<int>(size, 0);
    memberPosition = std::vector<int>(size, -1);
    blockPlace = std::vector<int>(size, -1);
}

void ContactSolver::growSvd(int n) {
    growSquarePair(subMatrix, subMatrixRows, rightVectors, rightVectorRows, n, "the SVD of a clamped block");
    svdSize = n;
}

void growSquarePair(std::vector<std::vector<double>>& a, std::vector<double*>& aRows,
                    std::vector<std::vector<double>>& b, std::vector<double*>& bRows, int n, const char* what) {
    const std::size_t size = static_cast<std::size_t>(n);
    requireDenseMatrix(size, what);
    b = std::vector<std::vector<double>>(size, std::vector<double>(size, 0.0));
    a = std::vector<std::vector<double>>(size, std::vector<double>(size, 0.0));
    // The SVD takes arrays of row pointers; they must name the new rows.
    aRows = std::vector<double*>(size, nullptr);
    bRows = std::vector<double*>(size, nullptr);
    for (std::size_t r = 0; r < size; ++r) {
        aRows[r] = a[r].data();
        bRows[r] = b[r].data();
    }
}

void ContactSolver::prepare() {
    active = splitIslands ? method : Method::Literal;
    dense = active != Method::Groups;
    count = static_cast<int>(contactList.size());
    if (count > allocated) grow(count);
    if (dense) {
        // The dense matrix of a solver that grew in the group method; only for
        // this step's contacts where the largest count seen is past the limit.
        const int rows = at(allocated) <= denseMatrixMostRows ? allocated : count;
        if (denseSize < rows || at(rows) > matrix.size()) growDense(rows);
        for (int i = 0; i < count; ++i) {
            double* row = matrix[at(i)].data();
            for (int j = 0; j < count; ++j) row[j] = 0.0;
        }
    } else {
        // The sparse arrays of a solver that grew in a dense method.
        if (rowStart.size() < at(allocated) + 1) growSparse(allocated);
        entries.clear();
    }
    for (int i = 0; i < count; ++i) {
        freeVelocity[at(i)] = 0.0;
        forces[at(i)] = 0.0;
    }
}

double ContactSolver::entry(int row, int column) const {
    if (dense) return matrix[at(row)][at(column)];
    // In the order of the additions, as the dense matrix sums them.
    double sum = 0.0;
    for (const Entry& e : entries)
        if (e.row == row && e.column == column) sum += e.value;
    return sum;
}

void ContactSolver::reset() {
    for (int i = 0; i < count; ++i) {
        forces[at(i)] = 0.0;
        normalVelocity[at(i)] = freeVelocity[at(i)];
        zeroSteps[at(i)] = 0;
    }
}

void ContactSolver::solve() {
    const StatisticsUpdate update{*this};
    usedIteration = false;
    islandCount = 0;
    iterations = 0;
    factorSolves = 0;
    svdSolves = 0;
    pivotedSolves = 0;
    cutSolves = 0;
    stoppedStalledDrive = false;
    if (count == 0) return;
    reset();
    if (active == Method::Groups)
        solveGroups();
    else
        solveDense();
}

void ContactSolver::updateStatistics() {
    // The literal method's single island is all the contacts.
    statistics.largestGroup = groups.largest(islandCount);
    if (usedIteration) ++statistics.fallBacks;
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
