#pragma once

#include <cstddef>
#include <vector>

#include "dynamics/ClampedFactor.h"
#include "dynamics/Contact.h"

// Finds one normal force per contact such that no contact closes further, forces
// only push, and a force is non-zero only where its contact stays closed: the
// linear complementarity problem a = A f + b, f >= 0, a >= 0, f·a = 0.
//
// Solved by Dantzig's principal pivoting in the form Baraff gave for frictionless
// contact: contacts are driven one at a time, in index order, until their normal
// velocity reaches zero or they separate, keeping every earlier contact feasible.
// If a drive fails, the whole step falls back to a projected Gauss-Seidel
// iteration. A penalty proportional to each contact's overlap is added before the
// forces are stored.
//
// Three methods reach (nearly) the same forces:
// - Literal: A is one dense count x count matrix, the whole problem is pivoted at
//   once, and every pivot solves its clamped block through the SVD, whose cut-off
//   for small singular values is relative to the whole clamped set.
// - Islands: the same dense A, split into groups of contacts coupled through
//   shared movable bodies; each group is pivoted on its own with the SVD.
// - Groups (the default): A is stored by sparse rows and never as a whole; each
//   group keeps an LDLᵀ factor of its clamped block that follows the pivoting one
//   contact at a time, and the SVD takes over only where that block is singular
//   or nearly so. A drive that can no longer change anything stops at once.
// Per group, the SVD's cut-off is relative to the group's own block: a heavy
// contact elsewhere (a tiny body) cannot wipe out the directions of an unrelated,
// well-posed group as it does in the literal method.
//
// Per-contact arrays only grow, to exactly the largest contact count seen; the
// dense matrices exist only for the dense methods. A step with no more contacts
// (and, for Groups, no larger group or more matrix entries) than seen before
// allocates nothing. Used only from within the world step.
class ContactSolver {
public:
    enum State : int { Clamped = 0, Free = 1, Dropped = 2 };
    enum class Method : int { Literal = 0, Islands = 1, Groups = 2 };
    using Matrix = std::vector<std::vector<double>>;

    Matrix matrix;                       // A, allocated x allocated; dense methods only
    std::vector<double> freeVelocity;    // b
    std::vector<double> singularValues;  // of the clamped block; then the sub-system's solution
    std::vector<double> work;            // scratch of the decomposition and back-substitution
    Matrix rightVectors;                 // V of the decomposition (Groups: sized by the largest group that needed it)
    ContactList& contactList;            // not owned: the world's contact list
    int count = 0;                       // contacts of the current step
    int allocated = 0;                   // contacts the arrays are sized for
    Matrix subMatrix;                    // clamped block of A, replaced by U (sized as rightVectors)
    std::vector<double> forces;          // f
    std::vector<double> velocityStep;    // delta a; first the sub-system's right-hand side
    std::vector<double> forceStep;       // delta f
    std::vector<double> normalVelocity;  // a
    std::vector<int> state;              // Clamped, Free or Dropped per contact
    std::vector<int> clampedList;        // clamped indices below the driven contact, ascending
    std::vector<int> zeroSteps;          // zero-length steps limited since the last non-zero one

    explicit ContactSolver(ContactList& contactList);
    ContactSolver(const ContactSolver&) = delete;
    ContactSolver& operator=(const ContactSolver&) = delete;
    virtual ~ContactSolver() = default;

    // count = size of the contact list; grows the arrays when needed; zeroes the
    // first count rows and entries of matrix (dense methods; Groups empties its
    // entry list instead), freeVelocity and forces. Fixes the method for the step.
    void prepare();
    // A[row][column] += value, for the assembly between prepare() and solve().
    void addEntry(int row, int column, double value) {
        if (dense)
            matrix[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] += value;
        else
            entries.push_back(Entry{row, column, value});
    }
    // A[row][column] as assembled so far (zero where nothing was added); for tests.
    double entry(int row, int column) const;
    // Solves for the first count contacts; the result is in forces.
    void solve();
    // forces[i] += overlapGain * overlap, then writes each force into its contact and both sides.
    void storeForces();

    // Whether the last solve() fell back to the iteration (for tests and statistics).
    bool usedIteration = false;
    // Islands the last solve() pivoted separately (for tests and statistics).
    int islandCount = 0;
    // Off, every contact is pivoted as one problem whatever method says: the
    // same as Method::Literal.
    bool splitIslands = true;
    // How the next prepare() and solve() work; read by prepare().
    Method method = Method::Groups;
    // Pivot iterations of the last solve(), summed over all drives.
    long iterations = 0;
    // Clamped-block solves of the last solve(): through the factor, and through the SVD.
    long factorSolves = 0;
    long svdSolves = 0;
    // Whether the last solve() stopped a drive that could no longer change anything.
    bool stoppedStalledDrive = false;

