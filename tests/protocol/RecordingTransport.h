// A transport that records every call and answers from a script the test
// sets: the controller side of a network without any device.
#pragma once

#include "KyraxTransport.h"
#include "NetworkConfiguration.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace KyraxTest {

// Every override takes m before touching its record, so calls from several threads are recorded
// whole and in the order they took the lock.
class RecordingTransport : public KyraxLibrary::KyraxTransport {
public:
    struct Sent {
        KyraxLibrary::eCommandType type;
        int replyLength;
        std::vector<unsigned char> payload;
    };

    bool Open(KyraxLibrary::NetworkConfiguration*) override
    {
        std::lock_guard lock(m);
        calls.push_back("open");
        return opens;
    }
    void Close() override
    {
        std::lock_guard lock(m);
        calls.push_back("close");
    }
    // Copies PayloadLength bytes out of the caller's payload, and the call label uses the first
    // byte, so every command sent here needs at least one payload byte.
    void SendCommand(KyraxLibrary::NetworkConfiguration*, const KyraxLibrary::ModuleCommand& command) override
    {
        std::lock_guard lock(m);
        sent.push_back({command.CommandType, command.ReplyLength,
                        std::vector<unsigned char>(command.Payload, command.Payload + command.PayloadLength)});
        calls.push_back(std::string("send ") + char(command.Payload[0]));
    }
    // Replies are handed out first in, first out from the script. When none are left, a
    // default-constructed reply is returned, and the echo and header flag are still recorded.
    KyraxLibrary::ModuleCommandReply ReadReply(KyraxLibrary::NetworkConfiguration*, unsigned char echo,
                                               bool longHeader) override
    {
        std::lock_guard lock(m);
        calls.push_back("read");
        echoes.push_back(echo);
        longHeaders.push_back(longHeader);
        if (replies.empty())
            return {};
        KyraxLibrary::ModuleCommandReply reply = replies.front();
        replies.pop_front();
        return reply;
    }
    KyraxLibrary::ControllerIdentity IdentifyController(KyraxLibrary::NetworkConfiguration*) override
    {
        std::lock_guard lock(m);
        calls.push_back("identify");
        return identity;
    }
    KyraxLibrary::ControllerInfo GetInfoController(KyraxLibrary::NetworkConfiguration*) override
    {
        std::lock_guard lock(m);
        calls.push_back("getinfo");
        return info;
    }
    int SetControllerSpeed(KyraxLibrary::NetworkConfiguration*, KyraxLibrary::eNetSpeed speed) override
    {
        std::lock_guard lock(m);
        calls.push_back("speed " + std::to_string(int(speed)));
        return 0;
    }
    int SetControllerIdle(KyraxLibrary::NetworkConfiguration*) override
    {
        std::lock_guard lock(m);
        calls.push_back("idle");
        return 0;
    }
    // Copies the scripted speeds and all five capability flags into the configuration.
    void UpdateCapabilities(KyraxLibrary::NetworkConfiguration* config) override
    {
        std::lock_guard lock(m);
        calls.push_back("capabilities");
        config->AvailableSpeeds = speeds;
        for (int i = 0; i < 5; ++i)
            config->Capabilities[i] = capabilities[i];
    }

    // Returns a copy made under the lock, so a caller can compare it while other threads keep
    // recording.
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m);
        return calls;
    }

    // Script.
    bool opens = true;
    KyraxLibrary::ControllerIdentity identity;
    KyraxLibrary::ControllerInfo info;
    std::deque<KyraxLibrary::ModuleCommandReply> replies;
    std::vector<KyraxLibrary::eNetSpeed> speeds{KyraxLibrary::eNetSpeed::Low};
    bool capabilities[5] = {false, false, false, false, false};

    // Record.
    std::mutex m;
    std::vector<std::string> calls;
    std::vector<Sent> sent;
    std::vector<unsigned char> echoes;
    std::vector<bool> longHeaders;
};

} // namespace KyraxTest
