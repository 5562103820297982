// Answer functions for the scripted controller: a controller that brings up
// cleanly and answers module commands from a table.
#pragma once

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

// The requests a clean bring-up sends: get-info, identify, then a speed
// change and a reset per available speed, and the switch back to Low.
inline std::vector<Bytes> BringUpRequests(unsigned char baudIndex, const std::vector<int>& speeds)
{
    std::vector<Bytes> requests{{'B', 0, 0}, {'I', 0, 0}};
    for (const int speed : speeds) {
        requests.push_back({0x0A, baudIndex, (unsigned char)speed});
        requests.push_back({0x00, 2, 'R', 0});
    }
    requests.push_back({0x0A, baudIndex, 0});
    return requests;
}

} // namespace KyraxTest
