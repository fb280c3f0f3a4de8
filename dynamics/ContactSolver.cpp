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
    islandParent = std::vector<int>(size, 0);
    islandOf = std::vector<int>(size, 0);
    islandOrder = std::vector<int>(size, 0);
    islandEnd = std::vector<int>(size, 0);
    allocated = n;
    if (dense) {
        growDense(n);
        return;
    }
    rowStart = std::vector<int>(size + 1, 0);
    rowFill = std::vector<int>(size, 0);
    groupPosition = std::vector<int>(size, 0);
    groupSymmetric = std::vector<char>(size, 0);
    members = std::vector<int>(size, 0);
    memberPosition = std::vector<int>(size, -1);
    column = std::vector<double>(size, 0.0);
}

void ContactSolver::growDense(int n) {
    matrix = Matrix(at(n), std::vector<double>(at(n), 0.0));
    growSvd(n);
    denseSize = n;
}

void ContactSolver::growSvd(int n) {
    const std::size_t size = at(n);
    rightVectors = Matrix(size, std::vector<double>(size, 0.0));
    subMatrix = Matrix(size, std::vector<double>(size, 0.0));
    // The SVD takes arrays of row pointers; they must name the new rows.
    subMatrixRows = std::vector<double*>(size, nullptr);
    rightVectorRows = std::vector<double*>(size, nullptr);
    for (std::size_t r = 0; r < size; ++r) {
        subMatrixRows[r] = subMatrix[r].data();
        rightVectorRows[r] = rightVectors[r].data();
    }
    svdSize = n;
}

