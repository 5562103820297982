// A controller whose every answer comes from the fuzz input, for the
// harnesses of the module command set. Each answer is a status byte (below
// 0xF0 the controller delivered the module's answer, status 0; from 0xF0 up
// the byte is the controller's status), a length byte and the module's bytes.
// The real transports report Length as the bytes they hold; the length byte
// going past the end of the input gives a record whose Length claims more
// than it holds, which the command layer must survive too.
#pragma once

#include "FuzzInput.h"
#include "KyraxTransport.h"
#include "NetworkConfiguration.h"

#include <memory>

namespace KyraxFuzz {

class AnswerTransport : public KyraxLibrary::KyraxTransport {
public:
    explicit AnswerTransport(FuzzInput& input) : input(input) {}

    bool Open(KyraxLibrary::NetworkConfiguration*) override { return true; }
    void Close() override {}
    void SendCommand(KyraxLibrary::NetworkConfiguration*, const KyraxLibrary::ModuleCommand&) override {}
    KyraxLibrary::ModuleCommandReply ReadReply(KyraxLibrary::NetworkConfiguration*, unsigned char,
                                               bool) override
    {
        KyraxLibrary::ModuleCommandReply reply;
        if (input.empty())
            return reply;
        const std::uint8_t status = input.byte();
        reply.Status = status < 0xF0 ? 0 : status;
        const std::size_t claimed = input.byte();
        reply.Data = input.bytes(claimed);
        reply.Length = std::uint32_t(claimed);
        return reply;
    }
    KyraxLibrary::ControllerIdentity IdentifyController(KyraxLibrary::NetworkConfiguration*) override { return {}; }
    KyraxLibrary::ControllerInfo GetInfoController(KyraxLibrary::NetworkConfiguration*) override { return {}; }
    int SetControllerSpeed(KyraxLibrary::NetworkConfiguration*, KyraxLibrary::eNetSpeed) override { return 0; }
    int SetControllerIdle(KyraxLibrary::NetworkConfiguration*) override { return 0; }
    void UpdateCapabilities(KyraxLibrary::NetworkConfiguration*) override {}

private:
    FuzzInput& input;
};

// A network record whose controller answers from `input`.
struct AnsweringNetwork {
    explicit AnsweringNetwork(FuzzInput& input) { config.Transport = std::make_unique<AnswerTransport>(input); }
    KyraxLibrary::NetworkConfiguration config;
};

} // namespace KyraxFuzz
