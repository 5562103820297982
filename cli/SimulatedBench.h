// The simulator's default bench, served in this process for --simulate: two
// Ethernet controllers on loopback addresses with ports the system picks, one
// serial controller on a pseudo-terminal, and one USB controller behind a
// simulated bridge (KYRAX_FTDI_SIM names its socket to the whole process). Nothing is read from or written
// to the settings files, and nothing needs hardware.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <kyraxsim/Simulator.h>

#include "usb/FtdiDevice.h"

#include <memory>
#include <vector>

namespace kyrax {

class SimulatedBench {
public:
    // Starts serving; throws std::runtime_error when a transport cannot open.
    SimulatedBench();
    ~SimulatedBench();
    SimulatedBench(const SimulatedBench&) = delete;
    SimulatedBench& operator=(const SimulatedBench&) = delete;

    // One network per simulated controller, in bench order, as a settings
    // file would list them.
    std::vector<std::unique_ptr<KyraxLibrary::KyraxNetwork>> makeNetworks();

    // The simulator behind the bench, for tests that look at a module's state.
    kyraxsim::Simulator& simulated() { return simulator; }

private:
    kyraxsim::Simulator simulator;
    // One per USB controller: its simulated bridge alone, so that --simulate
    // never takes a real USB interface module for one of the bench. They
    // outlive the networks made on them.
    std::vector<std::unique_ptr<KyraxLibrary::usb::FtdiDriver>> bridges;
};

} // namespace kyrax
