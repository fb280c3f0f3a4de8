/*
 * Puts a running scene in Python's hands: the run is stepped, changed and read here, and results
 * leave as freshly allocated arrays, so what Python holds does not change with later steps. Entry
 * points take a Guard on the world's mutex first; findCreatures, creatureAt and leafAt take none
 * and rely on their caller's. The mutex is not recursive, so a guarded method must not call
 * another one on the same world. Per-body results follow the order of leafBodies, so one index
 * means the same body in all of them, while creature indices refer to the separate cached list
 * that findCreatures rebuilds.
 */
#include "PyWorld.h"

#include "RasterPainter.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <typeinfo>

#include "bodies/Ball.h"
#include "bodies/Border.h"
#include "bodies/Capsule.h"
#include "dynamics/Creature.h"
#include "dynamics/ExternalController.h"
#include "dynamics/NeuralController.h"
#include "dynamics/OscillatorController.h"
#include "scene/InputError.h"
#include "scene/SceneSession.h"
#include "world/World.h"

namespace py = pybind11;

namespace {

// Steps taken with the GIL released between two looks for a pending signal:
// a look costs the GIL's round trip, a fraction of a microsecond, against
// tens of microseconds per step.
constexpr std::uint64_t stepsPerSignalCheck = 256;

// Zero means that the caller chose no seed. With 7 given and 5 in the scene the result is 7; with
// 0 given it is 5; with neither, the clock decides and runs differ. A scene that states seed 0
// does get 0, since only the presence of its seed is tested.
unsigned int chosenSeed(const Scene& scene, unsigned int seed) {
    if (seed != 0) return seed;
    return scene.seed ? *scene.seed : SceneSession::clockSeed();
}

// A fresh C-ordered array of the given shape, for the caller to fill.
template <typename T>
py::array_t<T> freshArray(std::initializer_list<py::ssize_t> shape) {
    // The new array's memory is not cleared, so every element has to be written before it goes to
    // Python.
    return py::array_t<T>(std::vector<py::ssize_t>(shape));
}

// An empty list gets its own wording because count - 1 is unsigned and would wrap to a huge
// number. Index 3 of 3 creatures reads "creature: got 3; expected an index from 0 to 2".
std::string indexProblem(const char* what, long index, std::size_t count) {
    return std::string(what) + ": got " + std::to_string(index) + "; expected an index from 0 to " +
           (count == 0 ? std::string("-1 (there are none)") : std::to_string(count - 1));
}

}  // namespace

// Takes a wider signed type so that the range is tested before narrowing. Otherwise 4294967296
// would wrap to 0, which chosenSeed reads as no seed at all, and -1 would become the largest seed.
unsigned int checkedSeed(long long seed) {
    if (seed < 0 || seed > static_cast<long long>(std::numeric_limits<unsigned int>::max()))
        throw std::invalid_argument("seed: got " + std::to_string(seed) +
                                    "; expected a whole number from 0 to " +
                                    std::to_string(std::numeric_limits<unsigned int>::max()));
    return static_cast<unsigned int>(seed);
}

// An uncontended world is locked at once, with no GIL round trip.
PyWorld::Guard::Guard(std::mutex& mutex) : lock(mutex, std::try_to_lock) {
    if (lock.owns_lock()) return;
    // Another thread has the world; it may need the GIL to finish, so wait
    // for the world without holding the GIL.
    py::gil_scoped_release release;
    // On return this thread owns the world and then waits for the GIL again. That cannot deadlock
    // with another Guard: a thread that holds the GIL and finds the world taken lets the GIL go
    // before it waits.
    lock.lock();
}

// The scene is copied for the run, not moved, because chosenSeed reads it in the same argument
// list and the order in which arguments are evaluated is unspecified.
PyWorld::PyWorld(Scene scene, unsigned int seed, std::uint64_t traceEvery, bool measures)
    : run(Scene(scene), chosenSeed(scene, seed), traceEvery, measures) {
    findCreatures();
}

