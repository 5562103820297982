// The simulator's default bench, served in this process for --simulate: two
// Ethernet controllers on loopback addresses with ports the system picks, and
// one serial controller on a pseudo-terminal. Nothing is read from or written
// to the settings files, and nothing needs hardware.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <kyraxsim/Simulator.h>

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

private:
    kyraxsim::Simulator simulator;
};

} // namespace kyrax
