// One Python subclass of Module per module kind, its settings as properties.
// Returned modules take their kind's class by themselves (pybind11 finds the
// most derived bound type), so adding a kind is one more bind function here.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/pybind11.h>

namespace kyraxpy {

void bindModuleKinds(pybind11::module_& m, pybind11::class_<KyraxLibrary::KyraxModule>& base);

} // namespace kyraxpy
