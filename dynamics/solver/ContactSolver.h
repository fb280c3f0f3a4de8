#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "dynamics/Contact.h"
#include "dynamics/solver/ContactGroups.h"
#include "dynamics/solver/GroupDrive.h"

class WorkerPool;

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
//   or nearly so. A large singular block (a dense pile, where more contacts
//   press than the bodies can move) first tries a pivoted factor that proves
//   its minimum-norm solution the SVD's (PivotedFactor), and the factor of a
//   large block is kept while its proven condition allows. A drive that can no
//   longer change anything stops at once.
// Per group, the SVD's cut-off is relative to the group's own block: a heavy
// contact elsewhere (a tiny body) cannot wipe out the directions of an unrelated,
// well-posed group as it does in the literal method.
//
// Per-contact arrays only grow, to exactly the largest contact count seen; the
// dense matrix A exists only for the dense methods. The SVD's matrices and the
// factor grow with the largest clamped block met (doubling, at most to the
// problem's size), not with the contacts: memory follows what the pivoting
// needs. A step with no more contacts (and no larger clamped block, and, for
// Groups, no more matrix entries) than seen before allocates nothing. A square
// matrix beyond 1 GiB (11,585 rows, DenseStorage.h) is refused with a
// std::runtime_error before it is allocated. Used only from within the world
// step.
//
// The implementation is split by job: ContactSolver.cpp holds the stages
// (prepare, solve, store) and the arrays' growth; DenseMethods.cpp the literal
// and per-island methods, with the step rule (maxStep) both drives share;
// GroupMethod.cpp the sparse rows, the groups and their drive;
// GroupClampedBlock.cpp how a group's clamped block is solved (factor or SVD).
// ContactGroups finds the groups for both the island and the group method.
//
// Groups are independent problems. Given a pool of worker threads, the group
// method pivots them side by side, each worker with its own GroupDrive: every
// group's arithmetic is the same as on one thread, and each writes only its
// own contacts' entries, so the forces are the same to the last bit.
class ContactSolver {
public:
    enum State : int { Clamped = 0, Free = 1, Dropped = 2 };
    enum class Method : int { Literal = 0, Islands = 1, Groups = 2 };
    using Matrix = std::vector<std::vector<double>>;

    Matrix matrix;                       // A, allocated x allocated; dense methods only
    std::vector<double> freeVelocity;    // b
    std::vector<double> singularValues;  // of the clamped block; then the sub-system's solution
    std::vector<double> work;            // scratch of the decomposition and back-substitution
    Matrix rightVectors;                 // V of the decomposition, sized by the largest clamped block that needed it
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
        else if (entries.size() < entryLimit)
            entries.push_back(Entry{row, column, value});
        else
            refuseEntries();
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
    // Clamped-block solves of the last solve() through the pivoted factor: large
    // singular blocks whose SVD answer it could prove (Groups only).
    long pivotedSolves = 0;
    // Those through the spectral cut: large definite blocks too badly
    // conditioned for the pivoted factor, whose SVD answer it could prove.
    long cutSolves = 0;
    // Whether the last solve() stopped a drive that could no longer change anything.
    bool stoppedStalledDrive = false;

    // Not owned: the threads the group method may pivot groups on, side by
    // side (null: one group after another on the calling thread). Steps with
    // fewer than parallelFrom contacts keep to the calling thread, where
    // waking the others would cost more than it saves.
    WorkerPool* pool = nullptr;
    int parallelFrom = 48;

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
    // The most entries Groups keeps for one step (each body adds the square of
    // its contacts), 1 GiB of them, which also keeps every row offset in int.
    static constexpr std::size_t entryLimit = (std::size_t{1} << 30) / (2 * sizeof(double));
    // Throws the std::runtime_error of a step past entryLimit.
    [[noreturn]] void refuseEntries() const;
    // Below this magnitude a component of the direction sets no bound in maxStep.
    static constexpr double stepEpsilon = 1e-8;
    // The step length that stands for "unbounded" in maxStep.
    static constexpr double unboundedStep = 1e10;
    // Iterations allowed per drive, per contact of the step.
    static constexpr int iterationsPerContact = 10;
    // Sweeps of the projected Gauss-Seidel fall-backs.
    static constexpr int iterationSweeps = 10;

    static std::size_t at(int i) { return static_cast<std::size_t>(i); }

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

    // --- Stages and storage (ContactSolver.cpp) ---
    // forces = 0, normalVelocity = freeVelocity, zeroSteps = 0 for the first count contacts.
    void reset();
    // Replaces every per-contact array by one for exactly n contacts (n > allocated),
    // and the dense matrices too in the dense methods, the sparse arrays in Groups.
    void grow(int n);
    // Gives the dense matrices (and row tables) n rows of n entries.
    void growDense(int n);
    // Gives the sparse method's per-contact arrays exactly n entries.
    void growSparse(int n);
    // Gives subMatrix and rightVectors (and their row tables) n rows of n entries.
    void growSvd(int n);
    // Room in subMatrix and rightVectors for a clamped block of `clamped` rows,
    // in a problem of `most` contacts.
    void roomForClamped(int clamped, int most);

