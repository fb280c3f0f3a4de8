#pragma once

#include <vector>

#include "dynamics/Contact.h"

// Finds one normal force per contact such that no contact closes further, forces
// only push, and a force is non-zero only where its contact stays closed: the
// linear complementarity problem a = A f + b, f >= 0, a >= 0, f·a = 0.
//
// Solved by Dantzig's principal pivoting in the form Baraff gave for frictionless
// contact: contacts are driven one at a time, in index order, until their normal
// velocity reaches zero or they separate, keeping every earlier contact feasible.
// The sub-systems go through the SVD least-squares solve. Contacts linked through
// the movable bodies they share form islands that do not act on each other; the
// islands are pivoted one after another, each on its own. If a drive fails, the
// whole step falls back to a projected Gauss-Seidel iteration. A penalty
// proportional to each contact's overlap is added before the forces are stored.
//
// Arrays only grow, to exactly the largest contact count seen; a step with no
// more contacts than that allocates nothing. Used only from within the world step.
class ContactSolver {
public:
    enum State : int { Clamped = 0, Free = 1, Dropped = 2 };
    using Matrix = std::vector<std::vector<double>>;

    Matrix matrix;                       // A, allocated x allocated
    std::vector<double> freeVelocity;    // b
    std::vector<double> singularValues;  // of the clamped block; then the sub-system's solution
    std::vector<double> work;            // scratch of the decomposition and back-substitution
    Matrix rightVectors;                 // V of the decomposition
    ContactList& contactList;            // not owned: the world's contact list
    int count = 0;                       // contacts of the current step
    int allocated = 0;                   // contacts the arrays are sized for
    Matrix subMatrix;                    // clamped block of A, replaced by U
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
    // first count rows and entries of matrix, freeVelocity and forces.
    void prepare();
    // Solves for the first count contacts; the result is in forces.
    void solve();
    // forces[i] += overlapGain * overlap, then writes each force into its contact and both sides.
    void storeForces();

    // Whether the last solve() fell back to the iteration (for tests and statistics).
    bool usedIteration = false;
    // Islands the last solve() pivoted separately (for tests and statistics).
    int islandCount = 0;
    // Whether solve() splits the problem into islands. Off, every contact is
    // pivoted as one problem: the reference the split is checked against.
    bool splitIslands = true;

private:
    // forces = 0, normalVelocity = freeVelocity, zeroSteps = 0 for the first count contacts.
    void reset();
    // Fills islandOrder and islandEnd with the islands of the first count contacts
    // (or with all of them as one island when splitIslands is off); returns their number.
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
    // Replaces every array by one for exactly n contacts (n > allocated).
    void grow(int n);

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
