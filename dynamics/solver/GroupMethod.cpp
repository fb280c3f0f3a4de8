// Groups, the default method: A by sparse rows, one compact problem per group,
// and a factor of the clamped block that follows the pivoting
// (GroupClampedBlock.cpp).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "dynamics/WorkerPool.h"
#include "dynamics/solver/ContactSolver.h"

void ContactSolver::solveGroups() {
    buildRows();
    islandCount = findGroups();

    const int workers =
        pool != nullptr && count >= parallelFrom ? std::min(pool->size(), islandCount) : 1;
    fitDrives(workers);
    int failed = -1;
    if (workers > 1) {
        failed = pivotGroupsSideBySide(workers);
    } else {
        GroupDrive& drive = *drives[0];
        drive.counts = GroupDrive::Counts{};  // the work of all the groups, added up
        for (int k = 0; k < islandCount && failed < 0; ++k)
            if (!pivotGroup(drive, k)) failed = k;
        addCounts(drive.counts);
    }
    // A group that cannot be pivoted sends the whole step to the iteration,
    // whatever the groups after it gave.
    if (failed >= 0) {
        solveByIterationSparse();
        usedIteration = true;
    }
}

void ContactSolver::fitDrives(int n) {
    while (static_cast<int>(drives.size()) < n) drives.push_back(std::make_unique<GroupDrive>());
    for (int w = 0; w < n; ++w) drives[at(w)]->fit(allocated);
}

bool ContactSolver::pivotGroup(GroupDrive& drive, int k) {
    const int* group = groups.members(k);
    const int size = groups.size(k);
    drive.groupSize = size;
    drive.memberCount = 0;
    drive.factor.clear();
    drive.useFactor = false;
    drive.symmetryKnown = false;
    drive.membersChanged = false;
    drive.beyondFactor = false;
    drive.pivotedLast = false;
    drive.cutContacts.clear();
    drive.spectralCut.forgetCarried();
    drive.forgetSmallDirection();
    // A drive leaves forceStep zero for every earlier contact (each iteration
    // clears what it set); a drive that failed, or another method's last
    // step, may have left some set.
    for (int q = 0; q < size; ++q) forceStep[at(group[q])] = 0.0;
    bool finished = true;
    for (int p = 0; p < size && finished; ++p) finished = driveGroup(drive, group, size, p);
    for (int q = 0; q < drive.memberCount; ++q) memberPosition[at(drive.members[at(q)])] = -1;
    return finished;
}

int ContactSolver::pivotGroupsSideBySide(int workers) {
    if (groupCounts.size() < at(allocated)) groupCounts.resize(at(allocated));
    if (groupOrder.size() < at(allocated)) groupOrder.resize(at(allocated));
    if (chunkStart.size() < at(allocated) + 1) chunkStart.resize(at(allocated) + 1);
    // A pivoting's cost grows with the cube of its group, so one large group
    // can outweigh all the others: the large ones go first, each on its own,
    // largest first, while the other threads take the rest in runs of
    // consecutive groups of about equal contacts. Handing out single small
    // groups would cost an atomic claim per group, and neighbouring groups on
    // different threads write next to each other in the contact arrays.
    int chunks = 0;
    int placed = 0;
    for (int k = 0; k < islandCount; ++k)
        if (groups.size(k) >= largeGroupFrom) groupOrder[at(placed++)] = k;
    std::sort(groupOrder.begin(), groupOrder.begin() + placed,
              [this](int a, int b) { return groups.size(a) > groups.size(b) || (groups.size(a) == groups.size(b) && a < b); });
    for (; chunks < placed; ++chunks) chunkStart[at(chunks)] = chunks;
    const int perChunk = std::max(count / (8 * workers), 16);
    for (int k = 0, inChunk = perChunk; k < islandCount; ++k) {
        if (groups.size(k) >= largeGroupFrom) continue;
        if (inChunk >= perChunk) {
            chunkStart[at(chunks++)] = placed;
            inChunk = 0;
        }
        groupOrder[at(placed++)] = k;
        inChunk += groups.size(k);
    }
    chunkStart[at(chunks)] = placed;
    // Every group below the first that fails must be pivoted; one above it
    // may be skipped, since its result is dropped with the rest. The first
    // failure found so far only falls, so a group skipped for it stays above.
    std::atomic<int> next{0};
    std::atomic<int> firstFailed{islandCount};
    auto job = [&](int worker) {
        GroupDrive& drive = *drives[at(worker)];
        for (int c = next.fetch_add(1, std::memory_order_relaxed); c < chunks;
             c = next.fetch_add(1, std::memory_order_relaxed)) {
            for (int place = chunkStart[at(c)]; place < chunkStart[at(c) + 1]; ++place) {
                const int k = groupOrder[at(place)];
                if (k > firstFailed.load(std::memory_order_relaxed)) continue;
                drive.counts = GroupDrive::Counts{};
                const bool finished = pivotGroup(drive, k);
                groupCounts[at(k)] = drive.counts;
                if (finished) continue;
                int seen = firstFailed.load(std::memory_order_relaxed);
                while (k < seen && !firstFailed.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
                }
            }
        }
    };
    pool->run(workers, job);
    const int failed = firstFailed.load();
    const int last = failed < islandCount ? failed : islandCount - 1;
    for (int k = 0; k <= last; ++k) addCounts(groupCounts[at(k)]);
    return failed < islandCount ? failed : -1;
}

