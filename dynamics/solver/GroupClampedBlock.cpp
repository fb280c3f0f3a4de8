// Groups: how the clamped block of a group is solved. The members are the
// group's clamped contacts; a factor of their block follows them as they join
// and leave, and the SVD takes over where the block is not exactly symmetric or
// the factor judges it singular or badly conditioned.
#include <algorithm>
#include <cmath>

#include "dynamics/solver/ContactSolver.h"
#include "dynamics/solver/Svd.h"

double ContactSolver::memberColumn(GroupDrive& drive, int row) {
    double* column = drive.column.data();
    for (int m = 0; m < drive.memberCount; ++m) column[m] = 0.0;
    double diagonal = 0.0;
    for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k) {
        const int c = rowColumn[at(k)];
        if (c == row) diagonal = rowValue[at(k)];
        const int m = memberPosition[at(c)];
        if (m >= 0) column[m] = rowValue[at(k)];
    }
    return diagonal;
}

double ContactSolver::memberNorm(const GroupDrive& drive) const {
    // The block is symmetric, so its column sums are the row sums over members.
    double norm = 0.0;
    for (int m = 0; m < drive.memberCount; ++m) {
        const int row = drive.members[at(m)];
        double sum = 0.0;
        for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k)
            if (memberPosition[at(rowColumn[at(k)])] >= 0) sum += std::fabs(rowValue[at(k)]);
        if (sum > norm) norm = sum;
    }
    return norm;
}

void ContactSolver::roomForMember(GroupDrive& drive) {
    // The factor grows with the clamped set, not with the group: a group of
    // thousands of contacts may clamp only a few hundred of them. Doubling keeps
    // the copies few; never past the group, which the set cannot outgrow.
    const int room = drive.factor.room();
    if (drive.memberCount < room) return;
    drive.factor.reserve(std::max(drive.memberCount + 1, std::min(2 * room, drive.groupSize)));
}

void ContactSolver::addMember(GroupDrive& drive, int contact) {
    if (drive.useFactor) {
        roomForMember(drive);
        if (contact == drive.keptContact && drive.factor.kept()) {
            // The factor has just solved for this contact's direction: its
            // column is the one that solve had, negated.
            drive.factor.appendKept(rowEntry(contact, contact));
        } else {
            // The column before the contact joins, so it holds only the others.
            const double diagonal = memberColumn(drive, contact);
            drive.factor.append(drive.column.data(), diagonal);
        }
    }
    memberPosition[at(contact)] = drive.memberCount;
    drive.members[at(drive.memberCount++)] = contact;
    drive.membersChanged = true;
    if (drive.pivotedLast) {
        if (drive.pivotedJoin < 0 && drive.pivotedLeave < 0)
            drive.pivotedJoin = contact;
        else
            drive.pivotedLast = false;  // two changes: more than a carried factor takes
    }
}

void ContactSolver::removeMember(GroupDrive& drive, int contact) {
    const int place = memberPosition[at(contact)];
    if (drive.useFactor) drive.factor.remove(place);
    for (int m = place + 1; m < drive.memberCount; ++m) {
        drive.members[at(m - 1)] = drive.members[at(m)];
        memberPosition[at(drive.members[at(m - 1)])] = m - 1;
    }
    --drive.memberCount;
    memberPosition[at(contact)] = -1;
    drive.membersChanged = true;
    drive.beyondFactor = false;
    if (drive.pivotedLast) {
        if (drive.pivotedJoin < 0 && drive.pivotedLeave < 0)
            drive.pivotedLeave = contact;
        else
            drive.pivotedLast = false;
    }
}

