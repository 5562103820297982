// A transport without a device: records the module payloads it is given and
// answers each command from what the test says the module replies. For the
// cases a simulated module cannot be made to show (a reply of the wrong
// shape, a module that accepts what real ones refuse).
#pragma once

#include "KyraxTransport.h"
#include "NetworkConfiguration.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace KyraxTest {

using Bytes = std::vector<unsigned char>;

class FakeBus : public KyraxLibrary::KyraxTransport {
public:
    // Answers for a command letter: the module's bytes (echo first). No entry,
    // or an empty answer: the controller reports a timeout.
    std::map<unsigned char, Bytes> answers;
    std::vector<Bytes> sent;

    bool Open(KyraxLibrary::NetworkConfiguration*) override { return true; }
    void Close() override {}
    void SendCommand(KyraxLibrary::NetworkConfiguration*, const KyraxLibrary::ModuleCommand& command) override
    {
        sent.emplace_back(command.Payload, command.Payload + command.PayloadLength);
    }
    KyraxLibrary::ModuleCommandReply ReadReply(KyraxLibrary::NetworkConfiguration*, unsigned char, bool) override
    {
        KyraxLibrary::ModuleCommandReply reply;
        const auto found = answers.find(sent.empty() ? 0 : sent.back()[0]);
        if (found == answers.end() || found->second.empty())
            return reply;
        reply.Status = 0;
        reply.Data = found->second;
        reply.Length = std::uint32_t(reply.Data.size());
        return reply;
    }
    KyraxLibrary::ControllerIdentity IdentifyController(KyraxLibrary::NetworkConfiguration*) override { return {}; }
    KyraxLibrary::ControllerInfo GetInfoController(KyraxLibrary::NetworkConfiguration*) override { return {}; }
    int SetControllerSpeed(KyraxLibrary::NetworkConfiguration*, KyraxLibrary::eNetSpeed) override { return 0; }
    int SetControllerIdle(KyraxLibrary::NetworkConfiguration*) override { return 0; }
    void UpdateCapabilities(KyraxLibrary::NetworkConfiguration*) override {}

    // The command letters sent, in order.
    std::string letters() const
    {
        std::string out;
        for (const Bytes& p : sent)
            out += char(p.empty() ? '?' : p[0]);
        return out;
    }
};

// Installs a FakeBus as the record's transport and returns it.
inline FakeBus& installFakeBus(KyraxLibrary::NetworkConfiguration& config)
{
    auto bus = std::make_unique<FakeBus>();
    FakeBus& ref = *bus;
    config.Transport = std::move(bus);
    return ref;
}

} // namespace KyraxTest
