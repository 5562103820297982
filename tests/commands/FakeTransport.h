// A controller stand-in for command tests: records every frame the command
// layer hands to the transport and answers from a queue the test fills.
#pragma once

#include "KyraxTransport.h"
#include "NetworkConfiguration.h"

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace KyraxCommandsTest {

using Bytes = std::vector<unsigned char>;

struct SentCommand {
    KyraxLibrary::eCommandType Type;
    int ReplyLength;
    Bytes Payload;
};

struct ReadRequest {
    unsigned char ExpectedEcho;
    bool LongHeader;
};

class FakeTransport : public KyraxLibrary::KyraxTransport {
public:
    bool Open(KyraxLibrary::NetworkConfiguration*) override { return true; }
    void Close() override {}
    void SendCommand(KyraxLibrary::NetworkConfiguration*, const KyraxLibrary::ModuleCommand& command) override
    {
        sent.push_back({command.CommandType, command.ReplyLength,
                        Bytes(command.Payload, command.Payload + command.PayloadLength)});
    }
    KyraxLibrary::ModuleCommandReply ReadReply(KyraxLibrary::NetworkConfiguration*, unsigned char expectedEcho,
                                               bool longHeader) override
    {
        reads.push_back({expectedEcho, longHeader});
        if (throwOnRead)
            throw std::runtime_error("channel lost");
        if (answers.empty())
            return {};
        KyraxLibrary::ModuleCommandReply reply = answers.front();
        answers.pop_front();
        return reply;
    }
    KyraxLibrary::ControllerIdentity IdentifyController(KyraxLibrary::NetworkConfiguration*) override { return {}; }
    KyraxLibrary::ControllerInfo GetInfoController(KyraxLibrary::NetworkConfiguration*) override { return {}; }
    int SetControllerSpeed(KyraxLibrary::NetworkConfiguration*, KyraxLibrary::eNetSpeed) override { return 0; }
    int SetControllerIdle(KyraxLibrary::NetworkConfiguration*) override { return 0; }
    void UpdateCapabilities(KyraxLibrary::NetworkConfiguration*) override {}

    // Queues the module answer `data` delivered with controller status `status`.
    void answer(const Bytes& data, std::uint32_t status = 0)
    {
        KyraxLibrary::ModuleCommandReply reply;
        reply.Status = status;
        reply.Length = std::uint32_t(data.size());
        reply.Data = data;
        answers.push_back(reply);
    }

    std::deque<KyraxLibrary::ModuleCommandReply> answers;
    std::vector<SentCommand> sent;
    std::vector<ReadRequest> reads;
    bool throwOnRead = false;
};

// A network record whose transport is a FakeTransport.
struct FakeNetwork {
    FakeNetwork()
    {
        auto owned = std::make_unique<FakeTransport>();
        transport = owned.get();
        config.Transport = std::move(owned);
    }
    KyraxLibrary::NetworkConfiguration config;
    FakeTransport* transport;
};

// The 16-bit two's complement of the sum of all bytes but the last two,
// stored little-endian in them: what a module puts at the end of a block.
inline void sealBlock(Bytes& block)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < block.size(); ++i)
        sum += block[i];
    const unsigned field = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
    block[block.size() - 2] = (unsigned char)(field & 0xFF);
    block[block.size() - 1] = (unsigned char)(field >> 8);
}

// The 8-bit two's complement of the sum of bytes 2 to the one before the
// last, stored in the last byte: the end of a reading answer.
inline void sealReadings(Bytes& answer)
{
    unsigned sum = 0;
    for (std::size_t i = 2; i + 1 < answer.size(); ++i)
        sum += answer[i];
    answer.back() = (unsigned char)((0x100 - (sum & 0xFF)) & 0xFF);
}

} // namespace KyraxCommandsTest
