// One Python subclass of Module per module kind, its settings as properties.
// Adding a kind is one bind function and one line in moduleObject's table.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/pybind11.h>

namespace kyraxpy {

void bindModuleKinds(pybind11::module_& m, pybind11::class_<KyraxLibrary::KyraxModule>& base);

// The module as the Python class of the nearest kind bound here: a kind
// without a class of its own (an analogue input is a digital probe) shows its
// base's settings. `owner` is kept alive as long as the module object.
pybind11::object moduleObject(KyraxLibrary::KyraxModule* module, pybind11::handle owner);

} // namespace kyraxpy
