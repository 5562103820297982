// The encoder interface module as dynamic master: the checks that it can be
// one, and the set-mode sequences that program it. The sequences report each
// command the module does not take and still send the rest, so that one text
// tells the user everything that went wrong.
#include "KyraxModuleEIM.h"

#include "KyraxCommands.h"
#include "KyraxErrorCodes.h"

namespace KyraxLibrary {

namespace {

// The collection size a master counts down from when it runs until stopped.
constexpr std::int32_t UntilStoppedSize = -1; // 0xFFFFFFFF

const char* const ReferenceActionFailure = "Dynamic Master: Error setting reference action.\n";
const char* const HoldOffFailure = "Dynamic Master: Error setting holdoff value.\n";
const char* const TxSyncFailure = "Dynamic Master: Error setting TxSync value.\n";

// The master's trigger actions, sent as its reference action.
constexpr int TriggerActionNone = 0;
constexpr int TriggerActionReset = 5;
constexpr int TriggerActionPreset = 6;

// Samples a master counts for one collection sample: it ticks at 4 kHz.
std::int32_t masterCollectionSize(int collectionSize, eDynamicRate rate)
{
    if (collectionSize == 0 || collectionSize == -1)
        return UntilStoppedSize;
    switch (rate) {
    case eDynamicRate::Rate2K: return collectionSize * 2;
    case eDynamicRate::Rate1K: return collectionSize * 4;
    default: return collectionSize;
    }
}

} // namespace

std::string KyraxModuleEIM::sendModeOrReport(int code, int value, const char* failure)
{
    return sendMode(code, value) ? std::string() : std::string(failure);
}

void KyraxModuleEIM::ClearDynamicMaster()
{
    // The collection is over whatever the module answers.
    sendMode(int(eSetModeMode::ReferenceAction), TriggerActionNone);
    refAction = eRefAction::None;
}

std::string KyraxModuleEIM::ValidateDynamicMaster()
{
    std::string problems;
    if (!DynamicMasterCapable())
        problems += "Module is not dynamic master capable.\n";
    if (txSync == 0)
        problems += "No Dynamic Master Sync value has been set.\n";
    switch (masterMode) {
    case eDynamicMasterMode::HoldOff:
        if (holdOff == 0)
            problems += "No EIM Holdoff value has been set.\n";
        break;
    case eDynamicMasterMode::Instant:
    case eDynamicMasterMode::Refaction_Reset:
    case eDynamicMasterMode::Refaction_Preset: break;
    default: problems += "Module not set up as dynamic master.\n"; break;
    }
    return problems;
}

std::string KyraxModuleEIM::SetupDynamicMaster(int moduleCount, int collectionSize, eDynamicRate rate)
{
    // One sequence on the wire: no other command of the network gets
    // between the master's settings.
    const auto exchange = holdExchange();
    const std::int32_t size = masterCollectionSize(collectionSize, rate);
    const char* const sizeFailure = "Master Module: Error setting module collection size.\n";

    std::string problems;
    const bool lowTaken = sendMode(int(eSetModeMode::DynamicMasterLow), size & 0xFFFF);
    const bool highTaken = sendMode(int(eSetModeMode::DynamicMasterHigh), size >> 16);
    if (!lowTaken || !highTaken)
        problems += sizeFailure;
    problems += sendModeOrReport(int(eSetModeMode::DynamicMasterSetting), moduleCount,
                                 "Master Module: Error setting number of modules.\n");
    problems += sendModeOrReport(int(eSetModeMode::DynamicMasterFlag), rate == eDynamicRate::Dynamic2Custom ? 1 : 0,
                                 "Master Module: Error setting master mode.\n");
    switch (masterMode) {
    case eDynamicMasterMode::HoldOff: problems += DynamicSetupHoldoff(); break;
    case eDynamicMasterMode::Instant: problems += DynamicSetupInstant(); break;
    case eDynamicMasterMode::Refaction_Reset: problems += DynamicSetupReset(); break;
    case eDynamicMasterMode::Refaction_Preset: problems += DynamicSetupPreset(); break;
    default: problems += "Unexpected Error: Invalid Master Mode at KyraxModuleEIM::SetupDynamicMaster.\n"; break;
    }
    return problems;
}

std::string KyraxModuleEIM::DynamicSetupInstant()
{
    std::string problems;
    problems += sendModeOrReport(int(eSetModeMode::ReferenceAction), TriggerActionNone, ReferenceActionFailure);
    problems += sendModeOrReport(int(eSetModeMode::DynamicHoldOff), 0, HoldOffFailure);
    problems += sendModeOrReport(int(eSetModeMode::DynamicInstant), int(txSync), TxSyncFailure);
    return problems;
}

std::string KyraxModuleEIM::DynamicSetupHoldoff()
{
    const int value = holdOff;
    std::string problems;
    problems += sendModeOrReport(int(eSetModeMode::ReferenceAction), TriggerActionNone, ReferenceActionFailure);
    problems += sendModeOrReport(int(eSetModeMode::DynamicHoldOff), int(std::uint32_t(value) & 0xFFFF), HoldOffFailure);
    // Modules whose hold-off fits in 16 bits do not know the high half.
    const int highStatus = sendModeStatus(int(eSetModeMode::DynamicResetPreset), int(std::int16_t(value >> 16)));
    if (highStatus != 0 && highStatus != int(eKyraxErrors::MODE_NOT_VALID))
        problems += HoldOffFailure;
    problems += sendModeOrReport(int(eSetModeMode::DynamicInstant), int(txSync), TxSyncFailure);
    return problems;
}

std::string KyraxModuleEIM::DynamicSetupReset()
{
    std::string problems;
    problems += sendModeOrReport(int(eSetModeMode::DynamicHoldOff), 0, HoldOffFailure);
    problems += sendModeOrReport(int(eSetModeMode::ReferenceAction), TriggerActionReset, ReferenceActionFailure);
    problems += sendModeOrReport(int(eSetModeMode::DynamicInstant), int(txSync), TxSyncFailure);
    return problems;
}

std::string KyraxModuleEIM::DynamicSetupPreset()
{
    std::string problems;
    problems += sendModeOrReport(int(eSetModeMode::DynamicHoldOff), 0, HoldOffFailure);
    problems += sendModeOrReport(int(eSetModeMode::ReferenceAction), TriggerActionPreset, ReferenceActionFailure);
    problems += sendModeOrReport(int(eSetModeMode::DynamicInstant), int(txSync), TxSyncFailure);
    return problems;
}

} // namespace KyraxLibrary
