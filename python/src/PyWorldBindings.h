#pragma once

#include <pybind11/pybind11.h>

// Adds tokworld._core.World to the module.
void bindWorld(pybind11::module_& m);
