/*
 * Passes each module command and its answer through the network's transport, tracing the request
 * before it is sent and the answer after it is read. Every entry point takes the recursive
 * ExchangeLock, so ExchangeModuleCommand can call the single-step functions while it already holds
 * the lock and keep send, settle and read together as one unit.
 */
#include "KyraxExchange.h"

#include "KyraxFrameTrace.h"

#include <thread>

namespace KyraxLibrary {

void SendModuleCommand(NetworkConfiguration* config, ModuleCommand command)
{
    std::lock_guard lock(config->ExchangeLock);
    TraceRequest(config, command);
    config->Transport->SendCommand(config, command);
}

ModuleCommandReply GetModuleCommandReply(NetworkConfiguration* config, unsigned char expectedEcho,
                                         bool longHeader)
{
    std::lock_guard lock(config->ExchangeLock);
    ModuleCommandReply reply = config->Transport->ReadReply(config, expectedEcho, longHeader);
    TraceReply(config, reply);
    return reply;
}

std::unique_lock<std::recursive_mutex> LockExchange(NetworkConfiguration* config)
{
    return std::unique_lock<std::recursive_mutex>(config->ExchangeLock);
}

ModuleCommandReply ExchangeModuleCommand(NetworkConfiguration* config, const ModuleCommand& command,
                                         unsigned char expectedEcho, bool longHeader,
                                         std::chrono::milliseconds settle)
{
    std::lock_guard lock(config->ExchangeLock);
    SendModuleCommand(config, command);
    if (settle.count() > 0)
        std::this_thread::sleep_for(settle);
    // A broadcast is never read back; Status is set because a default reply means Timeout (255).
    if (command.CommandType == eCommandType::BroadcastCommand) {
        ModuleCommandReply none;
        none.Status = 0;
        return none;
    }
    return GetModuleCommandReply(config, expectedEcho, longHeader);
}

} // namespace KyraxLibrary
