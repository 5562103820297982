/*
 * Turns a module's identify and get-info answers into its reading format. The digits at columns 24
 * and 25 of the information text become the sub-type and info value, both answers are stored, and
 * the format then derives itself.
 */
#include "detail/DiscoveryRecords.h"

namespace KyraxLibrary::detail {

namespace {

// The sub-kind and variant digits of the information text.
constexpr std::size_t DigitAColumn = 24;
constexpr std::size_t DigitBColumn = 25;

} // namespace

int InfoTextDigit(const std::string& infoText, std::size_t column)
{
    if (column >= infoText.size())
        return 0;
    const char c = infoText[column];
    // '7' gives 7; a letter or space gives 0, as does a text too short for the column.
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

void SetupReadType(KyraxReadType& readType, const KyraxModuleIdentity& identity, const KyraxModuleInfo& info,
                   int legacyModule)
{
    readType.SetupIdentify(identity.Identity(), identity.DeviceType(), identity.Version(),
                           std::int32_t(identity.Stroke));
    const std::string infoText = info.InfoText();
    readType.SetupGetInfo(legacyModule, info.TypeText(), InfoTextDigit(infoText, DigitAColumn),
                          InfoTextDigit(infoText, DigitBColumn), std::int32_t(info.FirmwareVersion),
                          std::int32_t(info.Stroke), infoText);
    // Runs last: it derives the other fields from the values just stored.
    readType.Process();
}

} // namespace KyraxLibrary::detail
