#include "KyraxCommands.h"

#include "KyraxExchange.h"

namespace KyraxLibrary {

namespace {

constexpr std::chrono::milliseconds ResetSettle{500};

ModuleCommand broadcast(const unsigned char* payload, int length)
{
    ModuleCommand command;
    command.CommandType = eCommandType::BroadcastCommand;
    command.PayloadLength = length;
    command.Payload = payload;
    return command;
}

} // namespace

KyraxStatusValue KyraxCommands::KyraxSetMode(NetworkConfiguration* configuration, int addr, eSetModeMode mode,
                                             int value)
{
    const auto code = std::uint16_t(mode);
    const auto word = std::uint16_t(value);
    const unsigned char payload[] = {'V', (unsigned char)addr, (unsigned char)(code & 0xFF), (unsigned char)(code >> 8),
                                     (unsigned char)(word & 0xFF), (unsigned char)(word >> 8)};
    ModuleCommand command;
    command.CommandType = eCommandType::AddressedCommand;
    command.PayloadLength = sizeof payload;
    command.ReplyLength = 2;
    command.Payload = payload;
    const ModuleCommandReply reply = ExchangeModuleCommand(configuration, command, 'V');
    KyraxStatusValue result;
    result.Status = int(reply.Status);
    if (reply.Status == 0 && reply.Length > 1)
        result.Value = reply.Data[1];
    return result;
}

void KyraxCommands::KyraxControl(NetworkConfiguration* configuration, eKyraxControlAction action)
{
    const unsigned char payload[] = {'W', 0x00, (unsigned char)action};
    ExchangeModuleCommand(configuration, broadcast(payload, sizeof payload), 0);
}

void KyraxCommands::KyraxRst(NetworkConfiguration* configuration)
{
    const unsigned char payload[] = {'R', 0x00};
    ExchangeModuleCommand(configuration, broadcast(payload, sizeof payload), 0, false, ResetSettle);
}

} // namespace KyraxLibrary
