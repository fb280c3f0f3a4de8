#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bodies/Vec2.h"

class Creature;
class World;

// What each creature did over a run, taken from the world after every step.
// Only reads the world, so a run with measures steps exactly as one without.
//
// A creature's centre is the mean of its ring balls' positions, its heading
// the creature's own (from the centre through the mouth). Times are simulated
// seconds, lengths world units, angles radians counter-clockwise.
class RunMeasures {
public:
    // A vector's length; not finite when a component is not (Vec2::length
    // gives 0 for (NaN, 0), which would hide a broken run in the measures).
    static double lengthOf(const Vec2& v) { return std::hypot(v.x, v.y); }

    // One creature's totals so far.
    struct CreatureTotals {
        Vec2 start;               // centre when the measures began
        Vec2 centre;              // centre after the last step
        double pathLength = 0.0;  // sum of the centre's moves, one per step
        double headingChange = 0.0;  // signed turning of the heading, summed step by step
        double wallContactTime = 0.0;  // seconds of the steps after which a ball touched a wall
        std::array<double, 5> outputSums{};  // the controller's outputs, summed over the steps
        double work = 0.0;        // sum of 0.5·out[1] + 0.5·|out[2] − out[3]| over the steps

        Vec2 displacement() const { return centre - start; }
        double distance() const { return lengthOf(displacement()); }
    };

    // Finds the world's top-level creatures and records where each starts.
    // Construct before the first step to be measured; the world must outlive
    // the measures and keep its creatures.
    explicit RunMeasures(const World& world);

    // Takes the step just made into account. Call after every step.
    void afterStep();

    std::uint64_t steps() const { return stepCount; }
    // Simulated seconds since the measures began.
    double time() const;
    // In the world's order of top-level bodies.
    const std::vector<CreatureTotals>& creatures() const { return totals; }

    // The measures as one JSON object and a line break, numbers in the trace's
    // shortest round-trip form, so that the same run gives the same bytes.
    // seed and sceneDigest only identify the run; means over no steps are 0.
    std::string toJson(unsigned int seed, std::string_view sceneDigest) const;

    // FNV-1a (64 bits) of a scene's canonical text as 16 lower-case hex digits:
    // a short name under which runs of one scene can be compared.
    static std::string sceneDigest(std::string_view sceneText);

private:
    const World& world;
    std::vector<const Creature*> bodies;  // not owned; parallel to totals
    std::vector<CreatureTotals> totals;
    std::vector<Vec2> headings;  // each creature's heading after the last step
    double startTime;     // the world's clock when the measures began
    std::uint64_t stepCount = 0;
};