void ContactSolver::addCounts(const GroupDrive::Counts& counts) {
    iterations += counts.iterations;
    factorSolves += counts.factorSolves;
    svdSolves += counts.svdSolves;
    pivotedSolves += counts.pivotedSolves;
    cutSolves += counts.cutSolves;
    stoppedStalledDrive = stoppedStalledDrive || counts.stoppedStalledDrive;
}

void ContactSolver::refuseEntries() const {
    throw std::runtime_error("contact solver: " + std::to_string(count) +
                             " contacts couple through their bodies into more than " +
                             std::to_string(entryLimit) +
                             " matrix entries (1 GiB), more than a step may take");
}

void ContactSolver::buildRows() {
    if (rowColumn.size() < entries.size()) {
        rowColumn.resize(entries.size());
        rowValue.resize(entries.size());
    }
    // The world adds its rows contact by contact, so the entries usually
    // come in row order already: then each row is the run of them it finds.
    const int added = static_cast<int>(entries.size());
    int k = 0;
    for (int i = 0; i < count; ++i) {
        rowStart[at(i)] = k;
        for (; k < added && entries[at(k)].row == i; ++k) {
            rowColumn[at(k)] = entries[at(k)].column;
            rowValue[at(k)] = entries[at(k)].value;
        }
        rowFill[at(i)] = k;
    }
    if (k < added) {
        // Otherwise a counting sort by row; within a row the entries keep
        // the order in which they were added.
        for (int i = 0; i <= count; ++i) rowStart[at(i)] = 0;
        for (const Entry& e : entries) ++rowStart[at(e.row) + 1];
        for (int i = 0; i < count; ++i) rowStart[at(i) + 1] += rowStart[at(i)];
        for (int i = 0; i < count; ++i) rowFill[at(i)] = rowStart[at(i)];
        for (const Entry& e : entries) {
            const int place = rowFill[at(e.row)]++;
            rowColumn[at(place)] = e.column;
            rowValue[at(place)] = e.value;
        }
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

int ContactSolver::findGroups() {
    // Contacts are coupled where the bodies they share put a non-zero entry
    // between them (walls add nothing); the same islands as the dense split.
    groups.begin(count);
    for (int i = 0; i < count; ++i) {
        for (int k = rowStart[at(i)]; k < rowStart[at(i) + 1]; ++k) {
            const int j = rowColumn[at(k)];
            if (j == i) continue;
            groups.join(i, j);
        }
    }
    const int found = groups.finish();
    for (int k = 0; k < found; ++k) {
        const int* group = groups.members(k);
        const int size = groups.size(k);
        for (int place = 0; place < size; ++place) groupPosition[at(group[place])] = place;
    }
    return found;
}

bool ContactSolver::blockSymmetric(const int* group, int size) {
    // Every entry above the diagonal must find its mirror below with the same
    // value; and then, mirrors of distinct entries being distinct, as many
    // entries below as above means that none below lacks one. Each row is
    // sorted by column and, the group being ascending, is asked for its
    // entries in column i in ascending i, so a cursor per row finds them (or
    // their absence) in one pass over the rows rather than a search of the
    // row for every entry. The cursors are buildRows' scratch at the group's
    // own contacts, which no other group touches.
    int* cursor = rowFill.data();
    for (int r = 0; r < size; ++r) cursor[group[r]] = rowStart[at(group[r])];
    long above = 0;
    long below = 0;
    for (int r = 0; r < size; ++r) {
        const int i = group[r];
        for (int k = rowStart[at(i)]; k < rowStart[at(i) + 1]; ++k) {
            const int j = rowColumn[at(k)];
            if (j < i) {
                ++below;
                continue;
            }
            if (j == i) continue;
            ++above;
            int& c = cursor[j];
            const int end = rowStart[at(j) + 1];
            while (c < end && rowColumn[at(c)] < i) ++c;
            if (!(c < end && rowColumn[at(c)] == i && rowValue[at(c)] == rowValue[at(k)])) return false;
        }
    }
    return above == below;
}

bool ContactSolver::driveGroup(GroupDrive& drive, const int* group, int size, int p) {
    const int d = group[p];
    if (normalVelocity[at(d)] >= 0.0) {
        state[at(d)] = Free;
        return true;
    }
    // The factor needs an exactly symmetric block, which the bodies' assembly
    // gives; a group that is not (a hand-made problem) goes through the SVD.
    // Judged at its first drive that pivots: a group whose contacts all come
    // free at once needs no judgement.
    if (!drive.symmetryKnown) {
        drive.useFactor = blockSymmetric(group, size);
        drive.symmetryKnown = true;
    }

    const long limit = iterationsPerContact * static_cast<long>(count);
    for (long iteration = 0; iteration < limit; ++iteration) {
        ++drive.counts.iterations;
        // forceStep is zero for the contacts before d: the direction is
        // non-zero only at d and at the clamped members, which the solve sets.
        forceStep[at(d)] = 1.0;
        if (drive.memberCount > 0 && !solveClampedBlock(drive, group, p, d)) return false;

        // Velocity change per unit step over the group, from the columns up to d.
        if (drive.useFactor) {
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
                drive.counts.stoppedStalledDrive = true;
                return false;
            }
            clearDirection(drive, d);
            if (j != d && state[at(j)] == Clamped) removeMember(drive, j);
            state[at(j)] = Dropped;
            forces[at(j)] = 0.0;
        } else {
            // Only d and the members have a force step; a zero one would add
            // zero, which leaves any force as it is (forces are never -0).
            for (int m = 0; m < drive.memberCount; ++m) {
                const int c = drive.members[at(m)];
                forces[at(c)] += s * forceStep[at(c)];
            }
            forces[at(d)] += s * forceStep[at(d)];
            clearDirection(drive, d);
            for (int r = 0; r < size; ++r)
                normalVelocity[at(group[r])] += s * velocityStep[at(group[r])];
            if (j == d) {
                state[at(d)] = Clamped;
                addMember(drive, d);
            } else if (state[at(j)] == Clamped) {
                state[at(j)] = Free;
                removeMember(drive, j);
            } else {
                state[at(j)] = Clamped;
                addMember(drive, j);
            }
        }
        if (j == d) return true;
    }
    return false;
}

void ContactSolver::clearDirection(const GroupDrive& drive, int d) {
    for (int m = 0; m < drive.memberCount; ++m) forceStep[at(drive.members[at(m)])] = 0.0;
    forceStep[at(d)] = 0.0;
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