// Fills the cache behind all creature indices, in the order of the world's bodies. The pointers
// are borrowed from the world, so this has to run again after bodies are added. The caller holds
// the Guard, except in the constructor, where no other thread can know the object yet.
void PyWorld::findCreatures() {
    creatures.clear();
    for (Body* body : run.world().bodies)
        if (auto* creature = dynamic_cast<Creature*>(body)) creatures.push_back(creature);
}

// The Guard outlives the inner block, so the world stays locked for all n steps while other Python
// threads run. Their calls on this world wait until the whole batch ends.
void PyWorld::step(std::uint64_t n) {
    Guard guard(mutex);
    bool interrupted = false;
    {
        py::gil_scoped_release release;
        for (std::uint64_t i = 0; i < n; ++i) {
            run.step();
            // The last step is left out, since control is about to return to Python anyway: n =
            // 600 looks after steps 256 and 512, n = 256 not at all.
            if ((i + 1) % stepsPerSignalCheck == 0 && i + 1 < n) {
                py::gil_scoped_acquire acquire;
                // A nonzero result means that a signal handler raised, for example
                // KeyboardInterrupt, and that the Python exception is now pending.
                if (PyErr_CheckSignals() != 0) {
                    interrupted = true;
                    break;
                }
            }
        }
    }
    // Thrown only after the release scope has closed, because picking up the pending exception
    // needs the GIL. The steps already taken stay, so steps() tells how far the run got.
    if (interrupted) throw py::error_already_set();
}

std::uint64_t PyWorld::steps() {
    Guard guard(mutex);
    return run.steps();
}

std::size_t PyWorld::pendingMouseEvents() {
    Guard guard(mutex);
    return run.pendingMouseEvents();
}

double PyWorld::time() {
    Guard guard(mutex);
    return run.world().time;
}

double PyWorld::dt() {
    Guard guard(mutex);
    return run.world().dt;
}

// Equals the number of rows in positions(), state() and the like, and is the upper bound for the
// index given to touch().
std::size_t PyWorld::bodyCount() {
    Guard guard(mutex);
    return run.world().leafBodies.size();
}

std::size_t PyWorld::creatureCount() {
    Guard guard(mutex);
    return creatures.size();
}

std::vector<std::string> PyWorld::bodyNames() {
    Guard guard(mutex);
    std::vector<std::string> names;
    for (const Body* b : run.world().leafBodies) names.push_back(b->name);
    return names;
}

// Entry i describes the same body as row i of positions(). A type that none of the casts
// recognises is reported as "body".
std::vector<std::string> PyWorld::bodyKinds() {
    Guard guard(mutex);
    std::vector<std::string> kinds;
    for (const Body* b : run.world().leafBodies) {
        if (dynamic_cast<const Ball*>(b))
            kinds.emplace_back("ball");
        else if (dynamic_cast<const Capsule*>(b))
            kinds.emplace_back("capsule");
        else if (dynamic_cast<const Border*>(b))
            kinds.emplace_back("border");
        else
            kinds.emplace_back("body");
    }
    return kinds;
}

namespace {

// A fresh array of `columns` numbers per leaf body (one axis fewer for a
// single column), each row written by row(body, out).
template <class Row>
py::array_t<double> leafArray(const std::vector<Body*>& leaves, py::ssize_t columns, Row row) {
    const auto count = static_cast<py::ssize_t>(leaves.size());
    // Five bodies with six columns give shape (5, 6), but with one column (5,), so that angles
    // come out flat.
    auto out = columns == 1 ? freshArray<double>({count}) : freshArray<double>({count, columns});
    double* p = out.mutable_data();
    for (const Body* b : leaves) {
        row(*b, p);
        // Rows lie one after another in C order, so row() must write exactly `columns` numbers:
        // fewer leave unset memory, more run into the next row.
        p += columns;
    }
    return out;
}

}  // namespace

py::array_t<double> PyWorld::positions() {
    Guard guard(mutex);
    return leafArray(run.world().leafBodies, 2, [](const Body& b, double* p) {
        p[0] = b.position.x;
        p[1] = b.position.y;
    });
}

