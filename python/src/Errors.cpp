/*
 * Creates kyrax.Error from Python source and installs a translator that turns library failures
 * into it, along with a module-level error_description. A library exception keeps its device code
 * and that code's dictionary text. Any other runtime error arrives with code None and its message
 * as the description.
 */
#include "Bindings.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/eval.h>

namespace py = pybind11;

namespace kyraxpy {

namespace {

// Defined in Python so that it is an ordinary exception class with
// attributes, which callers catch as RuntimeError too.
const char* const errorClassSource = R"(
class Error(RuntimeError):
    """A failure reported by the library or a device.

    ``code`` is the device's error code (see error_description) or None when
    the library refused the operation itself; ``description`` says what went
    wrong. str(error) is the library's own text.
    """

    def __init__(self, message, code=None, description=None):
        super().__init__(message)
        self.code = code
        self.description = message if description is None else description
)";

} // namespace

void bindErrors(py::module_& m)
{
    // A fresh namespace named "kyrax" gives the class that module name. The builtins entry lets
    // the source find RuntimeError and super.
    py::dict scope;
    scope["__name__"] = "kyrax";
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(errorClassSource, scope);
    m.attr("Error") = scope["Error"];

    // This is a plain static because the translator must not capture anything. The released
    // reference is never dropped, so the class stays alive as long as the translator can run.
    static py::handle errorClass = py::object(m.attr("Error")).release();
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const KyraxLibrary::KyraxException& e) {
            // KyraxException is caught before std::runtime_error so it keeps its code. Exceptions
            // of other types leave this translator and go on to pybind11's next one.
            py::object error = errorClass(e.what(), e.ErrorCode,
                                          KyraxLibrary::GetErrorDescriptionInternal(e.ErrorCode));
            PyErr_SetObject(errorClass.ptr(), error.ptr());
        } catch (const std::runtime_error& e) {
            py::object error = errorClass(e.what());
            PyErr_SetObject(errorClass.ptr(), error.ptr());
        }
    });

    m.def(
        "error_description", [](int code) { return KyraxLibrary::GetErrorDescriptionInternal(code); },
        py::arg("code"), "The error dictionary's text for `code` (\"Unknown Error\" when it has none).");
}

} // namespace kyraxpy
