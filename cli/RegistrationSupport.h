// What the registration commands (kyrax vived, kyrax register) share: the
// settings file they write, the questions they ask before changing a module,
// and the time limits a user may shorten.
#pragma once

#include "Context.h"

#include <kyraxregistration/ProtocolOptions.h>

#include <string>

namespace CLI {
class App;
}

namespace kyrax {

// --settings FILE, or the per-user settings file that the library reads.
std::string registrationSettingsPath(const Context& context);

// These commands work with real devices: --simulate has no meaning for them.
void refuseSimulation(const Context& context, const std::string& command);

// True when `yes` is set, or when the user answers yes on the terminal;
// false without a terminal to ask on.
bool confirmed(Context& context, const std::string& question, bool yes);

// --wait MS: how long discovery listens for one more answer.
void addDiscoveryWaitOption(CLI::App& command, int& milliseconds);
KyraxRegistration::ProtocolOptions protocolOptions(int discoveryWaitMs);

} // namespace kyrax
