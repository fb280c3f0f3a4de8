// Groups: how the clamped block of a group is solved. The members are the
// group's clamped contacts; a factor of their block follows them as they join
// and leave, and the SVD takes over where the block is not exactly symmetric or
// the factor judges it singular or badly conditioned.
#include <algorithm>
#include <cmath>

#include "dynamics/solver/ContactSolver.h"
#include "dynamics/solver/Svd.h"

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

void ContactSolver::roomForMember() {
    // The factor grows with the clamped set, not with the group: a group of
    // thousands of contacts may clamp only a few hundred of them. Doubling keeps
    // the copies few; never past the group, which the set cannot outgrow.
    const int room = factor.room();
    if (memberCount < room) return;
    factor.reserve(std::max(memberCount + 1, std::min(2 * room, groupSize)));
}

void ContactSolver::addMember(int contact) {
    if (useFactor) {
        roomForMember();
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
    beyondFactor = false;
}

void ContactSolver::refactor() {
    factor.clear();
    // Rebuilt in member order; memberPosition marks only those already in.
    for (int m = 0; m < memberCount; ++m) memberPosition[at(members[at(m)])] = -1;
    const int total = memberCount;
    memberCount = 0;
    for (int m = 0; m < total; ++m) {
        const int contact = members[at(m)];
        roomForMember();
        factor.append(column.data(), memberColumn(contact));
        memberPosition[at(contact)] = memberCount++;
    }
}

bool ContactSolver::solveClampedBlock(const int* group, int p, int d) {
    bool refactored = false;
    if (useFactor) {
        if (membersChanged) {
            // A factor that went wrong is rebuilt only when the set has changed:
            // the same set would fail again.
            // Nor while a large set is known to be beyond the factor: a
            // rebuilt factor of it failed, or the pivoted factor found it
            // singular. Bordering a positive semidefinite block keeps it
            // singular and never lowers its condition (by interlacing), so
            // only a leave can make a rebuilt factor serve again; until then
            // the pivoted factor and the SVD serve.
            if (factor.broken() && !beyondFactor) {
                refactor();
                refactored = true;
            }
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
    // it. Its matrices grow only when a block needs them, to the block's size.
    int clamped = 0;
    for (int q = 0; q < p; ++q)
        if (state[at(group[q])] == Clamped) clampedList[at(clamped++)] = group[q];
    roomForClamped(clamped, groupSize);
    // Each row scattered by the clamped contacts' places: the entries rowEntry
    // would find, at the cost of the row rather than of a search per entry.
    for (int r = 0; r < clamped; ++r) blockPlace[at(clampedList[at(r)])] = r;
    for (int r = 0; r < clamped; ++r) {
        const int row = clampedList[at(r)];
        double* sub = subMatrixRows[at(r)];
        for (int t = 0; t < clamped; ++t) sub[t] = 0.0;
        for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k) {
            const int t = blockPlace[at(rowColumn[at(k)])];
            if (t >= 0) sub[t] = rowValue[at(k)];
        }
        velocityStep[at(r)] = -rowEntry(row, d);
    }
    for (int r = 0; r < clamped; ++r) blockPlace[at(clampedList[at(r)])] = -1;
    if (useFactor && clamped >= pivotedSolveFrom && refactored) beyondFactor = true;
    if (useFactor && clamped >= pivotedSolveFrom &&
        pivoted.solve(subMatrixRows.data(), clamped, velocityStep.data(), work.data())) {
        // The pivoted factor proved its minimum-norm solution the SVD's.
        ++pivotedSolves;
        if (pivoted.rank() < clamped) beyondFactor = true;
        for (int r = 0; r < clamped; ++r) forceStep[at(clampedList[at(r)])] = work[at(r)];
        return true;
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