py::array_t<double> PyWorld::angles() {
    Guard guard(mutex);
    return leafArray(run.world().leafBodies, 1, [](const Body& b, double* p) { p[0] = b.angle; });
}

py::array_t<double> PyWorld::velocities() {
    Guard guard(mutex);
    return leafArray(run.world().leafBodies, 2, [](const Body& b, double* p) {
        p[0] = b.velocity.x;
        p[1] = b.velocity.y;
    });
}

py::array_t<double> PyWorld::angularVelocities() {
    Guard guard(mutex);
    return leafArray(run.world().leafBodies, 1, [](const Body& b, double* p) { p[0] = b.angularVelocity; });
}

// Columns are x, y, angle, x velocity, y velocity and angular velocity. All come from one moment
// under one Guard, whereas separate calls for positions and velocities could have another thread's
// step between them.
py::array_t<double> PyWorld::state() {
    Guard guard(mutex);
    return leafArray(run.world().leafBodies, 6, [](const Body& b, double* p) {
        p[0] = b.position.x;
        p[1] = b.position.y;
        p[2] = b.angle;
        p[3] = b.velocity.x;
        p[4] = b.velocity.y;
        p[5] = b.angularVelocity;
    });
}

std::size_t PyWorld::contactCount() {
    Guard guard(mutex);
    return run.world().contactList.size();
}

// Row k of each of the four arrays belongs to the same contact. The write pointers advance in
// step, so every contact must write its full share to each of them. Without contacts the arrays
// are empty but keep their axes, such as (0, 2).
py::dict PyWorld::contacts() {
    Guard guard(mutex);
    const ContactList& list = run.world().contactList;
    const auto m = static_cast<py::ssize_t>(list.size());
    auto points = freshArray<double>({m, 2});
    auto normals = freshArray<double>({m, 2});
    auto forces = freshArray<double>({m});
    auto bodies = freshArray<std::int64_t>({m, 2});
    double* pp = points.mutable_data();
    double* pn = normals.mutable_data();
    double* pf = forces.mutable_data();
    std::int64_t* pb = bodies.mutable_data();
    for (const Contact& c : list) {
        // The arm is relative to the body's position, so adding the two gives the contact point in
        // world coordinates.
        const Vec2 at = c.first->body->position + c.first->arm;
        *pp++ = at.x;
        *pp++ = at.y;
        *pn++ = c.first->normal.x;
        *pn++ = c.first->normal.y;
        *pf++ = c.force;
        *pb++ = run.leafIndex(c.first->body);
        *pb++ = c.second ? run.leafIndex(c.second->body) : -1;
    }
    py::dict out;
    out["points"] = points;
    out["normals"] = normals;
    out["forces"] = forces;
    out["bodies"] = bodies;
    return out;
}

// Negative indices are refused, not counted from the end as in Python lists, and are tested before
// the cast, which would turn them into huge numbers. pybind11 turns the exception into IndexError.
// The reference is to be used only while the caller's Guard is held.
Creature& PyWorld::creatureAt(long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= creatures.size())
        throw std::out_of_range(indexProblem("creature", index, creatures.size()));
    return *creatures[static_cast<std::size_t>(index)];
}

const Body& PyWorld::leafAt(long index) {
    const auto& leaves = run.world().leafBodies;
    if (index < 0 || static_cast<std::size_t>(index) >= leaves.size())
        throw std::out_of_range(indexProblem("body", index, leaves.size()));
    return *leaves[static_cast<std::size_t>(index)];
}

