// Answer functions for the scripted controller: a controller that brings up
// cleanly and answers module commands from a table.
#pragma once

#include "BringUpRequests.h"
#include "ScriptedController.h"

#include <map>
#include <string>

namespace KyraxTest {

struct ControllerScript {
    std::string type = "ETHI";
    unsigned version = 200;
    std::string firstText;
    std::string identity = "CTRL000001";
    // Module answers by command letter: the controller header is added.
    std::map<unsigned char, Bytes> moduleAnswers;

    Bytes operator()(const Bytes& request) const
    {
        switch (request[0]) {
        case 'B': return GetInfoAnswer(type, version, firstText);
        case 'I': return IdentifyAnswer(identity);
        case 0x0A: return {0, 0};
        case 0x10: return {0, 0};
        case 0x00: return {}; // broadcast
        case 0x02: case 0x20: case 0x0E: {
            const std::size_t payloadAt = request[0] == 0x20 ? 4 : request[0] == 0x02 ? 3 : 2;
            const auto found = moduleAnswers.find(request[payloadAt]);
            if (found == moduleAnswers.end())
                return {};
            const Bytes& data = found->second;
            Bytes reply{0};
            if (request[0] == 0x20) {
                reply.push_back((unsigned char)(data.size() >> 8));
            }
            reply.push_back((unsigned char)(data.size() & 0xFF));
            reply.insert(reply.end(), data.begin(), data.end());
            return reply;
        }
        default: return {};
        }
    }
};

} // namespace KyraxTest
