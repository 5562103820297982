// Finding the modules of a connected network, shared by every command that
// needs them. Each run of the tool starts from a bus that connecting has just
// reset, so the modules are found again every time.
//   ping     asks the 32 ping slots for modules without an address; finds
//            everything, unattended
//   notify   waits for modules to announce themselves (their button pressed)
//            until none has for --notify-wait seconds
//   hotswap  adds the modules that already answer at the next addresses
#pragma once

#include "Progress.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>

namespace CLI {
class App;
}

namespace kyrax {

enum class DiscoveryMethod { Ping, Notify, Hotswap };

struct DiscoveryOptions {
    DiscoveryMethod method = DiscoveryMethod::Ping;
    double notifyWaitSeconds = 10.0;
};

// Adds --method and --notify-wait to a command.
void addDiscoveryOptions(CLI::App& command, DiscoveryOptions& options);

std::string discoveryMethodName(DiscoveryMethod method);

// Finds the modules of a connected network; returns how many were added.
// Stops early, leaving the network idle, when Ctrl-C is pressed. Library
// refusals and failures throw.
int discoverModules(KyraxLibrary::KyraxNetwork* network, const DiscoveryOptions& options, Progress& progress);

} // namespace kyrax
