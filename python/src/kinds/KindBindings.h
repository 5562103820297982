// Helpers shared by the bind functions of the module kinds: settings as
// properties whose reads and writes may talk to the module, so other Python
// threads run meanwhile.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/pybind11.h>

#include <string>

namespace kyraxpy {

// A setting whose getter and setter both may exchange with the module; the
// GIL is released around each call.
template <typename Class, typename Getter, typename Base, typename Value>
void setting(Class& cls, const char* name, Getter get, void (Base::*set)(Value), const char* doc)
{
    using Module = typename Class::type;
    cls.def_property(
        name,
        [get](Module& module) {
            pybind11::gil_scoped_release release;
            return (module.*get)();
        },
        [set](Module& module, Value value) {
            pybind11::gil_scoped_release release;
            (module.*set)(value);
        },
        doc);
}

// An enumerated setting travels as its text form; a text the library does
// not know is refused by its own conversion before anything is sent.
template <typename Class, typename Getter, typename Base, typename Enum>
void textSetting(Class& cls, const char* name, Getter get, void (Base::*set)(Enum),
                 std::string (*toText)(Enum), Enum (*fromText)(const std::string&), const char* doc)
{
    using Module = typename Class::type;
    cls.def_property(
        name,
        [get, toText](Module& module) {
            Enum value;
            {
                pybind11::gil_scoped_release release;
                value = (module.*get)();
            }
            return toText(value);
        },
        [set, fromText](Module& module, const std::string& text) {
            const Enum value = fromText(text);
            pybind11::gil_scoped_release release;
            (module.*set)(value);
        },
        doc);
}

// A call that exchanges with the module, taking no arguments.
template <typename Module, typename Result, typename Base>
auto exchange(Result (Base::*operation)())
{
    return [operation](Module& module) {
        pybind11::gil_scoped_release release;
        return (module.*operation)();
    };
}

void bindEncoders(pybind11::module_& m);
void bindDigitalIO(pybind11::module_& m);
void bindGauges(pybind11::module_& m);
void bindWireless(pybind11::module_& m);

} // namespace kyraxpy
