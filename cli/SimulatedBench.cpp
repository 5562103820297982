#include "SimulatedBench.h"

#include "usb/KyraxNetworkUSBIM.h"
#include "usb/UsbController.h"

#include <cstdlib>

namespace kyrax {

namespace {

kyraxsim::Bench benchForThisProcess()
{
    kyraxsim::Bench bench = kyraxsim::defaultBench();
    for (auto& controller : bench.controllers) {
        // Any free port: a kyrax-sim serving the same bench on port 10001, or
        // another kyrax --simulate, must not get in the way.
        controller.port = 0;
        controller.link.clear();
        // Every module announces itself to the first notify, as if its button
        // had been pressed, so that --method notify finds them unattended.
        for (auto& module : controller.modules)
            module.notifyAtStart = true;
    }
    return bench;
}

} // namespace

SimulatedBench::SimulatedBench() : simulator(benchForThisProcess())
{
    simulator.start();
    std::string sockets;
    for (std::size_t i = 0; i < simulator.controllerCount(); ++i)
        if (simulator.controller(i).kind() == kyraxsim::ControllerKind::Usb)
            sockets += (sockets.empty() ? "" : ":") + simulator.controller(i).unixSocketPath();
    setenv("KYRAX_FTDI_SIM", sockets.c_str(), 1);
}

SimulatedBench::~SimulatedBench()
{
    simulator.stop();
}

std::vector<std::unique_ptr<KyraxLibrary::KyraxNetwork>> SimulatedBench::makeNetworks()
{
    using namespace KyraxLibrary;
    std::vector<std::unique_ptr<KyraxNetwork>> networks;
    for (std::size_t i = 0; i < simulator.controllerCount(); ++i) {
        kyraxsim::ControllerHandle controller = simulator.controller(i);
        const int index = static_cast<int>(networks.size());
        switch (controller.kind()) {
        case kyraxsim::ControllerKind::Ethernet:
            networks.push_back(std::make_unique<KyraxNetworkVIVED>(index, controller.name(), controller.ipAddress(),
                                                                   controller.tcpPort()));
            break;
        case kyraxsim::ControllerKind::RS232:
            networks.push_back(std::make_unique<KyraxNetworkRS232>(index, controller.name(),
                                                                   controller.ptySlavePath(), 115200));
            break;
        case kyraxsim::ControllerKind::Wireless:
            // Reached over a stream socket, which only a test harness can
            // hand to a wireless network.
            break;
        case kyraxsim::ControllerKind::Usb: {
            // Found on its bridge as the library finds a plugged-in module;
            // a simulated bridge needs no settling time.
            bridges.push_back(usb::SimulatedFtdiBridges(controller.unixSocketPath()));
            const std::size_t before = networks.size();
            FTDICommunications::FindDevices(networks, *bridges.back(), usb::UsbWaits::None());
            for (std::size_t k = before; k < networks.size(); ++k)
                networks[k]->setNetworkName(controller.name());
            break;
        }
        }
    }
    return networks;
}

} // namespace kyrax
