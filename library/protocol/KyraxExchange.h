// The request/answer exchange with a module through the network's transport.
#pragma once

#include "ModuleCommand.h"
#include "NetworkConfiguration.h"

#include <chrono>
#include <mutex>

namespace KyraxLibrary {

// Sends one command through the network's transport. Transport failures
// surface on the following answer.
void SendModuleCommand(NetworkConfiguration* config, ModuleCommand command);

// Reads the answer to the last command. expectedEcho 0 disables the echo
// check; longHeader asks for the 3-byte controller header.
ModuleCommandReply GetModuleCommandReply(NetworkConfiguration* config, unsigned char expectedEcho,
                                         bool longHeader);

// Holds the network's exchange lock: a caller that sends a command and reads
// its answer in separate steps keeps this for both, so that no other thread's
// command gets between them.
std::unique_lock<std::recursive_mutex> LockExchange(NetworkConfiguration* config);

// One complete exchange under the exchange lock: send, wait `settle` (time a
// module needs before it answers or before the next command), then read the
// answer. A broadcast command has no answer: the result is Status 0, Length 0.
ModuleCommandReply ExchangeModuleCommand(NetworkConfiguration* config, const ModuleCommand& command,
                                         unsigned char expectedEcho, bool longHeader = false,
                                         std::chrono::milliseconds settle = std::chrono::milliseconds(0));

} // namespace KyraxLibrary