    // The method prepare() fixed for this step.
    Method activeMethod() const { return active; }

    // Figures for a read-out, kept up to date by every solve() at the cost of a
    // pass over the groups; nothing in the solving reads them.
    struct SolverStatistics {
        // Contacts of the largest set the last solve() pivoted as one problem:
        // its largest group (Groups), island (Islands), or all its contacts
        // (Literal); 0 when it had none.
        int largestGroup = 0;
        // Solves since construction that fell back to the iteration.
        long fallBacks = 0;
    };
    SolverStatistics statistics;

private:
    // Updates statistics when solve() returns, by whichever way it leaves.
    struct StatisticsUpdate {
        ContactSolver& solver;
        ~StatisticsUpdate() { solver.updateStatistics(); }
    };
    void updateStatistics();

    struct Entry {
        int row;
        int column;
        double value;
    };

    // forces = 0, normalVelocity = freeVelocity, zeroSteps = 0 for the first count contacts.
    void reset();
    // Fills islandOrder and islandEnd with the islands of the first count contacts
    // (or with all of them as one island in the literal method); returns their number.
    int findIslands();
    // The island's root in the union-find over islandParent: its lowest contact.
    int islandRoot(int i);
    // Drives contact d = island[p] until its normal velocity reaches zero or it
    // separates, keeping island[0..p-1] feasible. island lists the size contacts
    // of one island in ascending order. False when the drive cannot finish.
    bool driveToZero(const int* island, int size, int p);
    // The largest step along the direction of driving island[p] and the contact
    // that limits it (-1 for none).
    double maxStep(const int* island, int p, int& limiting);
    // Projected Gauss-Seidel: 10 sweeps from zero forces.
    void solveByIteration();
    // Replaces every per-contact array by one for exactly n contacts (n > allocated),
    // and the dense matrices too in the dense methods.
    void grow(int n);
    // Gives the dense matrices (and row tables) n rows of n entries.
    void growDense(int n);
    // Gives subMatrix and rightVectors (and their row tables) n rows of n entries.
    void growSvd(int n);

    // Groups: the sparse rows from the entry list, the groups, and their pivoting.
    void solveGroups();
    void buildRows();
    int findGroups();
    bool driveGroup(const int* group, int size, int p);
    // Solves the clamped block of the group's contacts below p for the direction
    // of driving d; fills forceStep. False when the SVD fails.
    bool solveClampedBlock(const int* group, int p, int d);
    // The factor follows the clamped set: a contact joins or leaves.
    void addMember(int contact);
    void removeMember(int contact);
    // Rebuilds the factor from the members.
    void refactor();
    // Scatters row `row` of A into column by the members' places (the entries
    // between that contact and every member; 0 for members it does not touch).
    // Returns its diagonal entry.
    double memberColumn(int row);
    // The 1-norm of the members' block of A.
    double memberNorm() const;
    double rowEntry(int row, int column) const;
    void solveByIterationSparse();

    bool dense = false;       // whether addEntry writes matrix
    Method active = Method::Groups;
    std::vector<Entry> entries;
    // Sparse rows: row i's columns (ascending, no zero entries) and values are at
    // rowStart[i] .. rowStart[i + 1] - 1.
    std::vector<int> rowStart;
    std::vector<int> rowColumn;
    std::vector<double> rowValue;
    std::vector<int> rowFill;           // scratch of buildRows
    std::vector<int> groupPosition;     // position of each contact within its group
    std::vector<char> groupSymmetric;   // per group: A's block exactly symmetric
    std::vector<int> members;           // the factor's contacts, in factor order
    std::vector<int> memberPosition;    // per contact: its place in members, or -1
    std::vector<double> column;         // scratch: a column of the clamped block, a right-hand side
    int memberCount = 0;
    int svdSize = 0;                    // rows of subMatrix and rightVectors
    int groupSize = 0;                  // contacts of the group being pivoted
    ClampedFactor factor;
    int keptContact = -1;         // the contact whose direction the factor last solved for
    bool useFactor = false;       // this group's block may go through the factor
    bool membersChanged = false;  // since the factor was last judged
    int denseSize = 0;            // rows of the dense matrices

    std::vector<double*> subMatrixRows;    // row pointers handed to the SVD, kept in step with
    std::vector<double*> rightVectorRows;  // subMatrix and rightVectors by grow()

    // Islands of the current solve. islandOrder lists the contacts island by
    // island, each island ascending; island k ends before islandEnd[k] and begins
    // at islandEnd[k - 1] (0 for the first).
    std::vector<int> islandParent;  // union-find links; a root is its island's lowest contact
    std::vector<int> islandOf;      // island number per contact
    std::vector<int> islandOrder;
    std::vector<int> islandEnd;
};
