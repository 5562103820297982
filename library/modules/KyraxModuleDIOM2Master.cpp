// The DIO2 as the dynamic master of an External collection: it is told how
// many samples to trigger and for how many modules, and triggers them at once
// (the Instant master mode, the only one this kind has).
#include "KyraxModuleDIOM2.h"

#include "KyraxCommands.h"

namespace KyraxLibrary {

namespace {

// The master counts triggers at the 4 kHz base rate, so a slower rate needs
// two or four of them per sample.
std::int32_t masterTriggerCount(int collectionSize, eDynamicRate rate)
{
    if (collectionSize == 0 || collectionSize == -1)
        return -1; // 0xFFFFFFFF: until stopped
    std::uint32_t size = static_cast<std::uint32_t>(collectionSize);
    if (rate == eDynamicRate::Rate2K)
        size *= 2;
    else if (rate == eDynamicRate::Rate1K)
        size *= 4;
    return static_cast<std::int32_t>(size);
}

} // namespace

std::string KyraxModuleDIOM2::ValidateDynamicMaster()
{
    std::string problems;
    if (!DynamicMasterCapable())
        problems += "Module is not dynamic master capable.\n";
    if (txSync == 0)
        problems += "No Dynamic Master Sync value has been set.\n";
    switch (dynamicMasterMode.load()) {
    case eDynamicMasterMode::Instant: break;
    case eDynamicMasterMode::HoldOff:
    case eDynamicMasterMode::Refaction_Reset:
    case eDynamicMasterMode::Refaction_Preset: problems += "Invalid Module Master Setting"; break;
    default: problems += "Module not set up as dynamic master.\n"; break;
    }
    return problems;
}

std::string KyraxModuleDIOM2::SetupDynamicMaster(int moduleCount, int collectionSize, eDynamicRate rate)
{
    const auto exchange = holdExchange();
    KyraxCommands commands;
    const auto failed = [&](eSetModeMode mode, int value) {
        return commands.KyraxSetMode(network, address, mode, value).Status != 0;
    };

    std::string problems;
    const std::int32_t triggers = masterTriggerCount(collectionSize, rate);
    const bool lowFailed = failed(eSetModeMode::DynamicMasterLow, triggers & 0xFFFF);
    const bool highFailed = failed(eSetModeMode::DynamicMasterHigh, triggers >> 16);
    if (lowFailed || highFailed)
        problems += "Master Module: Error setting module collection size.\n";
    if (failed(eSetModeMode::DynamicMasterSetting, moduleCount))
        problems += "Master Module: Error setting number of modules.\n";
    if (failed(eSetModeMode::DynamicMasterFlag, rate == eDynamicRate::Dynamic2Custom ? 1 : 0))
        problems += "Master Module: Error setting master mode.\n";
    if (dynamicMasterMode == eDynamicMasterMode::Instant)
        problems += DynamicSetupInstant();
    else
        problems += "Unexpected Error: Invalid Master Mode at KyraxModuleDIOM2::SetupDynamicMaster.\n";
    return problems;
}

std::string KyraxModuleDIOM2::DynamicSetupInstant()
{
    const auto exchange = holdExchange();
    KyraxCommands commands;
    std::string problems;
    if (commands.KyraxSetMode(network, address, eSetModeMode::ReferenceAction, 0).Status != 0)
        problems += "Dynamic Master: Error setting reference action.\n";
    if (commands.KyraxSetMode(network, address, eSetModeMode::DynamicHoldOff, 0).Status != 0)
        problems += "Dynamic Master: Error setting holdoff value.\n";
    if (commands.KyraxSetMode(network, address, eSetModeMode::DynamicInstant, int(txSync.load())).Status != 0)
        problems += "Dynamic Master: Error setting TxSync value.\n";
    return problems;
}

void KyraxModuleDIOM2::ClearDynamicMaster()
{
    KyraxCommands().KyraxSetMode(network, address, eSetModeMode::ReferenceAction, 0);
}

} // namespace KyraxLibrary
