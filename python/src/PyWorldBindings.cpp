/*
 * Exposes the simulation class to Python by tying Python names to its member functions, along with
 * the text that Python's help shows. For each call pybind11 converts the arguments, runs the
 * member function on the C++ object and converts the result back. The lists of strings depend on
 * pybind11/stl.h for this: without that include the code would still compile, but reading
 * body_names would raise TypeError. The state lives in the PyWorld object and nothing is cached
 * here, so each read of a property runs its getter again.
 */
#include "PyWorldBindings.h"

#include <pybind11/stl.h>

#include "PyWorld.h"

namespace py = pybind11;

// Has to run before a PyWorld is handed to Python, since pybind11 can only convert a class it has
// registered. The class gets no py::init, so World() raises TypeError in Python and worlds come
// from the module's factory functions. Those return std::unique_ptr, the holder py::class_ uses by
// default, so the Python object owns its world and destroys it with the last reference. The
// strings in py::arg are Python keyword names: renaming one breaks callers that write it out, as
// in set_outputs(creature=0, values=v).
void bindWorld(py::module_& m) {
    // No entry has a call guard that releases the GIL, because the methods expect to be entered
    // with it held and many of them build arrays, dicts or lists; step gives it up by itself. The
    // parameter types make the first check: step takes an unsigned count, so step(-1) raises
    // TypeError before any C++ runs, while step(50) covers 50 × 0.02 = 1 simulated second.
    // Assigning to a read-only property raises AttributeError; solver and threads have setters, so
    // world.threads = 4 calls setThreads(4).
    py::class_<PyWorld>(m, "World", R"doc(
A Tok World simulation: bodies, creatures and their controllers, stepped
0.02 simulated seconds at a time, exactly as ``tokworld-headless`` steps the
same scene with the same seed.

Make one with :func:`tokworld.demo`, :func:`tokworld.from_file` or
:func:`tokworld.from_dict`. Leaf bodies (the simple bodies: walls, balls,
capsules, the balls of creatures and compound bodies) are numbered in the
trace's order; creatures in the order of the scene.

A world may be used from any thread; :meth:`step` lets other Python threads
run meanwhile, and different worlds share nothing, so worlds stepped on
different threads at once give the same results as one after another.
)doc")
        .def("step", &PyWorld::step, py::arg("n") = 1, R"doc(
Takes ``n`` steps (0.02 s each). The scene's scripted mouse events are applied
before their steps. Other Python threads run meanwhile (the GIL is released);
Ctrl-C interrupts between two steps. Raises :class:`tokworld.SimulationError`
when a body's state stops being finite (the world then refuses further steps).
)doc")
        .def_property_readonly("steps", &PyWorld::steps, "Steps taken since the world was built.")
        .def_property_readonly("pending_mouse_events", &PyWorld::pendingMouseEvents,
                               "The scene's scripted mouse events not applied yet.")
        .def_property_readonly("time", &PyWorld::time, "Simulated seconds since the world was built.")
        .def_property_readonly("dt", &PyWorld::dt, "Simulated seconds per step.")
        .def_property_readonly("seed", &PyWorld::seed, "The seed of the creatures' random controllers.")
        .def_property_readonly("body_count", &PyWorld::bodyCount, "Number of leaf bodies.")
        .def_property_readonly("creature_count", &PyWorld::creatureCount, "Number of creatures.")
        .def_property_readonly("body_names", &PyWorld::bodyNames,
                               "Each leaf body's name (\"\" for a creature's balls).")
        .def_property_readonly("body_kinds", &PyWorld::bodyKinds,
                               "Each leaf body's shape: \"ball\", \"capsule\" or \"border\".")
        .def_property_readonly("positions", &PyWorld::positions,
                               "Leaf bodies' centres, float64 array of shape (n, 2), world units, y up.")
        .def_property_readonly("angles", &PyWorld::angles,
                               "Leaf bodies' angles, float64 array of shape (n,), radians counter-clockwise.")
        .def_property_readonly("velocities", &PyWorld::velocities,
                               "Leaf bodies' velocities, float64 array of shape (n, 2), units per second.")
        .def_property_readonly("angular_velocities", &PyWorld::angularVelocities,
                               "Leaf bodies' angular velocities, float64 array of shape (n,), radians per second.")
        .def_property_readonly("state", &PyWorld::state, R"doc(
Every leaf body's ``[x, y, angle, vx, vy, angular velocity]``: a float64 array
of shape (n, 6), the rows of the trace's ``"bodies"``.
)doc")
        .def_property_readonly("contact_count", &PyWorld::contactCount,
                               "Contacts found in the last step (the trace's \"contacts\").")
        .def("contacts", &PyWorld::contacts, R"doc(
The contacts of the last step, as a dict of arrays with one row per contact:
``points`` (m, 2) where the bodies touch, ``normals`` (m, 2) unit normals
from the second body towards the first, ``forces`` (m,) the solved normal
forces, and ``bodies`` (m, 2) int64 leaf indices of the first and second body
(-1 when a contact has only one).
)doc")
        .def("inputs", &PyWorld::inputs, py::arg("creature"), R"doc(
The creature's input vector as its controller last read it (float32): touch
readings of its balls in ring order, heading (cos, sin), the centre's velocity
in its own frame, the stretch of its 44 springs and the clock (sin, cos).
Empty for the random controller, which reads nothing.
)doc")
        .def("sense", &PyWorld::sense, py::arg("creature"), R"doc(
The creature's input vector (as :meth:`inputs` orders it) worked out from the
world as it stands now, its clock at the world's time; the touch readings are
those of the last step. Any controller kind, the random one included.
)doc")
        .def("outputs", &PyWorld::outputs, py::arg("creature"), R"doc(
The creature's five controller outputs (float32; mouth, thrust, roll
counter-clockwise, roll clockwise, unused) that its next control will read.
)doc")
        .def("controller_kind", &PyWorld::controllerKind, py::arg("creature"),
             "\"random\", \"oscillator\", \"neural\" or \"external\".")
        .def("set_outputs", &PyWorld::setOutputs, py::arg("creature"), py::arg("values"), R"doc(
Sets the five outputs of a creature driven by an external controller, each
clamped to [0, 1]; they act from the next step on and stay until set again.
Raises ValueError for another controller, a wrong count or a NaN.
)doc")
        .def("centre", &PyWorld::centre, py::arg("creature"),
             "The mean of the creature's ring balls' positions, shape (2,).")
        .def("heading", &PyWorld::heading, py::arg("creature"),
             "The creature's unit heading, from its centre through its mouth, shape (2,).")
        .def("touch", &PyWorld::touch, py::arg("body"),
             "A leaf body's touch-sensor readings in [0, 1] (float64; empty without sensors).")
        .def("touch_readings", &PyWorld::touchReadings,
             "Every leaf body's touch readings, a list of arrays in leaf order.")
        .def("mouse", &PyWorld::mouse, py::arg("action"), py::arg("x"), py::arg("y"), R"doc(
A mouse event at world (x, y), as a scene file's ``"mouse"`` names them:
``"down"`` grabs the body under the cursor, ``"move"`` moves the cursor (and
pulls a held body), ``"up"`` lets go, ``"rightDown"`` / ``"rightUp"`` press
and release the right button, which only moves the cursor.
)doc")
        .def("_add_bodies", &PyWorld::addBodies, py::arg("scene_text"))
        .def_property("solver", &PyWorld::solver, &PyWorld::setSolver, R"doc(
How contact forces are solved, as ``tokworld-headless --solver`` names it:
``"fast"`` (default), ``"islands"`` or ``"literal"``.
)doc")
        .def_property("threads", &PyWorld::threads, &PyWorld::setThreads, R"doc(
The threads a step may use, 1 (default) to 64, as ``tokworld-headless
--threads`` takes them: a large world's step splits its collision tests, its
bodies' own phases and its independent contact groups over them. Every
result is the same to the last bit for every count.
)doc")
        .def_property_readonly("tracing", &PyWorld::tracing, "Whether the world keeps a trace.")
        .def("trace", &PyWorld::trace, R"doc(
The trace so far (JSON Lines text): every ``trace_every``-th step and the last
step taken, byte for byte what ``tokworld-headless STEPS --trace FILE --every
K`` writes for the same scene, seed and steps. Empty without a trace.
)doc")
        .def("svg", &PyWorld::svg, py::arg("debug_views") = "", R"doc(
A 600 x 400 SVG picture of the world as it stands, the same as
``tokworld-headless --svg``; ``debug_views`` as ``--debug-views`` takes them
(e.g. ``"contacts,forces"`` or ``"all"``).
)doc")
        .def("rgb", &PyWorld::rgb, py::arg("debug_views") = "", R"doc(
The picture of :meth:`svg` as pixels: a uint8 array of shape (400, 600, 3),
rows top to bottom (outlines one pixel wide, not smoothed).
)doc")
        .def("measures_json", &PyWorld::measuresJson, R"doc(
What each creature did since the world was built, as ``tokworld-headless
--measures`` writes it (one JSON line). Only for a world built with
``measures=True`` (ValueError otherwise).
)doc")
        .def_property_readonly("measuring", &PyWorld::measuring,
                               "Whether the world keeps measures (built with measures=True).")
        .def("scene_text", &PyWorld::sceneText,
             "The world's scene as a scene file's text (bodies added since included).");
}
