// What the collection commands (buffered, difference, dynamic) share: the
// line for a collection the library refused, the wait while modules collect,
// and the fields of one collected reading.
#pragma once

#include "Context.h"
#include "Records.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <exception>
#include <string>

namespace kyrax {

// The library's text on one line: its lines joined by blanks, and the stray
// full stops some of its texts end with dropped.
std::string oneLine(const std::string& text);

// "<network>: <what>: <the library's text>. <hint>": what went wrong in the
// library's own words, then what to do about it.
std::string refusalLine(KyraxLibrary::KyraxNetwork* network, const std::string& what, const std::exception& error,
                        const std::string& hint);

// Waits `seconds` while the modules collect, the time left on the progress
// line; false when Ctrl-C ended the wait.
bool waitCollecting(Context& context, const std::string& label, double seconds);

// A collected reading as the rows show it. Readings that failed carry no
// value; range conditions show 0 counts or full scale, as the module reports
// them.
struct CollectedReading {
    Field counts;
    Field reading;
    std::string unit;
    std::string condition;
    Field error;
    bool ok = false; // a value in range
};

CollectedReading collectedReading(KyraxLibrary::KyraxModule* module, const KyraxLibrary::ModuleReading& reading);

} // namespace kyrax
