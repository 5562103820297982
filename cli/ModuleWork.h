// What the commands that work with modules share: bringing the chosen
// networks up with their modules, picking modules from the command line, and
// the text forms of module facts and readings.
#pragma once

#include "Context.h"
#include "Discovery.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>
#include <vector>

namespace kyrax {

// Connects each chosen network and finds its modules. A network that fails is
// reported on standard error, sets `anyFailed` and is left out. Stops at
// Ctrl-C with the networks readied so far.
std::vector<KyraxLibrary::KyraxNetwork*> readyNetworks(Context& context, const std::vector<std::string>& networkSpecs,
                                                       const DiscoveryOptions& discovery, bool& anyFailed);

struct ModuleRef {
    KyraxLibrary::KyraxNetwork* network = nullptr;
    KyraxLibrary::KyraxModule* module = nullptr;
};

// The modules named by identity or by list position (0-based, up to three
// digits, when only one network is in play); every module of the networks
// when specs is empty. Throws UsageError for a module that is not there.
std::vector<ModuleRef> selectModules(const std::vector<KyraxLibrary::KyraxNetwork*>& networks,
                                     const std::vector<std::string>& specs);

// Refuses list positions among the module specs unless exactly one network
// is in play; checked before any network is connected.
void checkModuleSpecs(const std::vector<std::string>& specs, std::size_t networkCount);

// The identity without the blanks that pad it to 10 characters.
std::string moduleIdentity(KyraxLibrary::KyraxModule* module);

// The operations the module can take part in ("readburst", "dynamic", ...)
// and the network speeds it runs at, by name.
std::vector<std::string> moduleCapabilities(KyraxLibrary::KyraxModule* module);
std::vector<std::string> moduleSpeeds(KyraxLibrary::KyraxModule* module);

// Decimals that show one count of a module with this many counts per unit.
int unitDecimals(double countsPerUnit);

// "ok", "UnderRange", "OverRange", or the code's name for any other code a
// reading carries.
std::string readingCondition(int code);

// The columns of a reading row, shared by read and readburst.
std::vector<Column> readingColumns();

} // namespace kyrax
