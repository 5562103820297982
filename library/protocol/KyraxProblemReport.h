// Where the library's connection and discovery problems go. The library
// writes them to standard error unless a program installs its own sink, for
// example to show them beside the network they concern or to keep them out
// of a terminal another part of the program draws on.
#pragma once

#include <functional>
#include <string>

namespace KyraxLibrary {

struct NetworkConfiguration;

struct KyraxProblem {
    // NetworkIndex and NetworkName of the network the problem concerns;
    // -1 and empty when it concerns no one network (an error dictionary that
    // cannot be read, a search for USB devices).
    int NetworkIndex = -1;
    std::string NetworkName;
    // One message, without a line end.
    std::string Text;
};

// Called on the thread that met the problem, which may be a thread the
// library runs (the notify thread, a collection's decoder) and may hold that
// network's exchange: it must be quick, must not send commands and must not
// call setProblemSink.
using KyraxProblemSink = std::function<void(const KyraxProblem&)>;

// Installs the one process-wide sink; an empty function restores the default,
// which writes each message to standard error on a line of its own. When this
// returns, no call of the previous sink is still running, so whatever it
// refers to may go.
void setProblemSink(KyraxProblemSink sink);

// The library reports every such problem through this. `config` may be null
// when the problem concerns no one network.
void ReportProblem(const NetworkConfiguration* config, const std::string& text);
void ReportProblem(KyraxProblem problem);

} // namespace KyraxLibrary
