// A wireless connection module on a simulated Ethernet bus with hand tools in
// some of its slots, the host network that found it, and the texts the host
// passed through to the tools (from the simulator's trace).
#pragma once

#include "SimulatedNetwork.h"

#include "KyraxModuleWCM.h"

#include <string>
#include <vector>

namespace KyraxTest {

inline kyraxsim::HandToolSpec handTool(int slot, int type, const std::string& name, const std::string& identity,
                                       int channels)
{
    kyraxsim::HandToolSpec t;
    t.slot = slot;
    t.type = type;
    t.name = name;
    t.identity = identity;
    t.channels = channels;
    t.center = 10.0 * (slot + 1);
    t.amplitude = 0.25;
    t.configModeDelayMs = 20;
    return t;
}

inline kyraxsim::ModuleSpec wirelessModule(std::vector<kyraxsim::HandToolSpec> tools, int scanSeconds = 1)
{
    kyraxsim::ModuleSpec m = moduleSpec(kyraxsim::ModuleKind::WCM, "WIRELESS01");
    m.handTools = std::move(tools);
    m.scanDurationSeconds = scanSeconds;
    return m;
}

class WirelessBench {
public:
    explicit WirelessBench(std::vector<kyraxsim::HandToolSpec> tools, int scanSeconds = 1)
        : s(ethernetController({wirelessModule(std::move(tools), scanSeconds)}))
    {
        s.findModules();
        wcm = dynamic_cast<KyraxLibrary::KyraxModuleWCM*>(s.network->GetModule(0));
    }

    KyraxLibrary::WCM_Device* device(int slot) const { return wcm->Devices()->GetDevice(slot); }

    // The texts passed through ("d"), in order.
    std::vector<std::string> passedThrough()
    {
        std::vector<std::string> texts;
        for (const Bytes& p : payloadsOf(s.controller(), "d"))
            if (p.size() >= 5 && p.size() >= 5u + p[4])
                texts.emplace_back(p.begin() + 5, p.begin() + 5 + p[4]);
        return texts;
    }

    SimulatedNetwork s;
    KyraxLibrary::KyraxModuleWCM* wcm = nullptr;
};

} // namespace KyraxTest
