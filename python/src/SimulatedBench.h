// The simulator's default bench served in this process, for kyrax.simulate():
// its Ethernet and serial controllers on loopback ports and a pseudo-terminal
// the system picks, with every module waiting unaddressed for a ping.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <kyraxsim/Simulator.h>

#include <memory>
#include <vector>

namespace kyraxpy {

class SimulatedBench {
public:
    // Starts serving; throws std::runtime_error when a transport cannot open.
    SimulatedBench();
    ~SimulatedBench();
    SimulatedBench(const SimulatedBench&) = delete;
    SimulatedBench& operator=(const SimulatedBench&) = delete;

    // One network per served controller, in bench order, numbered from
    // firstIndex.
    std::vector<std::unique_ptr<KyraxLibrary::KyraxNetwork>> makeNetworks(int firstIndex);

    kyraxsim::Simulator& simulator() { return sim; }

private:
    kyraxsim::Simulator sim;
};

} // namespace kyraxpy
