// The parts of the kyrax module, each binding one area of the library.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/pybind11.h>

namespace kyraxpy {

void bindErrors(pybind11::module_& m);
void bindServer(pybind11::module_& m);
void bindNetwork(pybind11::module_& m);
void bindModule(pybind11::module_& m);
void bindCollections(pybind11::module_& m);

// The network's dynamic collection, remembered as its network's so that a
// completion callback given to it reaches Python.
KyraxLibrary::KyraxDynamic* dynamicOf(KyraxLibrary::KyraxNetwork& network);

} // namespace kyraxpy