void ContactSolver::prepare() {
    active = splitIslands ? method : Method::Literal;
    dense = active != Method::Groups;
    count = static_cast<int>(contactList.size());
    if (count > allocated) grow(count);
    if (dense) {
        if (denseSize < allocated || at(allocated) > matrix.size()) growDense(allocated);
        for (int i = 0; i < count; ++i) {
            double* row = matrix[at(i)].data();
            for (int j = 0; j < count; ++j) row[j] = 0.0;
        }
    } else {
        // The sparse arrays of a solver that grew in a dense method.
        if (rowStart.size() < at(allocated) + 1) {
            const std::size_t size = at(allocated);
            rowStart = std::vector<int>(size + 1, 0);
            rowFill = std::vector<int>(size, 0);
            groupPosition = std::vector<int>(size, 0);
            groupSymmetric = std::vector<char>(size, 0);
            members = std::vector<int>(size, 0);
            memberPosition = std::vector<int>(size, -1);
            column = std::vector<double>(size, 0.0);
        }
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
    stoppedStalledDrive = false;
    if (count == 0) return;
    reset();
    if (active == Method::Groups) {
        solveGroups();
        return;
    }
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

void ContactSolver::updateStatistics() {
    // islandEnd holds where each of the islandCount groups ends; the literal
    // method's single island is all the contacts.
    int largest = 0;
    for (int k = 0, begin = 0; k < islandCount; ++k) {
        const int size = islandEnd[at(k)] - begin;
        if (size > largest) largest = size;
        begin = islandEnd[at(k)];
    }
    statistics.largestGroup = largest;
    if (usedIteration) ++statistics.fallBacks;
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
    if (active == Method::Literal) {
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
        ++iterations;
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

// ---------------------------------------------------------------------------
// Groups: sparse rows, one compact problem per group, and a factor of the
// clamped block that follows the pivoting.

void ContactSolver::solveGroups() {
    buildRows();
    islandCount = findGroups();
    int largest = 0;
    for (int k = 0, begin = 0; k < islandCount; ++k) {
        const int size = islandEnd[at(k)] - begin;
        if (size > largest) largest = size;
        begin = islandEnd[at(k)];
    }
    factor.reserve(largest);

    int begin = 0;
    for (int k = 0; k < islandCount; ++k) {
        const int* group = islandOrder.data() + begin;
        const int size = islandEnd[at(k)] - begin;
        groupSize = size;
        memberCount = 0;
        factor.clear();
        useFactor = groupSymmetric[at(k)] != 0;
        membersChanged = false;
        for (int p = 0; p < size; ++p) {
            if (!driveGroup(group, size, p)) {
                for (int q = 0; q < memberCount; ++q) memberPosition[at(members[at(q)])] = -1;
                solveByIterationSparse();
                usedIteration = true;
                return;
            }
        }
        for (int q = 0; q < memberCount; ++q) memberPosition[at(members[at(q)])] = -1;
        begin = islandEnd[at(k)];
    }
}

void ContactSolver::buildRows() {
    // Counting sort of the entries by row; within a row they keep the order in
    // which they were added.
    for (int i = 0; i <= count; ++i) rowStart[at(i)] = 0;
    for (const Entry& e : entries) ++rowStart[at(e.row) + 1];
    for (int i = 0; i < count; ++i) rowStart[at(i) + 1] += rowStart[at(i)];
    if (rowColumn.size() < entries.size()) {
        rowColumn.resize(entries.size());
        rowValue.resize(entries.size());
    }
    for (int i = 0; i < count; ++i) rowFill[at(i)] = rowStart[at(i)];
    for (const Entry& e : entries) {
        const int k = rowFill[at(e.row)]++;
        rowColumn[at(k)] = e.column;
        rowValue[at(k)] = e.value;
    }
    // Each row sorted by column (stable, so that contributions to one entry are
    // summed in the order they came, from zero, as the dense matrix does), the
    // duplicates summed and exact zeros left out: they couple nothing.
    int write = 0;
    for (int i = 0; i < count; ++i) {
        const int from = rowStart[at(i)];
        const int to = rowFill[at(i)];
        for (int k = from + 1; k < to; ++k) {
            const int c = rowColumn[at(k)];
            const double v = rowValue[at(k)];
            int m = k;
            for (; m > from && rowColumn[at(m - 1)] > c; --m) {
                rowColumn[at(m)] = rowColumn[at(m - 1)];
                rowValue[at(m)] = rowValue[at(m - 1)];
            }
            rowColumn[at(m)] = c;
            rowValue[at(m)] = v;
        }
        rowStart[at(i)] = write;
        for (int k = from; k < to;) {
            const int c = rowColumn[at(k)];
            double sum = 0.0;
            for (; k < to && rowColumn[at(k)] == c; ++k) sum += rowValue[at(k)];
            if (sum == 0.0) continue;
            rowColumn[at(write)] = c;
            rowValue[at(write)] = sum;
            ++write;
        }
    }
    rowStart[at(count)] = write;
}

double ContactSolver::rowEntry(int row, int column) const {
    for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k)
        if (rowColumn[at(k)] == column) return rowValue[at(k)];
    return 0.0;
}

int ContactSolver::findGroups() {
    // Contacts are coupled where the bodies they share put a non-zero entry
    // between them (walls add nothing); the same islands as the dense split.
    for (int i = 0; i < count; ++i) islandParent[at(i)] = i;
    for (int i = 0; i < count; ++i) {
        for (int k = rowStart[at(i)]; k < rowStart[at(i) + 1]; ++k) {
            const int j = rowColumn[at(k)];
            if (j == i) continue;
            const int a = islandRoot(i);
            const int b = islandRoot(j);
            if (a < b)
                islandParent[at(b)] = a;
            else if (b < a)
                islandParent[at(a)] = b;
        }
    }
    int groups = 0;
    for (int i = 0; i < count; ++i) {
        const int root = islandRoot(i);
        islandOf[at(i)] = root == i ? groups++ : islandOf[at(root)];
    }
    for (int k = 0; k < groups; ++k) {
        islandEnd[at(k)] = 0;
        groupSymmetric[at(k)] = 1;
    }
    for (int i = 0; i < count; ++i) ++islandEnd[at(islandOf[at(i)])];
    int begin = 0;
    for (int k = 0; k < groups; ++k) {
        const int size = islandEnd[at(k)];
        islandEnd[at(k)] = begin;
        begin += size;
    }
    for (int i = 0; i < count; ++i) islandOrder[at(islandEnd[at(islandOf[at(i)])]++)] = i;
    for (int k = 0, from = 0; k < groups; ++k) {
        for (int place = from; place < islandEnd[at(k)]; ++place)
            groupPosition[at(islandOrder[at(place)])] = place - from;
        from = islandEnd[at(k)];
    }
    // The factor needs an exactly symmetric block, which the bodies' assembly
    // gives; a group that is not (a hand-made problem) goes through the SVD.
    for (int i = 0; i < count; ++i) {
        for (int k = rowStart[at(i)]; k < rowStart[at(i) + 1]; ++k) {
            const int j = rowColumn[at(k)];
            if (j != i && !(rowEntry(j, i) == rowValue[at(k)])) groupSymmetric[at(islandOf[at(i)])] = 0;
        }
    }
    return groups;
}

double ContactSolver::memberColumn(int row) {
    for (int m = 0; m < memberCount; ++m) column[at(m)] = 0.0;
    double diagonal = 0.0;
    for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k) {
        const int c = rowColumn[at(k)];
        if (c == row) diagonal = rowValue[at(k)];
        const int m = memberPosition[at(c)];
        if (m >= 0) column[at(m)] = rowValue[at(k)];
    }
    return diagonal;
}

double ContactSolver::memberNorm() const {
    // The block is symmetric, so its column sums are the row sums over members.
    double norm = 0.0;
    for (int m = 0; m < memberCount; ++m) {
        const int row = members[at(m)];
        double sum = 0.0;
        for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k)
            if (memberPosition[at(rowColumn[at(k)])] >= 0) sum += std::fabs(rowValue[at(k)]);
        if (sum > norm) norm = sum;
    }
    return norm;
}

void ContactSolver::addMember(int contact) {
    if (useFactor) {
        if (contact == keptContact && factor.kept()) {
            // The factor has just solved for this contact's direction: its
            // column is the one that solve had, negated.
            factor.appendKept(rowEntry(contact, contact));
        } else {
            // The column before the contact joins, so it holds only the others.
            const double diagonal = memberColumn(contact);
            factor.append(column.data(), diagonal);
        }
    }
    memberPosition[at(contact)] = memberCount;
    members[at(memberCount++)] = contact;
    membersChanged = true;
}

void ContactSolver::removeMember(int contact) {
    const int place = memberPosition[at(contact)];
    if (useFactor) factor.remove(place);
    for (int m = place + 1; m < memberCount; ++m) {
        members[at(m - 1)] = members[at(m)];
        memberPosition[at(members[at(m - 1)])] = m - 1;
    }
    --memberCount;
    memberPosition[at(contact)] = -1;
    membersChanged = true;
}

void ContactSolver::refactor() {
    factor.clear();
    // Rebuilt in member order; memberPosition marks only those already in.
    for (int m = 0; m < memberCount; ++m) memberPosition[at(members[at(m)])] = -1;
    const int total = memberCount;
    memberCount = 0;
    for (int m = 0; m < total; ++m) {
        const int contact = members[at(m)];
        factor.append(column.data(), memberColumn(contact));
        memberPosition[at(contact)] = memberCount++;
    }
}

bool ContactSolver::solveClampedBlock(const int* group, int p, int d) {
    if (useFactor) {
        if (membersChanged) {
            // A factor that went wrong is rebuilt only when the set has changed:
            // the same set would fail again.
            if (factor.broken()) refactor();
            if (!factor.boundedByTrace()) factor.setNorm(memberNorm());
            membersChanged = false;
        }
        if (factor.usable()) {
            ++factorSolves;
            memberColumn(d);
            for (int m = 0; m < memberCount; ++m) column[at(m)] = -column[at(m)];
            factor.solveKeeping(column.data());
            keptContact = d;
            for (int m = 0; m < memberCount; ++m) forceStep[at(members[at(m)])] = column[at(m)];
            return true;
        }
    }
    // The SVD, on the clamped block in ascending order as the dense methods build
    // it. Its matrices grow only when a group needs them, to the group's size.
    if (groupSize > svdSize) growSvd(groupSize);
    int clamped = 0;
    for (int q = 0; q < p; ++q)
        if (state[at(group[q])] == Clamped) clampedList[at(clamped++)] = group[q];
    for (int r = 0; r < clamped; ++r) {
        const int row = clampedList[at(r)];
        double* sub = subMatrixRows[at(r)];
        for (int t = 0; t < clamped; ++t) sub[t] = rowEntry(row, clampedList[at(t)]);
        velocityStep[at(r)] = -rowEntry(row, d);
    }
    ++svdSolves;
    if (!svdDecompose(subMatrixRows.data(), clamped, singularValues.data(), rightVectorRows.data(),
                      work.data()))
        return false;
    svdSolve(subMatrixRows.data(), clamped, singularValues.data(), rightVectorRows.data(),
             velocityStep.data(), work.data());
    for (int r = 0; r < clamped; ++r) forceStep[at(clampedList[at(r)])] = singularValues[at(r)];
    return true;
}

bool ContactSolver::driveGroup(const int* group, int size, int p) {
    const int d = group[p];
    if (normalVelocity[at(d)] >= 0.0) {
        state[at(d)] = Free;
        return true;
    }

    const int limit = iterationsPerContact * count;
    for (int iteration = 0; iteration < limit; ++iteration) {
        ++iterations;
        for (int q = 0; q < p; ++q) forceStep[at(group[q])] = 0.0;
        forceStep[at(d)] = 1.0;
        if (memberCount > 0 && !solveClampedBlock(group, p, d)) return false;

        // Velocity change per unit step over the group, from the columns up to d.
        if (useFactor) {
            // A symmetric block: column q is row q, so only the rows of the
            // contacts with a force step are read. Taken in ascending q, each
            // sum adds the same products in the same order as the row-wise sum.
            for (int r = 0; r < size; ++r) velocityStep[at(group[r])] = 0.0;
            for (int q = 0; q <= p; ++q) {
                const int c = group[q];
                const double step = forceStep[at(c)];
                if (step == 0.0) continue;  // adds nothing to any sum
                for (int k = rowStart[at(c)]; k < rowStart[at(c) + 1]; ++k)
                    velocityStep[at(rowColumn[at(k)])] += rowValue[at(k)] * step;
            }
        } else {
            for (int r = 0; r < size; ++r) {
                const int i = group[r];
                double sum = 0.0;
                for (int k = rowStart[at(i)]; k < rowStart[at(i) + 1]; ++k) {
                    const int c = rowColumn[at(k)];
                    if (groupPosition[at(c)] <= p) sum += rowValue[at(k)] * forceStep[at(c)];
                }
                velocityStep[at(i)] = sum;
            }
        }

        int j = -1;
        const double s = maxStep(group, p, j);
        if (j < 0 || !std::isfinite(s)) return false;

        int& zeros = zeroSteps[at(j)];
        if (s == 0.0)
            ++zeros;
        else
            zeros = 0;

        if (zeros >= 2) {
            // Dropped again while already dropped: nothing has changed, so every
            // further iteration would find the same contact and the same zero
            // step until the limit ends the drive. End it now; the outcome is the same.
            if (j != d && state[at(j)] == Dropped) {
                stoppedStalledDrive = true;
                return false;
            }
            if (j != d && state[at(j)] == Clamped) removeMember(j);
            state[at(j)] = Dropped;
            forces[at(j)] = 0.0;
        } else {
            for (int q = 0; q <= p; ++q) forces[at(group[q])] += s * forceStep[at(group[q])];
            for (int r = 0; r < size; ++r)
                normalVelocity[at(group[r])] += s * velocityStep[at(group[r])];
            if (j == d) {
                state[at(d)] = Clamped;
                addMember(d);
            } else if (state[at(j)] == Clamped) {
                state[at(j)] = Free;
                removeMember(j);
            } else {
                state[at(j)] = Clamped;
                addMember(j);
            }
        }
        if (j == d) return true;
    }
    return false;
}

void ContactSolver::solveByIterationSparse() {
    reset();
    for (int sweep = 0; sweep < iterationSweeps; ++sweep) {
        for (int i = 0; i < count; ++i) {
            double x = freeVelocity[at(i)];
            double diagonal = 0.0;
            for (int k = rowStart[at(i)]; k < rowStart[at(i) + 1]; ++k) {
                const int j = rowColumn[at(k)];
                if (j == i)
                    diagonal = rowValue[at(k)];
                else
                    x += rowValue[at(k)] * forces[at(j)];
            }
            forces[at(i)] = (x < 0.0 && diagonal > 0.0) ? -x / diagonal : 0.0;
        }
    }
}
