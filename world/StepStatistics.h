#pragma once

#include <vector>

class Simulation;

// What the last step of a simulation did, for a read-out beside the picture.
// Read between steps (callers keep it from overlapping a step); it costs a
// few loads, so it may be read as often as a window refreshes.
struct StepStatistics {
    int contacts = 0;      // contacts of the last step
    // Contacts of the largest set the solver had to solve as one problem in
    // the last step: contacts coupled through shared movable bodies (see
    // ContactSolver::SolverStatistics). 0 in a step without contacts.
    int largestGroup = 0;
    long fallBacks = 0;    // steps so far whose contact forces came from the iteration
    int threads = 1;       // the threads a step may use (World::setThreads)
};

// The figures of a World; zeros for any other simulation.
StepStatistics stepStatistics(const Simulation& simulation);

// Every creature's controller outputs, creature after creature in the order
// the bodies were added, into outputs (replacing its contents); returns the
// number of creatures. Each creature gives Creature's controller outputCount
// values. Nothing for a simulation that is not a World.
int creatureOutputs(const Simulation& simulation, std::vector<float>& outputs);

// The inputs of creature number `creature` (0 first, counted as
// creatureOutputs counts them) as its controller last received them, into
// inputs (replacing its contents). Empty when there is no such creature or its
// controller takes no inputs (the random one).
void creatureInputs(const Simulation& simulation, int creature, std::vector<float>& inputs);
