#pragma once

#include <vector>

#include "dynamics/solver/ClampedFactor.h"
#include "dynamics/solver/PivotedFactor.h"
#include "dynamics/solver/SpectralCut.h"

// What the pivoting of one group keeps of its own: the clamped set with its
// factor, the SVD's block and scratch, and counts of the work done. The
// per-contact arrays a drive reads and writes (forces, velocities, states) are
// the solver's: groups are disjoint sets of contacts, and a drive touches only
// its group's entries, so drives of different groups may run on different
// threads at once, each with a GroupDrive of its own (on cache lines of its
// own, since the counts and the clamped set change at every pivot).
struct alignas(64) GroupDrive {
    using Matrix = std::vector<std::vector<double>>;

    std::vector<int> members;         // the factor's contacts, in factor order
    int memberCount = 0;
    int groupSize = 0;                // contacts of the group being pivoted
    std::vector<double> column;       // a column of the clamped block, a right-hand side
    ClampedFactor factor;
    PivotedFactor pivoted;
    SpectralCut spectralCut;
    int keptContact = -1;             // the contact whose direction the factor last solved for
    bool useFactor = false;           // this group's block may go through the factor
    bool symmetryKnown = false;       // useFactor is judged (at the group's first drive that pivots)
    bool membersChanged = false;      // since the factor was last judged
    bool beyondFactor = false;        // a large members' block the factor cannot serve until a member leaves
    // The last block solved went through the pivoted factor, and since then
    // the members have changed only by pivotedJoin joining or pivotedLeave
    // leaving (-1: none yet), one of them at most; the pivoted factor may
    // then be carried on rather than made anew.
    bool pivotedLast = false;
    int pivotedJoin = -1;
    int pivotedLeave = -1;
    // The contacts of the spectral cut's kept proof, in its order (empty
    // where it keeps none), and scratch for carrying it on: each one's place
    // in the block (-1: left), and the places of the contacts that joined.
    std::vector<int> cutContacts;
    std::vector<int> cutPlaces;
    std::vector<int> cutJoined;
    // A direction of small Rayleigh quotient in the members' block, per
    // contact (zero off smallContacts), from the spectral cut's last answer.
    std::vector<double> smallDirection;
    std::vector<int> smallContacts;

    // The SVD's block: its contacts in ascending order, its right-hand side,
    // and the matrices, sized by the largest block this drive has met.
    std::vector<int> clampedList;
    std::vector<double> rightSide;
    std::vector<double> singularValues;  // then the block's solution
    std::vector<double> work;
    Matrix subMatrix;                    // the block, replaced by U
    Matrix rightVectors;                 // V
    std::vector<double*> subMatrixRows;  // row pointers handed to the SVD
    std::vector<double*> rightVectorRows;
    int svdSize = 0;

    // The work of the groups pivoted since it was last reset.
    struct Counts {
        long iterations = 0;
        long factorSolves = 0;
        long svdSolves = 0;
        long pivotedSolves = 0;
        long cutSolves = 0;
        bool stoppedStalledDrive = false;
    };
    Counts counts;

    // Zeroes smallDirection where it was set.
    void forgetSmallDirection();
    // Gives the per-contact arrays room for problems of n contacts; they only grow.
    void fit(int n);
    // Room in the SVD's matrices for a block of `clamped` rows of a group of `most`.
    void roomForClamped(int clamped, int most);
};

// Gives two square matrices n rows of n entries and their row tables the rows'
// addresses; refuses past the limit on dense matrices before allocating.
void growSquarePair(std::vector<std::vector<double>>& a, std::vector<double*>& aRows,
                    std::vector<std::vector<double>>& b, std::vector<double*>& bRows, int n, const char* what);
