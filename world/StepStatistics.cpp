/*
 * Reads figures and controller values out of a World without changing it. Each function casts the
 * Simulation down to World and gives an empty or default result if that fails.
 */
#include "world/StepStatistics.h"

#include "dynamics/solver/ContactSolver.h"
#include "dynamics/Creature.h"
#include "world/World.h"

StepStatistics stepStatistics(const Simulation& simulation) {
    StepStatistics figures;
    const auto* world = dynamic_cast<const World*>(&simulation);
    if (!world) return figures;
    // The list keeps the last step's contacts until the next step's beginStep clears it.
    figures.contacts = static_cast<int>(world->contactList.size());
    // A step without contacts never calls the solver, whose figures then still
    // describe an earlier step.
    if (world->hasContacts) figures.largestGroup = world->solver->statistics.largestGroup;
    // A running total, so it needs no guard for a step without contacts.
    figures.fallBacks = world->solver->statistics.fallBacks;
    figures.threads = world->threads();
    return figures;
}

int creatureOutputs(const Simulation& simulation, std::vector<float>& outputs) {
    outputs.clear();
    const auto* world = dynamic_cast<const World*>(&simulation);
    if (!world) return 0;
    int creatures = 0;
    for (const Body* body : world->bodies) {
        const auto* creature = dynamic_cast<const Creature*>(body);
        if (!creature) continue;
        const std::vector<float>& values = creature->activeController().outputs;
        // Values are joined without separators, so a caller must know each creature's share to
        // split them.
        outputs.insert(outputs.end(), values.begin(), values.end());
        ++creatures;
    }
    return creatures;
}

void creatureInputs(const Simulation& simulation, int creature, std::vector<float>& inputs) {
    inputs.clear();
    const auto* world = dynamic_cast<const World*>(&simulation);
    if (!world || creature < 0) return;
    int index = 0;
    for (const Body* body : world->bodies) {
        const auto* found = dynamic_cast<const Creature*>(body);
        if (!found) continue;
        // Only creatures advance index: with bodies wall, creature, wall, creature, number 1 picks
        // the fourth body.
        if (index++ == creature) {
            inputs = found->activeController().inputs;
            return;
        }
    }
}