bool ContactSolver::factorBeyondReach(const GroupDrive& drive) const {
    // The factor proves itself by trace × (its bound on ‖A⁻¹‖) or 1-norm ×
    // the same below its limit, and the bound is at least 1 / λmin, which is
    // at least 1 / the Rayleigh quotient of any direction. A direction the
    // spectral cut found small usually stays small while other contacts join
    // and leave (a joining contact adds a zero to it); where its quotient
    // over the members keeps both the trace and the 1-norm at or beyond the
    // limit times it (and a hundredth more, for rounding), a rebuild would
    // only fail, so it is skipped, and nothing else changes.
    if (drive.smallContacts.empty()) return false;
    double quotient = 0.0;
    double length = 0.0;
    double trace = 0.0;
    for (int m = 0; m < drive.memberCount; ++m) {
        const int c = drive.members[at(m)];
        trace += rowEntry(c, c);
        const double v = drive.smallDirection[at(c)];
        if (v == 0.0) continue;
        length += v * v;
        for (int k = rowStart[at(c)]; k < rowStart[at(c) + 1]; ++k) {
            const int j = rowColumn[at(k)];
            if (memberPosition[at(j)] >= 0) quotient += v * rowValue[at(k)] * drive.smallDirection[at(j)];
        }
    }
    if (!(length > 0.5)) return false;  // the direction has mostly left with its contacts
    // The factor's bound, summed in floating point, is the trace of the
    // inverse to some 1e-8 of it in blocks of condition 1e6; a hundredth
    // covers that many times over.
    const double reach =
        1.01 * ClampedFactor::largeBoundLimit * (std::max(quotient / length, 0.0) + 1e-14 * trace);
    return trace >= reach && memberNorm(drive) >= reach;
}

void ContactSolver::keepSmallDirection(GroupDrive& drive, const int* contacts, int n,
                                       const double* direction) {
    drive.forgetSmallDirection();
    for (int r = 0; r < n; ++r) {
        drive.smallDirection[at(contacts[r])] = direction[r];
        drive.smallContacts.push_back(contacts[r]);
    }
}

void GroupDrive::forgetSmallDirection() {
    for (const int c : smallContacts) smallDirection[static_cast<std::size_t>(c)] = 0.0;
    smallContacts.clear();
}

void ContactSolver::refactor(GroupDrive& drive) {
    // Rebuilt in member order, from the first row a leave or a break left
    // otherwise than a rebuild makes it; memberPosition marks only those
    // already in.
    const int kept = drive.factor.keepRebuiltRows();
    for (int m = kept; m < drive.memberCount; ++m) memberPosition[at(drive.members[at(m)])] = -1;
    const int total = drive.memberCount;
    drive.memberCount = kept;
    for (int m = kept; m < total; ++m) {
        const int contact = drive.members[at(m)];
        roomForMember(drive);
        drive.factor.append(drive.column.data(), memberColumn(drive, contact));
        memberPosition[at(contact)] = drive.memberCount++;
    }
}

bool ContactSolver::carryCut(GroupDrive& drive, const int* clampedList, int clamped, const double* rightSide,
                             double* work) {
    std::vector<int>& contacts = drive.cutContacts;
    const int rows = static_cast<int>(contacts.size());
    if (rows == 0 || rows != drive.spectralCut.carriedRows()) {
        contacts.clear();
        return false;
    }
    // Each kept contact's place in this block, and the block's places no
    // kept contact holds: those that joined, in the block's order.
    for (int r = 0; r < clamped; ++r) blockPlace[at(clampedList[r])] = r;
    drive.cutPlaces.resize(static_cast<std::size_t>(rows));
    drive.cutJoined.assign(static_cast<std::size_t>(clamped), 1);
    for (int k = 0; k < rows; ++k) {
        const int place = blockPlace[at(contacts[at(k)])];
        drive.cutPlaces[at(k)] = place;
        if (place >= 0) drive.cutJoined[at(place)] = 0;
    }
    for (int r = 0; r < clamped; ++r) blockPlace[at(clampedList[r])] = -1;
    int joins = 0;
    for (int r = 0; r < clamped; ++r)
        if (drive.cutJoined[at(r)] != 0) drive.cutJoined[at(joins++)] = r;
    if (!drive.spectralCut.solveCarried(drive.subMatrixRows.data(), clamped, drive.cutPlaces.data(),
                                        drive.cutJoined.data(), joins, rightSide, work, drive.pivoted)) {
        contacts.clear();
        return false;
    }
    // The proof's order now: the kept contacts still in, then those that joined.
    int kept = 0;
    for (int k = 0; k < rows; ++k)
        if (drive.cutPlaces[at(k)] >= 0) contacts[at(kept++)] = contacts[at(k)];
    contacts.resize(static_cast<std::size_t>(kept));
    for (int j = 0; j < joins; ++j) contacts.push_back(clampedList[drive.cutJoined[at(j)]]);
    return true;
}

