// One simulated controller per transport with two third-generation probes,
// kept connected across the cells of a shard, and the six classes of
// operation the matrix runs against it.
#pragma once

#include "FaultMatrix.h"

#include "KyraxNetwork.h"
#include "usb/FtdiDevice.h"

#include <kyraxsim/Simulator.h>

#include <chrono>
#include <memory>
#include <optional>

namespace KyraxFaults {

class FaultBench {
public:
    explicit FaultBench(Transport transport);
    ~FaultBench();
    FaultBench(const FaultBench&) = delete;
    FaultBench& operator=(const FaultBench&) = delete;

    Transport transport() const { return transport_; }
    kyraxsim::ControllerHandle controller() { return sim.controller(0); }
    KyraxLibrary::KyraxNetwork& network() { return *network_; }

    // Connected, both probes found, the bus at High, nothing collecting:
    // the state every cell starts from. Returns what stands in the way, or
    // an empty text.
    std::string ready();

    // Puts the network into the state the operation's faulted exchange
    // needs (a running buffered or difference collection, a prepared
    // dynamic collection); the fault is injected after this.
    void arm(Operation operation);
    // Runs the operation under `fault` (none: the fault-free run; a new
    // Connect when the fault refuses connections) and reports what the
    // library answered. An operation that does not return within `limit`
    // reports status -2.
    Outcome run(std::optional<Fault> fault, Operation operation, std::chrono::milliseconds limit);

    void inject(Fault fault);
    // Takes every fault back, lasting ones included.
    void clear(Fault fault);

    // Connects again after a fault whose rule is to reconnect.
    void reconnect();

    static constexpr int DelayMs = 2500;       // past every transport's answer time limit
    static constexpr int ConfigItem = 12;      // the configuration item the module command reads

private:
    Outcome runUnbounded(Operation operation);
    Outcome connect();
    Outcome dynamicCollection(std::chrono::milliseconds limit);

    Transport transport_;
    kyraxsim::Simulator sim;
    std::unique_ptr<KyraxLibrary::usb::FtdiDriver> bridges;
    std::unique_ptr<KyraxLibrary::KyraxNetwork> network_;
};

// Entries of /proc/self/fd and /proc/self/task.
struct ProcessResources {
    int descriptors = 0;
    int threads = 0;
};
ProcessResources processResources();

} // namespace KyraxFaults
