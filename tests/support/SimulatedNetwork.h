// A network connected to the bus simulator: one Ethernet (or serial, or USB)
// controller with the modules a test describes, served in-process, and the
// host network connected to it. Also the small helpers the module and
// discovery tests share: module descriptions, the module commands the host
// sent (from the simulator's trace), and a bounded wait.
#pragma once

#include "KyraxNetwork.h"
#include "KyraxNetworkRS232.h"
#include "KyraxNetworkVIVED.h"
#include "usb/FtdiDevice.h"
#include "usb/KyraxNetworkUSBIM.h"
#include "usb/UsbController.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KyraxTest {

using Bytes = std::vector<unsigned char>;

inline kyraxsim::ModuleSpec moduleSpec(kyraxsim::ModuleKind kind, const std::string& identity, int address = 0,
                                       int firmware = -1)
{
    kyraxsim::ModuleSpec m;
    m.kind = kind;
    m.identity = identity;
    m.address = address;
    m.firmwareVersion = firmware;
    return m;
}

inline kyraxsim::ModuleSpec probeReading(kyraxsim::ModuleSpec m, std::vector<kyraxsim::ReadingStep> steps)
{
    m.reading = kyraxsim::ReadingSource::scripted(std::move(steps));
    return m;
}

// An "ETH2" controller on an ephemeral loopback port. noAnswerStatus 255:
// an unanswered ping or notify reads as a timeout, as the controllers of the
// field report it.
inline kyraxsim::ControllerSpec ethernetController(std::vector<kyraxsim::ModuleSpec> modules)
{
    kyraxsim::ControllerSpec c;
    c.name = "eth";
    c.kind = kyraxsim::ControllerKind::Ethernet;
    c.address = "127.0.0.1";
    c.port = 0;
    c.identity = "ETHSIM0001";
    c.typeCode = "ETH2";
    c.noAnswerStatus = 0xFF;
    c.notifyWaitMs = 100;
    c.modules = std::move(modules);
    return c;
}

inline kyraxsim::ControllerSpec serialController(std::vector<kyraxsim::ModuleSpec> modules)
{
    kyraxsim::ControllerSpec c;
    c.name = "serial";
    c.kind = kyraxsim::ControllerKind::RS232;
    c.identity = "RS232SIM01";
    c.typeCode = "232I";
    c.noAnswerStatus = 0xFF;
    c.notifyWaitMs = 100;
    c.speeds = {kyraxsim::Speed::Low, kyraxsim::Speed::High};
    c.modules = std::move(modules);
    return c;
}

// A USB interface module ("USB2", firmware 1.18, version word 160: readburst
// and all three speeds) behind a simulated bridge on a fresh socket.
inline kyraxsim::ControllerSpec usbController(std::vector<kyraxsim::ModuleSpec> modules)
{
    kyraxsim::ControllerSpec c;
    c.name = "usb";
    c.kind = kyraxsim::ControllerKind::Usb;
    c.identity = "USBSIM0001";
    c.version = "V1.18";
    c.typeCode = "USB2";
    c.versionWord = 160;
    c.noAnswerStatus = 0xFF;
    c.notifyWaitMs = 100;
    c.modules = std::move(modules);
    return c;
}

class SimulatedNetwork {
public:
    explicit SimulatedNetwork(kyraxsim::ControllerSpec spec) : sim(kyraxsim::Bench{{std::move(spec)}})
    {
        sim.start();
        kyraxsim::ControllerHandle handle = sim.controller(0);
        if (handle.kind() == kyraxsim::ControllerKind::RS232) {
            network = std::make_unique<KyraxLibrary::KyraxNetworkRS232>(0, "sim", handle.ptySlavePath(), 115200);
        } else if (handle.kind() == kyraxsim::ControllerKind::Usb) {
            // Interface A of the bench's only bridge; a simulated bridge
            // needs no settling time.
            bridges = KyraxLibrary::usb::SimulatedFtdiBridges(handle.unixSocketPath());
            network = std::make_unique<KyraxLibrary::KyraxNetworkUSBIM>(0, 0, *bridges,
                                                                        KyraxLibrary::usb::UsbWaits::None());
            network->setNetworkName("sim");
        } else
            network = std::make_unique<KyraxLibrary::KyraxNetworkVIVED>(0, "sim", handle.ipAddress(),
                                                                       handle.tcpPort());
        network->Connect();
    }
    ~SimulatedNetwork()
    {
        // The network goes first: its teardown still talks to the controller.
        network.reset();
        sim.stop();
    }

