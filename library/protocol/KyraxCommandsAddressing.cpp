// Addressing and identity: set address, notify, identify, probe identity,
// get-info and ping.
#include "KyraxCommands.h"

#include "detail/CommandWire.h"

namespace KyraxLibrary {

using namespace detail;

namespace {

constexpr std::chrono::milliseconds SetAddressSettle{70};
constexpr std::size_t IdentityLength = 10;

KyraxIdentityText identityTextCommand(NetworkConfiguration* configuration, const Payload& payload,
                                      unsigned char letter)
{
    KyraxIdentityText result;
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, payload, 1 + int(IdentityLength), letter);
    // An answer cut short would hand an incomplete identity to addressing.
    result.Status = EchoedAnswerStatus(reply, letter, 1 + IdentityLength);
    if (result.Status == StatusOk)
        CopyField(AnswerView(reply), 1, result.IdentityText);
    return result;
}

} // namespace

std::string KyraxIdentityText::Identity() const { return FieldText(IdentityText); }

std::string KyraxPingReply::Identity() const { return FieldText(IdentityText); }

bool KyraxPingReply::CheckPasses() const
{
    std::uint16_t sum = CheckWord;
    for (const char c : IdentityText)
        sum = std::uint16_t(sum + std::int8_t(c));
    return sum == 0xFFFF;
}

std::string KyraxModuleIdentity::Identity() const { return FieldText(IdentityText); }
std::string KyraxModuleIdentity::DeviceType() const { return FieldText(DeviceTypeText); }
std::string KyraxModuleIdentity::Version() const { return FieldText(VersionText); }

std::string KyraxModuleInfo::TypeText() const
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char((TypeCode >> shift) & 0xFF);
        if (c == '\0')
            break;
        text += c;
    }
    return text;
}

std::string KyraxModuleInfo::InfoText() const { return FieldText(FirstText) + FieldText(SecondText); }

KyraxStatusValue KyraxCommands::KyraxSetAddr(NetworkConfiguration* configuration, std::string identity,
                                             int address)
{
    KyraxStatusValue result;
    if (!AddressSendable(address)) {
        result.Status = StatusBadAddress;
        return result;
    }
    // Module identities are blank-padded 10-character texts; a shorter one
    // is padded rather than read past its end.
    identity.resize(IdentityLength, ' ');
    Payload payload;
    payload.byte('S').byte(address);
    payload.bytes(reinterpret_cast<const unsigned char*>(identity.data()), IdentityLength);
    payload.byte(0x00);
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, payload, 2, 'S', false, SetAddressSettle);
    result.Status = EchoedAnswerStatus(reply, 'S', 1);
    const AnswerView answer(reply);
    if (result.Status == StatusOk && answer.has(1))
        result.Value = answer.at(1);
    return result;
}

KyraxIdentityText KyraxCommands::KyraxNotify(NetworkConfiguration* configuration)
{
    return identityTextCommand(configuration, Payload().byte('N').byte(0x00), 'N');
}

KyraxIdentityText KyraxCommands::KyraxGetProbeID(NetworkConfiguration* configuration, int addr)
{
    if (!AddressSendable(addr)) {
        KyraxIdentityText result;
        result.Status = StatusBadAddress;
        return result;
    }
    return identityTextCommand(configuration, Payload().byte('i').byte(addr), 'i');
}

KyraxModuleIdentity KyraxCommands::KyraxIdentify(NetworkConfiguration* configuration, int addr)
{
    KyraxModuleIdentity result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte('I').byte(addr), 30, 'I');
    // The identity text is what addressing uses; without all of it the
    // answer is no identification. Later fields keep their blanks and 0 when
    // the answer does not reach them.
    result.Status = EchoedAnswerStatus(reply, 'I', 1 + IdentityLength);
    if (result.Status != StatusOk)
        return result;
    const AnswerView answer(reply);
    CopyField(answer, 1, result.IdentityText);
    CopyField(answer, 11, result.DeviceTypeText);
    CopyField(answer, 23, result.VersionText);
    if (answer.has(28, 2))
        result.Stroke = answer.le16(28);
    return result;
}

KyraxModuleInfo KyraxCommands::KyraxGetInfo(NetworkConfiguration* configuration, int addr)
{
    KyraxModuleInfo result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte('B').byte(addr), 41, 'B');
    // Without the whole type code the module's kind cannot be told.
    result.Status = EchoedAnswerStatus(reply, 'B', 5);
    if (result.Status != StatusOk)
        return result;
    const AnswerView answer(reply);
    result.TypeCode = answer.le32(1);
    if (answer.has(5, 2))
        result.FirmwareVersion = answer.le16(5);
    if (answer.has(7, 2))
        result.Stroke = answer.le16(7);
    CopyField(answer, 9, result.FirstText);
    CopyField(answer, 25, result.SecondText);
    return result;
}

KyraxPingReply KyraxCommands::Ping(NetworkConfiguration* configuration, unsigned char addr)
{
    KyraxPingReply result;
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, Payload().byte(':').byte(0x00).byte(addr), 13, ':');
    result.Status = int(reply.Status);
    if (reply.Status == StatusTimeout)
        return result;
    const AnswerView answer(reply);
    // An empty answer is no answer, and a refusal keeps its module error. An
    // answer too short for the identity and the check word is still an
    // answer (the ping caller counts it as a miss and tries the slot again),
    // but it brings no fields: with the identity blank and the check word 0
    // the check cannot pass, so no module is ever added from missing bytes.
    if (reply.Status == 0 && (answer.length() == 0 || answer.at(0) == RefusalByte))
        result.Status = EchoedAnswerStatus(reply, ':', 13);
    if (answer.length() >= 13 && answer.at(0) == ':') {
        CopyField(answer, 1, result.IdentityText);
        result.CheckWord = std::uint16_t((answer.at(11) << 8) | answer.at(12));
    }
    return result;
}

} // namespace KyraxLibrary
