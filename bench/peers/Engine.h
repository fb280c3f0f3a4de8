#pragma once

// The one interface the measurement sees of an engine: step it, and ask how its
// creatures move and whether it kept its bodies in the arena. Each adapter owns
// its engine's world; all calls come from the benchmark's one thread.

#include <cmath>

namespace peers {

// The engines, as indices into the per-engine arrays of the contest and the report.
enum EngineKind { ours, box2d, chipmunk, engineKinds };
// The names --engines takes, by kind.
inline constexpr const char* engineNames[engineKinds] = {"ours", "box2d", "chipmunk"};

class Engine {
public:
    virtual ~Engine() = default;
    virtual void step() = 0;
    // Mean speed of the creatures' members, in world units per second.
    virtual double memberSpeed() const = 0;
    // Loose balls and members that left the arena (a peer that lost a body).
    virtual int escaped() const = 0;
    int stepsDone = 0;
    double speedSum = 0.0;  // memberSpeed summed over the samples
    int speedSamples = 0;

    void sampleSpeed() {
        speedSum += memberSpeed();
        ++speedSamples;
    }
    double meanSpeed() const { return speedSamples ? speedSum / speedSamples : std::nan(""); }
};

}  // namespace peers
