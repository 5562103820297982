#include "SimulatedBench.h"

namespace kyraxpy {

namespace {

kyraxsim::Bench benchForThisProcess()
{
    kyraxsim::Bench bench = kyraxsim::defaultBench();
    std::vector<kyraxsim::ControllerSpec> served;
    for (auto& controller : bench.controllers) {
        // The USB bridge is reached through the library's private driver
        // layer, which the bindings do not use.
        if (controller.kind != kyraxsim::ControllerKind::Ethernet &&
            controller.kind != kyraxsim::ControllerKind::RS232)
            continue;
        // Any free port, so that a kyrax-sim serving the same bench does not
        // get in the way.
        controller.port = 0;
        controller.link.clear();
        served.push_back(controller);
    }
    bench.controllers = served;
    return bench;
}

} // namespace

SimulatedBench::SimulatedBench() : sim(benchForThisProcess())
{
    sim.start();
}

SimulatedBench::~SimulatedBench()
{
    sim.stop();
}

std::vector<std::unique_ptr<KyraxLibrary::KyraxNetwork>> SimulatedBench::makeNetworks(int firstIndex)
{
    using namespace KyraxLibrary;
    std::vector<std::unique_ptr<KyraxNetwork>> networks;
    for (std::size_t i = 0; i < sim.controllerCount(); ++i) {
        kyraxsim::ControllerHandle controller = sim.controller(i);
        const int index = firstIndex + static_cast<int>(networks.size());
        if (controller.kind() == kyraxsim::ControllerKind::Ethernet)
            networks.push_back(std::make_unique<KyraxNetworkVIVED>(index, controller.name(), controller.ipAddress(),
                                                                   controller.tcpPort()));
        else
            networks.push_back(std::make_unique<KyraxNetworkRS232>(index, controller.name(),
                                                                   controller.ptySlavePath(), 115200));
    }
    return networks;
}

} // namespace kyraxpy
