// The single reading, the probe identity and the last readburst: the parts of
// a module that talk to it or report what it said.
#include "KyraxModule.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxExchange.h"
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

void KyraxModule::refuseReadingWhileOwned() const
{
    const eOperationState state = network->OperationState;
    if (state != eOperationState::Idle && state != eOperationState::DifferenceActive)
        throw std::runtime_error("Cannot perform an kyrax read during an kyrax operation");
    if (state == eOperationState::DifferenceActive && difference->Enabled())
        throw std::runtime_error("Cannot perform an kyrax read during an kyrax difference operation");
}

std::unique_lock<std::recursive_mutex> KyraxModule::holdExchange() const { return LockExchange(network); }

int KyraxModule::ReadingInCounts()
{
    // Refused before the exchange is waited for: a collection holds it for
    // its whole run.
    refuseReadingWhileOwned();
    const auto exchange = holdExchange();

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

double KyraxModule::ReadingInUnits()
{
    refuseReadingWhileOwned();
    // Counts and their conversion under one hold: a resolution change on
    // another thread comes before both or after both.
    const auto exchange = holdExchange();
    return readType->Read(ReadingInCounts());
}

std::string KyraxModule::GetProbeID()
{
    const auto exchange = holdExchange();
    const KyraxIdentityText reply = KyraxCommands().KyraxGetProbeID(network, address);
    if (reply.Status != 0)
        throw KyraxException(reply.Status, GetErrorDescriptionInternal(reply.Status));
    return reply.Identity();
}

KyraxModule::ReadburstResult KyraxModule::lastReadburst() const
{
    std::lock_guard lock(readburstLock);
    return readburst;
}

void KyraxModule::storeReadburst(const ReadburstResult& result)
{
    std::lock_guard lock(readburstLock);
    readburst = result;
}

namespace {

// The stored result, or the refusal when no readburst stored one.
template <typename Result>
const Result& stored(const Result& result)
{
    if (!result.valid)
        throw std::runtime_error("No readburst data available.");
    return result;
}

// A stored error that leaves no reading is thrown.
template <typename Result>
const Result& storedReading(const Result& result)
{
    if (!carriesReading(stored(result).error))
        throw KyraxException(int(result.error), GetErrorDescriptionInternal(int(result.error)));
    return result;
}

} // namespace

eKyraxErrors KyraxModule::LastReadburst_Error() { return stored(lastReadburst()).error; }

int KyraxModule::LastReadburst_InCounts() { return storedReading(lastReadburst()).counts; }

double KyraxModule::LastReadburst_InUnitsOfMeasure() { return storedReading(lastReadburst()).units; }

} // namespace KyraxLibrary
