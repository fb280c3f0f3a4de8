#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "scene/SceneRun.h"

class Creature;

// What Python's tokworld.World holds: a SceneRun and the lock that keeps two
// Python threads from using one world at once. The lock is never waited for
// while the GIL is held (a thread that finds it taken lets the GIL go first),
// so a thread stepping with the GIL released can always take the GIL back.
//
// Every method is called from Python with the GIL held.
class PyWorld {
public:
    // seed: 1 to 4294967295, or 0 for the scene's seed, else the clock in
    // seconds, as the headless tool chooses. traceEvery 0: no trace.
    PyWorld(Scene scene, unsigned int seed, std::uint64_t traceEvery, bool measures);

    // n steps with the GIL released; Ctrl-C (a pending signal) ends them
    // between two steps with the signal's exception.
    void step(std::uint64_t n);

    std::uint64_t steps();
    std::size_t pendingMouseEvents();
    double time();
    unsigned int seed() const { return run.seed(); }
    double dt();

    std::size_t bodyCount();
    std::size_t creatureCount();
    std::vector<std::string> bodyNames();
    std::vector<std::string> bodyKinds();

    // Copies of the leaf bodies' state, in the trace's order.
    pybind11::array_t<double> positions();
    pybind11::array_t<double> angles();
    pybind11::array_t<double> velocities();
    pybind11::array_t<double> angularVelocities();
    pybind11::array_t<double> state();

    std::size_t contactCount();
    pybind11::dict contacts();

    pybind11::array_t<float> inputs(long creature);
    pybind11::array_t<float> outputs(long creature);
    // The input vector as the creature stands now, its clock at the world's time.
    pybind11::array_t<float> sense(long creature);
    std::string controllerKind(long creature);
    void setOutputs(long creature, pybind11::array_t<float, pybind11::array::forcecast> values);
    pybind11::array_t<double> centre(long creature);
    pybind11::array_t<double> heading(long creature);

    pybind11::array_t<double> touch(long body);
    pybind11::list touchReadings();

    void mouse(const std::string& action, double x, double y);

    void addBodies(const std::string& sceneText);

    std::string solver();
    void setSolver(const std::string& name);
    int threads();
    void setThreads(long threads);

    std::string trace();
    bool tracing();
    std::string svg(const std::string& debugViews);
    // The SVG picture's pixels: (400, 600, 3) uint8, rows top to bottom.
    pybind11::array_t<std::uint8_t> rgb(const std::string& debugViews);
    std::string measuresJson();
    bool measuring();
    std::string sceneText();

private:
    std::mutex mutex;
    SceneRun run;
    std::vector<Creature*> creatures;  // not owned: the world's top-level creatures in order

    // Holds mutex for its lifetime; waits for it with the GIL released.
    class Guard {
    public:
        explicit Guard(std::mutex& mutex);
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { lock.unlock(); }

    private:
        std::unique_lock<std::mutex> lock;
    };

    void findCreatures();
    Creature& creatureAt(long index);
    const Body& leafAt(long index);
};

// Reads seed as the headless tool's --seed: 0 to 4294967295 (0: the scene's
// seed, else the clock). Throws std::invalid_argument otherwise.
unsigned int checkedSeed(long long seed);