    kyraxsim::ControllerHandle controller() { return sim.controller(0); }
    // Connecting resets every module; this gives the bench's modules, in
    // bench order, the addresses 1, 2, ... again, as modules plugged in with
    // an address have them.
    void addressModules()
    {
        kyraxsim::ControllerHandle c = controller();
        for (std::size_t i = 0; i < c.moduleCount(); ++i)
            c.module(i).setAddress(int(i) + 1);
    }
    // Addresses the bench's modules, has the host add them all as it finds
    // hot-swapped modules, and forgets the traffic so far, so that a test
    // sees only what it sends itself.
    void findModules()
    {
        addressModules();
        EXPECT_EQ(network->FindHotswapped(), int(controller().moduleCount()));
        controller().clearTrace();
    }
    kyraxsim::ModuleHandle module(const std::string& identity) { return sim.controller(0).moduleById(identity); }

    kyraxsim::Simulator sim;
    // USB controllers: the simulated bridge's device list, which the network
    // uses for as long as it lives.
    std::unique_ptr<KyraxLibrary::usb::FtdiDriver> bridges;
    std::unique_ptr<KyraxLibrary::KyraxNetwork> network;
};

// The module command payloads the host sent, in order (controller commands
// such as speed changes left out). Frames: 0x02 reply-length length payload,
// 0x20 length-high length-low length payload, 0x00 length payload (broadcast),
// 0x0E length payload (the module decides the answer's length); on USB the
// 20-byte block 0x03 length reply-length(2) 0 payload, continued past its
// first 15 bytes in the bytes after the block.
inline std::vector<Bytes> modulePayloads(const kyraxsim::ControllerHandle& controller)
{
    std::vector<Bytes> payloads;
    for (const kyraxsim::TraceEntry& entry : controller.trace()) {
        if (entry.direction != kyraxsim::TraceEntry::Direction::Received || entry.bytes.size() < 2)
            continue;
        const auto& b = entry.bytes;
        std::size_t start = 0;
        if (b[0] == 0x02 && b.size() >= 3)
            start = 3;
        else if (b[0] == 0x20 && b.size() >= 4)
            start = 4;
        else if (b[0] == 0x00 || b[0] == 0x0E)
            start = 2;
        else if (b[0] == 0x03 && b.size() >= 20) {
            const std::size_t length = b[1];
            Bytes payload(b.begin() + 5, b.begin() + 5 + long(std::min<std::size_t>(length, 15)));
            if (length > 15 && b.size() >= 20 + length - 15)
                payload.insert(payload.end(), b.begin() + 20, b.begin() + long(20 + length - 15));
            payloads.push_back(std::move(payload));
            continue;
        } else
            continue;
        payloads.emplace_back(b.begin() + long(start), b.end());
    }
    return payloads;
}

// The payloads whose command letter is one of `letters`.
inline std::vector<Bytes> payloadsOf(const kyraxsim::ControllerHandle& controller, const std::string& letters)
{
    std::vector<Bytes> selected;
    for (Bytes& p : modulePayloads(controller))
        if (!p.empty() && letters.find(char(p[0])) != std::string::npos)
            selected.push_back(std::move(p));
    return selected;
}

// Polls `done` until it holds or `limit` passes; returns whether it held.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The set-address payload for a module: "S", address, 10 identity bytes, 0.
inline Bytes setAddressPayload(const std::string& identity, int address)
{
    Bytes p(13, ' ');
    p[0] = 'S';
    p[1] = (unsigned char)address;
    for (std::size_t i = 0; i < identity.size() && i < 10; ++i)
        p[2 + i] = (unsigned char)identity[i];
    p[12] = 0;
    return p;
}

} // namespace KyraxTest
