// Module settings, the network-wide broadcasts and module status.
#include "KyraxCommands.h"

#include "detail/CommandWire.h"

#include <thread>

namespace KyraxLibrary {

using namespace detail;

namespace {

// Waits applied after commands so the modules can settle: the broadcasts pass theirs to Exchange,
// while KyraxClr and KyraxDirection sleep theirs here.
constexpr std::chrono::milliseconds ResetSettle{500};
constexpr std::chrono::milliseconds ClearSettle{500};
constexpr std::chrono::milliseconds TerminationSettle{50};
constexpr std::chrono::milliseconds DirectionSettle{1};

// Payload is the letter, then 0x00, then the argument byte only when `argument` is not negative;
// with answer length 0, no answer is expected.
void broadcast(NetworkConfiguration* configuration, unsigned char letter, std::chrono::milliseconds settle,
               int argument = -1)
{
    Payload payload;
    payload.byte(letter).byte(0x00);
    if (argument >= 0)
        payload.byte(argument);
    Exchange(configuration, eCommandType::BroadcastCommand, payload, 0, 0, false, settle);
}

// The short "letter, addr" command answered by the echo and one value byte.
KyraxStatusValue echoedByteCommand(NetworkConfiguration* configuration, unsigned char letter, int addr)
{
    KyraxStatusValue result;
    // The address is checked before anything is built, so an unsendable address returns
    // StatusBadAddress with nothing sent and Value left at 0.
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte(letter).byte(addr), 2, letter);
    // Value is taken only when the echo check gives StatusOk and answer byte 1 exists; otherwise
    // it stays 0.
    result.Status = EchoedAnswerStatus(reply, letter, 1);
    const AnswerView answer(reply);
    if (result.Status == StatusOk && answer.has(1))
        result.Value = answer.at(1);
    return result;
}

// The short "letter, addr" command whose module answers the letter and one
// value byte, or refuses.
KyraxStatusErrorValue selfCheckedByteCommand(NetworkConfiguration* configuration, unsigned char letter, int addr)
{
    KyraxStatusErrorValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    // Echo byte 0 is passed because CheckSelfCheckedAnswer examines the letter itself and reports
    // the exchange (Status) apart from the module's acceptance (Error).
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte(letter).byte(addr), 2, 0);
    const SelfCheckedAnswer checked = CheckSelfCheckedAnswer(reply, letter, 1);
    result.Status = checked.Status;
    result.Error = checked.Error;
    // Answer byte 1 is read only when the check says a value is present, so a refusal leaves Value
    // at 0.
    if (checked.HasValue)
        result.Value = AnswerView(reply).at(1);
    return result;
}

} // namespace

KyraxStatusValue KyraxCommands::KyraxSetMode(NetworkConfiguration* configuration, int addr, eSetModeMode mode,
                                             int value)
{
    KyraxStatusValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    // Six bytes go out, e.g. SpeedHigh (41) with value 1 at addr 3 gives 'V', 3, 0x29, 0x00, 0x01,
    // 0x00.
    const Payload payload = Payload().byte('V').byte(addr).le16(int(mode)).le16(value);
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand, payload, 2, 'V');
    result.Status = EchoedAnswerStatus(reply, 'V', 1);
    const AnswerView answer(reply);
    if (result.Status == StatusOk && answer.has(1))
        result.Value = answer.at(1);
    return result;
}

void KyraxCommands::KyraxControl(NetworkConfiguration* configuration, eKyraxControlAction action)
{
    // The action is cut to one byte (DynamicStop 21 becomes 0x15), and no settle time is given.
    broadcast(configuration, 'W', std::chrono::milliseconds(0), int(action) & 0xFF);
}

void KyraxCommands::KyraxRst(NetworkConfiguration* configuration)
{
    broadcast(configuration, 'R', ResetSettle);
}

void KyraxCommands::KyraxClearTCon(NetworkConfiguration* configuration)
{
    broadcast(configuration, 'r', TerminationSettle);
}

KyraxStatusErrorValue KyraxCommands::KyraxPreset(NetworkConfiguration* configuration, int addr, unsigned int value)
{
    KyraxStatusErrorValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    // The preset goes out as a 32-bit little-endian value after 'P' and the address.
    const Payload payload = Payload().byte('P').byte(addr).le32(value);
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand, payload, 2, 0);
    const SelfCheckedAnswer checked = CheckSelfCheckedAnswer(reply, 'P', 1);
    result.Status = checked.Status;
    result.Error = checked.Error;
    if (checked.HasValue)
        result.Value = AnswerView(reply).at(1);
    return result;
}

KyraxStatusValue KyraxCommands::KyraxClr(NetworkConfiguration* configuration, int addr)
{
    const KyraxStatusValue result = echoedByteCommand(configuration, 'C', addr);
    // The module drops its address and restarts its bus logic; it misses
    // commands sent to it meanwhile.
    if (result.Status == StatusOk)
        std::this_thread::sleep_for(ClearSettle);
    return result;
}

KyraxStatusValue KyraxCommands::KyraxDirection(NetworkConfiguration* configuration, int addr)
{
    const KyraxStatusValue result = echoedByteCommand(configuration, 'U', addr);
    // The short wait follows any exchange that was sent, even a failed one, and is skipped only
    // when nothing went on the wire.
    if (result.Status != StatusBadAddress)
        std::this_thread::sleep_for(DirectionSettle);
    return result;
}

KyraxStatusErrorValue KyraxCommands::KyraxRefMark(NetworkConfiguration* configuration, int addr)
{
    KyraxStatusErrorValue result = selfCheckedByteCommand(configuration, 'K', addr);
    // The reference-mark search is polled by its caller: only a refusal
    // counts as an error, anything else reads as "not found yet".
    if (result.Error == StatusTimeout)
        result.Error = StatusOk;
    return result;
}

KyraxStatusErrorValue KyraxCommands::KyraxGetStatus(NetworkConfiguration* configuration, int addr)
{
    KyraxStatusErrorValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte('G').byte(addr), 4, 'G');
    // The answer must hold four bytes; on failure, Error stays 255 and Value stays 0.
    result.Status = EchoedAnswerStatus(reply, 'G', 4);
    if (result.Status != StatusOk)
        return result;
    const AnswerView answer(reply);
    const int moduleError = answer.at(1);
    // Module error 0 maps to StatusOk, while any other number n becomes RefusalBase | n, the same
    // form as a refusal "!" n.
    result.Error = moduleError == 0 ? StatusOk : (RefusalBase | moduleError);
    // The status word is answer bytes 2-3, little-endian.
    result.Value = answer.le16(2);
    return result;
}

} // namespace KyraxLibrary
