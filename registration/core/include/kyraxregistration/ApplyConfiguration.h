// Changing a module's address configuration, and resetting every module to
// its default configuration.
#pragma once

#include "kyraxregistration/ConfigurationDatagrams.h"
#include "kyraxregistration/Discovery.h"
#include "kyraxregistration/ProtocolOptions.h"

#include <functional>
#include <string>
#include <vector>

namespace KyraxRegistration {

// Which of the module's three records were written back.
struct ApplyOutcome {
    bool extendedRecordWritten = false;
    bool secondRecordWritten = false;
    bool setupRecordWritten = false;
};

// Progress values as the tool shows them, 0 to 150: 1 and 2 after the first
// two records, 3 to 149 while the module restarts.
using ApplyProgress = std::function<void(int value)>;

// Reads the module's three records on port 30718 and writes each back
// changed. Throws std::runtime_error when the socket cannot be opened.
ApplyOutcome applyConfiguration(std::uint32_t moduleAddress, const AddressChoice& choice,
                                const ApplyProgress& progress, const ProtocolOptions& options = {});

// The progress from 3 to 149 while the module restarts with its new
// configuration, one restart step each.
void waitForRestart(const ApplyProgress& progress, const ProtocolOptions& options = {});

// Sends the reset record from every non-loopback interface to `destination`
// (255.255.255.255 for every module); returns on how many interfaces it went out.
int sendResetRecord(std::uint32_t destination, const std::u32string& pattern, const ProtocolOptions& options = {});

// What the user is told before every module on the network is reset.
constexpr const char* ResetWarningText =
    "WARNING: All VIVED modules will be reset to default configuration (DHCP).\n\n"
    "Connect the VIVED directly to this PC and unplug all other networks before continuing.";

// The whole reset: the broadcast, stage 1, a search and a reset of each module
// found by its identity, stage 2, and the search that shows the result.
// `progress` receives the value (0 to 100) and the label of each step.
using ResetProgress = std::function<void(int value, const std::string& label)>;
std::vector<DiscoveredModule> resetAllModules(const ResetProgress& progress, const ProtocolOptions& options = {});

} // namespace KyraxRegistration
