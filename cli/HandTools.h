// The hand tools behind a wireless connection module as kyrax shows them:
// each connected tool's channels as rows of their own, labelled
// "<module identity>/<slot>/<channel>".
#pragma once

#include "Records.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>
#include <vector>

namespace kyrax {

// One channel of one connected tool, or the failure to read a tool (then
// channel is 0 and failed is set).
struct ToolChannelReading {
    std::string label;
    Field value;
    std::string unit;
    std::string condition;
    Field error;
    bool failed = false;
};

// "K3WC000205/2/1": the module, the slot (0-5) and the channel (1-based).
std::string toolChannelLabel(KyraxLibrary::KyraxModule* module, int slot, int channel);

// The tools that are connected now, in slot order. A tool that connected
// after its fields were read has them read first.
std::vector<KyraxLibrary::WCM_Device*> connectedTools(KyraxLibrary::KyraxModuleWCM* module);

// Reads every channel of every connected tool, once.
std::vector<ToolChannelReading> readToolChannels(KyraxLibrary::KyraxModuleWCM* module, bool inCounts);

} // namespace kyrax
