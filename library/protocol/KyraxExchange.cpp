#include "KyraxExchange.h"

#include <thread>

namespace KyraxLibrary {

void SendModuleCommand(NetworkConfiguration* config, ModuleCommand command)
{
    std::lock_guard lock(config->ExchangeLock);
    config->Transport->SendCommand(config, command);
}

ModuleCommandReply GetModuleCommandReply(NetworkConfiguration* config, unsigned char expectedEcho,
                                         bool longHeader)
{
    std::lock_guard lock(config->ExchangeLock);
    return config->Transport->ReadReply(config, expectedEcho, longHeader);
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
    config->Transport->SendCommand(config, command);
    if (settle.count() > 0)
        std::this_thread::sleep_for(settle);
    if (command.CommandType == eCommandType::BroadcastCommand) {
        ModuleCommandReply none;
        none.Status = 0;
        return none;
    }
    return config->Transport->ReadReply(config, expectedEcho, longHeader);
}

} // namespace KyraxLibrary
