// The single reading, the probe identity and the last readburst: the parts of
// a module that talk to it or report what it said.
#include "KyraxModule.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxModuleStatus.h"
#include "ModuleDifference.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

// A good reading, and one with a range condition, still has a value.
bool carriesReading(eKyraxErrors error)
{
    return error == eKyraxErrors(0) || error == eKyraxErrors::UnderRange || error == eKyraxErrors::OverRange ||
           error == eKyraxErrors::OverAndUnderRange;
}

} // namespace

int KyraxModule::ReadingInCounts()
{
    const eOperationState state = network->OperationState;
    if (state != eOperationState::Idle && state != eOperationState::DifferenceActive)
        throw std::runtime_error("Cannot perform an kyrax read during an kyrax operation");
    if (state == eOperationState::DifferenceActive && difference->Enabled())
        throw std::runtime_error("Cannot perform an kyrax read during an kyrax difference operation");

    KyraxCommands commands;
    KyraxStatusErrorValue reply;
    switch (readType->readCommand) {
    case 1: reply = commands.KyraxRead1(network, address); break;
    case 2: reply = commands.KyraxRead2(network, address); break;
    default: throw std::runtime_error("Internal Error: Unknown Read Type");
    }
    // A failed exchange has no module error of its own; the controller's
    // status says more than the generic one the command reports then.
    const int code = reply.Status != 0 ? reply.Status : reply.Error;
    readType->UpdateFullScale();
    status->setErrorCode(eKyraxErrors(code));

    switch (eKyraxErrors(code)) {
    case eKyraxErrors(0): return reply.Value - referenceOffsetCounts;
    case eKyraxErrors::UnderRange: return 0;
    case eKyraxErrors::OverRange: return readType->fullScaleCounts;
    default: throw KyraxException(code, GetErrorDescriptionInternal(code));
    }
}

std::string KyraxModule::GetProbeID()
{
    const KyraxIdentityText reply = KyraxCommands().KyraxGetProbeID(network, address);
    if (reply.Status != 0)
        throw KyraxException(reply.Status, GetErrorDescriptionInternal(reply.Status));
    return reply.Identity();
}

eKyraxErrors KyraxModule::LastReadburst_Error()
{
    if (!lastReadburstValid)
        throw std::runtime_error("No readburst data available.");
    return lastReadburstError;
}

int KyraxModule::LastReadburst_InCounts()
{
    if (!carriesReading(LastReadburst_Error()))
        throw KyraxException(int(lastReadburstError), GetErrorDescriptionInternal(int(lastReadburstError)));
    return lastReadburstCounts;
}

double KyraxModule::LastReadburst_InUnitsOfMeasure()
{
    if (!carriesReading(LastReadburst_Error()))
        throw KyraxException(int(lastReadburstError), GetErrorDescriptionInternal(int(lastReadburstError)));
    return lastReadburstUnits;
}

} // namespace KyraxLibrary
