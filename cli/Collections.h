// What the collection commands (buffered, difference, dynamic) share: the
// line for a collection the library refused, the wait while modules collect,
// and the fields of one collected reading.
#pragma once

#include "Context.h"
#include "Failure.h"
#include "Interrupt.h"
#include "NetworkSession.h"
#include "Records.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace kyrax {

// The library's text on one line: its lines joined by blanks, and the stray
// full stops some of its texts end with dropped.
std::string oneLine(const std::string& text);

// "<network>: <what>: <the library's text>. <hint>": what went wrong in the
// library's own words, then what to do about it.
std::string refusalLine(KyraxLibrary::KyraxNetwork* network, const std::string& what, const std::exception& error,
                        const std::string& hint);

// Starts the chosen collections one after the other until Ctrl-C and returns
// the ones running. `start` throws CommandFailure for a collection the library
// refuses: that one is reported and left out, and the others still start.
template <typename Collection, typename Start>
std::vector<Collection> startCollections(Context& context, const std::vector<Collection>& chosen, Start start,
                                         bool& anyFailed)
{
    std::vector<Collection> running;
    for (const Collection& collection : chosen) {
        if (InterruptHandler::requested())
            break;
        try {
            start(collection);
            running.push_back(collection);
        } catch (const CommandFailure& failure) {
            context.warn(failure.what());
            anyFailed = true;
        }
    }
    return running;
}

// One line for each ready network that has no collection among `chosen`
// (none of its modules can take part): "<network>: <why>; left out".
// Returns whether any was left out.
template <typename Collection>
bool noteNetworksLeftOut(Context& context, const std::vector<KyraxLibrary::KyraxNetwork*>& ready,
                         const std::vector<Collection>& chosen, const std::string& why)
{
    bool leftOut = false;
    for (KyraxLibrary::KyraxNetwork* network : ready) {
        const bool inCollection = std::any_of(chosen.begin(), chosen.end(),
                                              [&](const Collection& c) { return c.network == network; });
        if (!inCollection) {
            context.warn(networkLabel(network) + ": " + why + "; left out");
            leftOut = true;
        }
    }
    return leftOut;
}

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