bool ContactSolver::solveClampedBlock(GroupDrive& drive, const int* group, int p, int d) {
    GroupDrive::Counts& counts = drive.counts;
    bool refactored = false;
    // Whether the pivoted factor of the last block may be carried on to this
    // one: true again only where the pivoted factor answers below.
    const int joined = drive.pivotedLast ? drive.pivotedJoin : -1;
    const int left = drive.pivotedLast ? drive.pivotedLeave : -1;
    drive.pivotedLast = false;
    if (drive.useFactor) {
        if (drive.membersChanged) {
            // A factor that went wrong is rebuilt only when the set has changed:
            // the same set would fail again.
            // Nor while a large set is known to be beyond the factor: a
            // rebuilt factor of it failed, or the pivoted factor found it
            // singular. Bordering a positive semidefinite block keeps it
            // singular and never lowers its condition (by interlacing), so
            // only a leave can make a rebuilt factor serve again; until then
            // the pivoted factor and the SVD serve.
            if (drive.factor.broken() && !drive.beyondFactor) {
                // A rebuild known to fail counts as one that failed.
                if (!factorBeyondReach(drive)) refactor(drive);
                refactored = true;
            }
            if (!drive.factor.boundedByTrace()) drive.factor.setNorm(memberNorm(drive));
            drive.membersChanged = false;
        }
        if (drive.factor.usable()) {
            ++counts.factorSolves;
            memberColumn(drive, d);
            double* column = drive.column.data();
            for (int m = 0; m < drive.memberCount; ++m) column[m] = -column[m];
            drive.factor.solveKeeping(column);
            drive.keptContact = d;
            for (int m = 0; m < drive.memberCount; ++m) forceStep[at(drive.members[at(m)])] = column[m];
            return true;
        }
    }
    // The SVD, on the clamped block in ascending order as the dense methods build
    // it. Its matrices grow only when a block needs them, to the block's size.
    int* clampedList = drive.clampedList.data();
    int clamped = 0;
    for (int q = 0; q < p; ++q)
        if (state[at(group[q])] == Clamped) clampedList[clamped++] = group[q];
    drive.roomForClamped(clamped, drive.groupSize);
    // Each row scattered by the clamped contacts' places: the entries rowEntry
    // would find, at the cost of the row rather than of a search per entry.
    double* rightSide = drive.rightSide.data();
    for (int r = 0; r < clamped; ++r) blockPlace[at(clampedList[r])] = r;
    for (int r = 0; r < clamped; ++r) {
        const int row = clampedList[r];
        double* sub = drive.subMatrixRows[at(r)];
        for (int t = 0; t < clamped; ++t) sub[t] = 0.0;
        for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k) {
            const int t = blockPlace[at(rowColumn[at(k)])];
            if (t >= 0) sub[t] = rowValue[at(k)];
        }
        rightSide[r] = -rowEntry(row, d);
    }
    for (int r = 0; r < clamped; ++r) blockPlace[at(clampedList[r])] = -1;
    if (drive.useFactor && clamped >= pivotedSolveFrom && refactored) drive.beyondFactor = true;
    double* work = drive.work.data();
    if (drive.useFactor && clamped >= pivotedSolveFrom) {
        // A block of full rank goes to the spectral cut, whose proof for a
        // definite block takes all the pivoted factor's does and more, with
        // the same factor and the same answer.
        // Where the block is the last one with one contact more, the last
        // one's factor is carried on; else (or where that cannot be proven)
        // it is made anew.
        // Where it is the last one with one contact less, the factor loses
        // that contact's row and column. The list is in group order, so the
        // contact that left had the place of the first member after it.
        int place = -1;
        if (joined >= 0)
            for (int r = 0; r < clamped && place < 0; ++r)
                if (clampedList[r] == joined) place = r;
        int leftPlace = -1;
        if (left >= 0) {
            leftPlace = 0;
            while (leftPlace < clamped && groupPosition[at(clampedList[leftPlace])] < groupPosition[at(left)])
                ++leftPlace;
        }
        double* const* rows = drive.subMatrixRows.data();
        if ((place >= 0 && drive.pivoted.extend(rows, clamped, place, rightSide, work)) ||
            (leftPlace >= 0 && drive.pivoted.shrink(rows, clamped, leftPlace, rightSide, work)) ||
            drive.pivoted.solve(rows, clamped, rightSide, work, true)) {
            // The pivoted factor proved its minimum-norm solution the SVD's.
            ++counts.pivotedSolves;
            drive.pivotedLast = true;
            drive.pivotedJoin = -1;
            drive.pivotedLeave = -1;
            for (int r = 0; r < clamped; ++r) forceStep[at(clampedList[r])] = work[r];
            if (drive.pivoted.rank() < clamped) {
                drive.beyondFactor = true;
                double* direction = drive.rightSide.data();  // no longer needed
                drive.pivoted.nullDirection(direction);
                keepSmallDirection(drive, clampedList, clamped, direction);
            }
            return true;
        }
        // Eigenvalues near the SVD's cut, too close for the pivoted factor's
        // bounds: the spectral cut proves the SVD's answer by finding them,
        // or carries on its last proof that none lies below the cut.
        if (carryCut(drive, clampedList, clamped, rightSide, work) ||
            drive.spectralCut.solve(rows, clamped, rightSide, work, &drive.pivoted)) {
            ++counts.cutSolves;
            if (drive.spectralCut.deflated() > 0)
                keepSmallDirection(drive, clampedList, clamped, drive.spectralCut.deflatedDirection());
            for (int r = 0; r < clamped; ++r) forceStep[at(clampedList[r])] = work[r];
            if (drive.spectralCut.carriedRows() == 0) {
                drive.cutContacts.clear();
            } else {
                // Made anew: in the block's order.
                if (drive.cutContacts.empty()) drive.cutContacts.assign(clampedList, clampedList + clamped);
                // A direction of small quotient, by which the clamped factor
                // made anew is known to fail before it is made.
                double* direction = drive.rightSide.data();  // no longer needed
                if (drive.spectralCut.leastDirection(direction))
                    keepSmallDirection(drive, clampedList, clamped, direction);
            }
            return true;
        }
        drive.cutContacts.clear();
    }
    ++counts.svdSolves;
    double* values = drive.singularValues.data();
    if (!svdDecompose(drive.subMatrixRows.data(), clamped, values, drive.rightVectorRows.data(), work))
        return false;
    svdSolve(drive.subMatrixRows.data(), clamped, values, drive.rightVectorRows.data(), rightSide, work);
    for (int r = 0; r < clamped; ++r) forceStep[at(clampedList[r])] = values[r];
    return true;
}

void GroupDrive::fit(int n) {
    const std::size_t size = static_cast<std::size_t>(n);
    if (members.size() >= size) return;
    members = std::vector<int>(size, 0);
    column = std::vector<double>(size, 0.0);
    clampedList = std::vector<int>(size, 0);
    rightSide = std::vector<double>(size, 0.0);
    singularValues = std::vector<double>(size, 0.0);
    work = std::vector<double>(size, 0.0);
    smallDirection = std::vector<double>(size, 0.0);
    smallContacts.clear();
    smallContacts.reserve(size);
}

void GroupDrive::roomForClamped(int clamped, int most) {
    if (clamped <= svdSize) return;
    // Doubling keeps the copies few while a block grows pivot by pivot; never
    // past the contacts of the group, which the block cannot outgrow.
    const int n = std::max(clamped, std::min(2 * svdSize, most));
    growSquarePair(subMatrix, subMatrixRows, rightVectors, rightVectorRows, n, "the SVD of a clamped block");
    svdSize = n;
}
