// Ports and time limits of the configuration protocol. The defaults are the
// protocol's; tests and impatient users shorten the waits.
#pragma once

#include <chrono>
#include <cstdint>

#include "kyraxregistration/ConfigurationDatagrams.h"

namespace KyraxRegistration {

struct ProtocolOptions {
    std::uint16_t configurationPort = ConfigurationPort;
    std::uint16_t identifyPort = IdentifyPort;

    std::chrono::milliseconds discoveryReplyWait{5000};  // per datagram; the first silence ends discovery
    std::chrono::milliseconds addressModeWait{2000};
    std::chrono::milliseconds setupWait{5000};
    std::chrono::milliseconds identifyConnectWait{4000};
    std::chrono::milliseconds identifyReadWait{4000};
    std::chrono::milliseconds applyReplyWait{1000};
    // The module's network processor needs a moment between datagrams.
    std::chrono::milliseconds applyPause{80};
    // After an apply, each of the 146 progress steps while the module restarts.
    std::chrono::milliseconds restartStep{100};
    // Each step of the two reset stages.
    std::chrono::milliseconds resetStep{2000};
};

} // namespace KyraxRegistration
