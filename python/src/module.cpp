// tokworld._core: the simulation and the scene library for Python. The
// package tokworld (tokworld/__init__.py) wraps it.
#include <memory>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "PyWorld.h"
#include "PyWorldBindings.h"
#include "scene/InputError.h"
#include "scene/Scene.h"

namespace py = pybind11;

namespace {

// Takes a signed value so that a negative one reaches this check and its message; an unsigned
// parameter would make pybind11 refuse it with a plain TypeError.
std::uint64_t checkedEvery(long long every) {
    if (every < 0)
        throw std::invalid_argument("trace_every: got " + std::to_string(every) +
                                    "; expected a whole number from 0 (no trace) up");
    return static_cast<std::uint64_t>(every);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The Tok World simulation core; use the package tokworld.";

    // A run that reached a non-finite state (the headless tool's status 1).
    static py::exception<std::runtime_error> simulationError(m, "SimulationError",
                                                             PyExc_RuntimeError);
    // Bad scenes, bad arguments: ValueError with the headless tool's message.
    py::register_exception_translator([](std::exception_ptr p) {
        // The order of the handlers matters: py::builtin_exception derives from
        // std::runtime_error, so below that handler it would turn into SimulationError. An
        // exception that leaves this function, rethrown or unmatched, goes on to the next
        // translator. The lambda must capture nothing to be registered, which is why
        // simulationError is static.
        try {
            if (p) std::rethrow_exception(p);
        } catch (const py::builtin_exception&) {
            throw;  // pybind11's own errors keep their Python types
        } catch (const InputError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const std::out_of_range& e) {
            PyErr_SetString(PyExc_IndexError, e.what());
        } catch (const std::invalid_argument& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const std::bad_alloc&) {
            throw;  // pybind11's own: MemoryError
        } catch (const std::runtime_error& e) {
            // Catches whatever runtime errors the handlers above did not take, so a new exception
            // type derived from std::runtime_error needs its own handler earlier to look different
            // in Python.
            simulationError(e.what());
        }
    });

    // Comes before the factories so that their generated signatures name the Python class instead
    // of the C++ type.
    bindWorld(m);

    // The factories give their arguments no defaults, so the Python caller passes each one. A
    // check that throws leaves no world behind, since the arguments are evaluated before PyWorld
    // is constructed.
    m.def(
        "_demo",
        [](long long seed, long long every, bool measures) {
            return std::make_unique<PyWorld>(Scene::demoScene(), checkedSeed(seed),
                                             checkedEvery(every), measures);
        },
        py::arg("seed"), py::arg("trace_every"), py::arg("measures"));
    m.def(
        "_from_file",
        [](const std::string& path, long long seed, long long every, bool measures) {
            return std::make_unique<PyWorld>(Scene::fromFile(path), checkedSeed(seed),
                                             checkedEvery(every), measures);
        },
        py::arg("path"), py::arg("seed"), py::arg("trace_every"), py::arg("measures"));
    m.def(
        "_from_text",
        [](const std::string& text, const std::string& name, long long seed, long long every,
           bool measures) {
            return std::make_unique<PyWorld>(Scene::fromText(text, name), checkedSeed(seed),
                                             checkedEvery(every), measures);
        },
        py::arg("text"), py::arg("name"), py::arg("seed"), py::arg("trace_every"),
        py::arg("measures"));
}