// Copies what the active controller holds now and computes nothing; sense() is the call that takes
// a new reading.
py::array_t<float> PyWorld::inputs(long creature) {
    Guard guard(mutex);
    const std::vector<float>& values = creatureAt(creature).activeController().inputs;
    auto out = freshArray<float>({static_cast<py::ssize_t>(values.size())});
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

py::array_t<float> PyWorld::outputs(long creature) {
    Guard guard(mutex);
    const std::vector<float>& values = creatureAt(creature).activeController().outputs;
    auto out = freshArray<float>({static_cast<py::ssize_t>(values.size())});
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

py::array_t<float> PyWorld::sense(long creature) {
    Guard guard(mutex);
    const Creature& c = creatureAt(creature);
    auto out = freshArray<float>({static_cast<py::ssize_t>(c.inputCount())});
    // Reads the senses at the world's present time straight into the new array, without going
    // through the controller's stored inputs.
    c.sense(out.mutable_data(), run.world().time);
    return out;
}

std::string PyWorld::controllerKind(long creature) {
    Guard guard(mutex);
    const Controller& c = creatureAt(creature).activeController();
    if (dynamic_cast<const ExternalController*>(&c)) return "external";
    if (dynamic_cast<const OscillatorController*>(&c)) return "oscillator";
    if (dynamic_cast<const NeuralController*>(&c)) return "neural";
    // The fallback for whatever the casts above do not match, so a new kind of controller needs
    // its own test here or it is reported as random.
    return "random";
}

void PyWorld::setOutputs(long creature, py::array_t<float, py::array::forcecast> values) {
    Guard guard(mutex);
    Creature& c = creatureAt(creature);
    auto* external = dynamic_cast<ExternalController*>(&c.activeController());
    if (!external)
        throw std::invalid_argument("creature " + std::to_string(creature) +
                                    ": its controller is not external; only an external "
                                    "controller's outputs can be set");
    // Tested before shape(0) is read: a bare number has no first axis, and for a table that axis
    // would not be the count of numbers.
    if (values.ndim() != 1)
        throw std::invalid_argument("outputs: expected a flat sequence of " +
                                    std::to_string(Creature::controlOutputs) + " numbers");
    external->setOutputs(values.data(), static_cast<std::size_t>(values.shape(0)));
}

// The plain mean of the members' positions, with no weighting by mass or size: members at x = 1, 2
// and 6 give 3.
py::array_t<double> PyWorld::centre(long creature) {
    Guard guard(mutex);
    const Creature& c = creatureAt(creature);
    Vec2 sum;
    for (const Body* ball : c.members) sum = sum + ball->position;
    const double n = static_cast<double>(c.members.size());
    auto out = freshArray<double>({2});
    out.mutable_data()[0] = sum.x / n;
    out.mutable_data()[1] = sum.y / n;
    return out;
}

py::array_t<double> PyWorld::heading(long creature) {
    Guard guard(mutex);
    const Vec2 h = creatureAt(creature).heading();
    auto out = freshArray<double>({2});
    out.mutable_data()[0] = h.x;
    out.mutable_data()[1] = h.y;
    return out;
}

// The index counts leaf bodies, not creatures, and the length of the result is that body's own
// number of sensors.
py::array_t<double> PyWorld::touch(long body) {
    Guard guard(mutex);
    const std::vector<double>& readings = leafAt(body).sensors;
    auto out = freshArray<double>({static_cast<py::ssize_t>(readings.size())});
    std::copy(readings.begin(), readings.end(), out.mutable_data());
    return out;
}

// A list of arrays, not one table, because each array is as long as its own body's sensor list.
// Entry i matches touch(i).
py::list PyWorld::touchReadings() {
    Guard guard(mutex);
    py::list out;
    for (const Body* b : run.world().leafBodies) {
        auto readings = freshArray<double>({static_cast<py::ssize_t>(b->sensors.size())});
        std::copy(b->sensors.begin(), b->sensors.end(), readings.mutable_data());
        out.append(readings);
    }
    return out;
}

void PyWorld::mouse(const std::string& action, double x, double y) {
    Guard guard(mutex);
    // The window's and the scene file's limits: a cursor far outside them
    // would pull a held body with an unbounded force.
    constexpr double limit = 1e6;
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with values out of range.
    if (!(std::fabs(x) <= limit) || !(std::fabs(y) <= limit))
        throw std::invalid_argument("mouse position: got (" + std::to_string(x) + ", " +
                                    std::to_string(y) +
                                    "); expected numbers from -1000000 to 1000000");
    // Stamped for the coming step: after 10 steps the event says 11. The move action is only a
    // starting value; the chain below sets the real one or throws, before anything reaches the
    // world.
    MouseEvent event{run.steps() + 1, MouseAction::move, static_cast<float>(x),
                     static_cast<float>(y)};
    if (action == "down")
        event.action = MouseAction::leftDown;
    else if (action == "move")
        event.action = MouseAction::move;
    else if (action == "up")
        event.action = MouseAction::leftUp;
    else if (action == "rightDown")
        event.action = MouseAction::rightDown;
    else if (action == "rightUp")
        event.action = MouseAction::rightUp;
    else
        throw std::invalid_argument("mouse action: got \"" + action +
                                    "\"; expected down, move, up, rightDown or rightUp");
    applyMouseEvent(run.world(), event);
}

// The text is parsed in full before the run is touched, so a scene that is refused leaves the
// world as it was.
void PyWorld::addBodies(const std::string& sceneText) {
    Guard guard(mutex);
    const Scene extra = Scene::fromText(sceneText, "body");
    run.addBodies(extra);
    // Without this, creatures that came with the new bodies would have no index.
    findCreatures();
}

std::string PyWorld::solver() {
    Guard guard(mutex);
    return run.solver();
}

void PyWorld::setSolver(const std::string& name) {
    Guard guard(mutex);
    if (!run.setSolver(name))
        throw std::invalid_argument("solver: got \"" + name + "\"; expected " +
                                    SceneRun::solverNames);
}

int PyWorld::threads() {
    Guard guard(mutex);
    return run.world().threads();
}

// The range is tested on the long, before the cast to int could change the value.
void PyWorld::setThreads(long threads) {
    Guard guard(mutex);
    if (threads < 1 || threads > World::maxThreads)
        throw std::invalid_argument("threads: got " + std::to_string(threads) + "; expected 1 to " +
                                    std::to_string(World::maxThreads));
    run.world().setThreads(static_cast<int>(threads));
}

std::string PyWorld::trace() {
    Guard guard(mutex);
    return run.trace();
}

bool PyWorld::tracing() {
    Guard guard(mutex);
    return run.tracing();
}

namespace {
// An empty list leaves the default views and skips the parser. Otherwise parse fills views and
// returns a description of the problem, where an empty one means success.
DebugViews parsedViews(const std::string& list) {
    DebugViews views;
    if (!list.empty()) {
        const std::string problem = DebugViews::parse(list, views);
        if (!problem.empty()) throw std::invalid_argument("debug_views: " + problem);
    }
    return views;
}
}  // namespace

std::string PyWorld::svg(const std::string& debugViews) {
    Guard guard(mutex);
    return run.svg(parsedViews(debugViews));
}

py::array_t<std::uint8_t> PyWorld::rgb(const std::string& debugViews) {
    // Parsed before the painter is made, so a bad name fails without any drawing.
    Guard guard(mutex);
    const DebugViews views = parsedViews(debugViews);
    RasterPainter painter(600, 400, 0, 400, 100.0f);
    run.world().draw(painter);
    // Drawn after the world, so that the views lie on top of the bodies.
    drawDebugViews(run.world(), painter, views);
    // Rows come first, as image libraries expect: height, width, then three bytes per pixel. The
    // copy below relies on pixels() having just that size and order.
    auto out = freshArray<std::uint8_t>({painter.height(), painter.width(), 3});
    std::copy(painter.pixels().begin(), painter.pixels().end(), out.mutable_data());
    return out;
}

std::string PyWorld::measuresJson() {
    Guard guard(mutex);
    // Whether measures are kept is settled when the world is built, so asking a world without them
    // is an error, not an empty result.
    if (!run.measuring())
        throw std::invalid_argument("this world keeps no measures: build it with measures=True");
    return run.measuresJson();
}

bool PyWorld::measuring() {
    Guard guard(mutex);
    return run.measuring();
}

std::string PyWorld::sceneText() {
    Guard guard(mutex);
    return run.scene().toText();
}
