#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Creature;
class World;

// Formats the trace: one JSON object per recorded step, on one line, with
//   "step"        steps taken so far,
//   "time"        simulated seconds,
//   "contacts"    entries in the step's contact list,
//   "bodies"      per leaf body in registration order [x, y, angle, vx, vy, angularVelocity],
//   "controllers" per creature in the world's order the outputs its control read in the step.
// Numbers are printed in their shortest form that reads back to the same double;
// controller outputs are floats, printed as the double of the same value, so
// they read back exactly too.
class TraceWriter {
public:
    // Finds the world's creatures; the world must outlive the writer.
    explicit TraceWriter(const World& world);

    // Keeps the outputs that the creatures' control is about to read. Call
    // before the step that will be recorded: control steps the controller after
    // reading, so afterwards the outputs are already those of the next step.
    void captureControllerOutputs();

    // The record of the step just taken, without the line break.
    std::string line(std::uint64_t step) const;

    // Appends x in the shortest form that reads back to the same double, laid out
    // as JSON numbers have always been in the trace: plain decimals ("0.5", "2.0",
    // "0.0001") for decimal exponents from -4 to 15, otherwise "1.5e-05" or
    // "1e+20"; -0.0 keeps its sign; a non-finite value gives "null".
    static void appendNumber(std::string& out, double x);

private:
    const World& world;
    std::vector<const Creature*> creatures;
    std::vector<std::vector<float>> outputs;  // one per creature, as captured
};
