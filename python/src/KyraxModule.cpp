/*
 * Defines the kyrax extension module: its docstring, then the bindings for errors, collections,
 * modules, networks and the server, registered in that order.
 */
#include "Bindings.h"

PYBIND11_MODULE(kyrax, m)
{
    m.doc() = "KyraxLibrary for Python: servers, networks and modules of digital gauging modules, "
              "their buffered, difference and dynamic collections (dynamic results as numpy arrays), "
              "and kyrax.simulate() for a simulated bench without hardware.";
    kyraxpy::bindErrors(m);
    kyraxpy::bindCollections(m);
    kyraxpy::bindModule(m);
    kyraxpy::bindNetwork(m);
    kyraxpy::bindServer(m);
}
