// Difference mode: arming, start and stop broadcasts, and the two reads of
// a module's minimum and maximum.
#include "KyraxCommands.h"

#include "detail/CommandWire.h"

namespace KyraxLibrary {

using namespace detail;

// Sends 'F' and the address, then leaves both the echo check and the module-error split to
// CheckSelfCheckedAnswer, with one value byte expected after the echo.
KyraxStatusErrorValue KyraxCommands::KyraxDifference(NetworkConfiguration* configuration, int addr)
{
    KyraxStatusErrorValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte('F').byte(addr), 2, 0);
    const SelfCheckedAnswer checked = CheckSelfCheckedAnswer(reply, 'F', 1);
    result.Status = checked.Status;
    result.Error = checked.Error;
    // Value is read only when the answer carried it. On a module error, Error holds the refusal
    // and Value keeps its default.
    if (checked.HasValue)
        result.Value = AnswerView(reply).at(1);
    return result;
}

void KyraxCommands::KyraxStartDiff(NetworkConfiguration* configuration)
{
    // Broadcast with an expected reply length of 0. No answer is examined and nothing is returned,
    // so the caller cannot tell whether modules saw it.
    Exchange(configuration, eCommandType::BroadcastCommand, Payload().byte('O').byte(0x00), 0, 0);
}

void KyraxCommands::KyraxStopDiff(NetworkConfiguration* configuration)
{
    Exchange(configuration, eCommandType::BroadcastCommand, Payload().byte('H').byte(0x00), 0, 0);
}

KyraxDifference1Reply KyraxCommands::KyraxReadDiff1(NetworkConfiguration* configuration, int addr)
{
    KyraxDifference1Reply result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte('D').byte(addr), 13, 0);
    // The 13-byte answer is the echo plus 12 value bytes: minimum and maximum at 1 and 3 (16-bit),
    // the sum at 5 to 9 and the count at 10 to 12.
    const SelfCheckedAnswer checked = CheckSelfCheckedAnswer(reply, 'D', 12);
    result.Status = checked.Status;
    result.Error = checked.Error;
    if (!checked.HasValue)
        return result;
    const AnswerView answer(reply);
    result.Minimum = answer.le16(1);
    result.Maximum = answer.le16(3);
    // The sum is 40 bits: a 32-bit word plus a fifth high byte. Bytes 5..9 = 00 00 00 00 01 give
    // 0x100000000.
    result.Sum = std::uint64_t(answer.le32(5)) | (std::uint64_t(answer.at(9)) << 32);
    // 24-bit count: bytes 10..12 = 0x10, 0x00, 0x01 give 0x010010 = 65552.
    result.Count = std::uint32_t(answer.at(10)) | (std::uint32_t(answer.at(11)) << 8) |
                   (std::uint32_t(answer.at(12)) << 16);
    return result;
}

KyraxDifference2Reply KyraxCommands::KyraxReadDiff2(NetworkConfiguration* configuration, int addr)
{
    KyraxDifference2Reply result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte('X').byte(addr), 9, 0);
    const SelfCheckedAnswer checked = CheckSelfCheckedAnswer(reply, 'X', 8);
    result.Status = checked.Status;
    result.Error = checked.Error;
    if (!checked.HasValue)
        return result;
    const AnswerView answer(reply);
    // Read as signed, so a raw 0xFFFFFFFE becomes -2.
    result.Minimum = std::int32_t(answer.le32(1));
    result.Maximum = std::int32_t(answer.le32(5));
    return result;
}

} // namespace KyraxLibrary