    // --- The dense methods, Literal and Islands (DenseMethods.cpp) ---
    // Pivots the islands one after another, falling back for all if one fails.
    void solveDense();
    // Fills groups with the islands of the first count contacts (or with all of
    // them as one island in the literal method); returns their number.
    int findIslands();
    // Drives contact d = island[p] until its normal velocity reaches zero or it
    // separates, keeping island[0..p-1] feasible. island lists the size contacts
    // of one island in ascending order. False when the drive cannot finish.
    bool driveToZero(const int* island, int size, int p);
    // The largest step along the direction of driving island[p] and the contact
    // that limits it (-1 for none). Shared by both drives.
    double maxStep(const int* island, int p, int& limiting);
    // Projected Gauss-Seidel over the dense matrix: 10 sweeps from zero forces.
    void solveByIteration();

    // --- Groups: the sparse rows, the groups and their drive (GroupMethod.cpp) ---
    void solveGroups();
    void buildRows();
    int findGroups();
    // Gives drives[0 .. n − 1] room for this step's problem.
    void fitDrives(int n);
    // Pivots group k with the drive's scratch; its counts are the group's work.
    // False when a drive fails (the step then falls back for all groups).
    bool pivotGroup(GroupDrive& drive, int k);
    // Pivots the groups on the workers; returns the first that failed, or -1.
    int pivotGroupsSideBySide(int workers);
    void addCounts(const GroupDrive::Counts& counts);
    bool driveGroup(GroupDrive& drive, const int* group, int size, int p);
    // Whether the group's block of A is exactly symmetric (the group's
    // contacts ascending).
    bool blockSymmetric(const int* group, int size);
    // Zeroes the force step that an iteration of d's drive set: at the members and at d.
    void clearDirection(const GroupDrive& drive, int d);
    // Whether a rebuilt factor of the drive's members is sure to fail its proof.
    bool factorBeyondReach(const GroupDrive& drive) const;
    // Keeps a direction of small Rayleigh quotient in the block of `contacts`
    // (n of them, the direction's entries in their order) for that judgement.
    static void keepSmallDirection(GroupDrive& drive, const int* contacts, int n, const double* direction);
    // A[row][column] from the sparse rows (0 where the row has no such entry).
    double rowEntry(int row, int column) const {
        for (int k = rowStart[at(row)]; k < rowStart[at(row) + 1]; ++k)
            if (rowColumn[at(k)] == column) return rowValue[at(k)];
        return 0.0;
    }
    // Projected Gauss-Seidel over the sparse rows: 10 sweeps from zero forces.
    void solveByIterationSparse();

    // --- Groups: the clamped block of a group (GroupClampedBlock.cpp) ---
    // Solves the clamped block of the group's contacts below p for the direction
    // of driving d; fills forceStep. False when the SVD fails.
    bool solveClampedBlock(GroupDrive& drive, const int* group, int p, int d);
    // Room in the factor for one more member.
    static void roomForMember(GroupDrive& drive);
    // The factor follows the clamped set: a contact joins or leaves.
    void addMember(GroupDrive& drive, int contact);
    void removeMember(GroupDrive& drive, int contact);
    // Rebuilds the factor from the members.
    void refactor(GroupDrive& drive);
    // The spectral cut's kept proof carried on to this block (its contacts'
    // places found from the block's list); false where it does not carry,
    // after which none is kept.
    bool carryCut(GroupDrive& drive, const int* clampedList, int clamped, const double* rightSide, double* work);
    // Scatters row `row` of A into the drive's column by the members' places
    // (the entries between that contact and every member; 0 for members it
    // does not touch). Returns its diagonal entry.
    double memberColumn(GroupDrive& drive, int row);
    // The 1-norm of the members' block of A.
    double memberNorm(const GroupDrive& drive) const;

    bool dense = false;       // whether addEntry writes matrix
    Method active = Method::Groups;
    std::vector<Entry> entries;
    // Sparse rows: row i's columns (ascending, no zero entries) and values are at
    // rowStart[i] .. rowStart[i + 1] - 1.
    std::vector<int> rowStart;
    std::vector<int> rowColumn;
    std::vector<double> rowValue;
    std::vector<int> rowFill;           // scratch of buildRows, then the symmetry check's cursors
    std::vector<int> groupPosition;     // position of each contact within its group
    std::vector<int> memberPosition;    // per contact: its place in its drive's members, or -1
    std::vector<int> blockPlace;        // per contact: its row in the SVD's block while built, or -1
    int svdSize = 0;                    // rows of subMatrix and rightVectors
    // One per worker; drives[0] serves the calling thread.
    std::vector<std::unique_ptr<GroupDrive>> drives;
    // Per group, the work of its pivoting, when groups are pivoted side by side.
    std::vector<GroupDrive::Counts> groupCounts;
    std::vector<int> groupOrder;        // the groups in the order they are handed out
    std::vector<int> chunkStart;        // where in groupOrder each run handed to a worker starts
    // Groups of at least this many contacts are handed out first, each alone.
    static constexpr int largeGroupFrom = 24;
    // Blocks of at least this many rows that the factor cannot take try the
    // pivoted factor before the SVD. Smaller ones keep the SVD: its cost is
    // small there, and the demo, the creature worlds and the example scenes
    // keep their results to the last bit (as with ClampedFactor::largeFrom).
    static constexpr int pivotedSolveFrom = 64;
    int denseSize = 0;            // rows of the dense matrices

    std::vector<double*> subMatrixRows;    // row pointers handed to the SVD, kept in step with
    std::vector<double*> rightVectorRows;  // subMatrix and rightVectors by grow()

    // The islands (dense methods) or groups (Groups) of the current solve, the
    // first islandCount of them valid; sized with the per-contact arrays.
    ContactGroups groups;
};
