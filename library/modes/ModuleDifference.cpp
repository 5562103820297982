/*
 * Lets a module join a difference collection once it has checked the module can take part, and at
 * a stop reads the minimum and maximum the module kept, plus the sum and count in Mode1.
 * ReadDifference builds a fresh DifferenceResults away from the lock and swaps it in under
 * resultsLock, so Results() returns one stop's set. The read starts from the error already kept,
 * which clearError resets when a collection starts, and merges the reply's conditions into it.
 */
#include "ModuleDifference.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

// The module's marks for a reading below and above its range. Difference
// mode runs at 14 bits only, so over-range is the 14-bit full scale.
constexpr int UnderRangeMark = 0x8000;
constexpr int OverRangeMark = 0xFFFF;
// countsOfMarked maps the under-range mark to 0 and the over-range mark to 16384, and leaves every
// other value as it is.
constexpr int FullScale14Bit = 16384;

int countsOfMarked(int raw)
{
    if (raw == UnderRangeMark)
        return 0;
    if (raw == OverRangeMark)
        return FullScale14Bit;
    return raw;
}

} // namespace

ModuleDifference::ModuleDifference(KyraxModule* owner) : module(owner) {}

void ModuleDifference::setEnabled(bool enable)
{
    // Leaving needs no checks, even while the network is busy.
    if (!enable) {
        enabled = false;
        return;
    }
    if (module->Network()->OperationState != eOperationState::Idle)
        throw std::runtime_error("Cannot change module enable state during an kyrax operation");
    if (differenceMode == eDifferenceMode::ModeNone)
        throw std::runtime_error("Module is not difference mode capable.");
    // Only digital probes are held to 14-bit resolution; other module kinds pass this check.
    if (auto* probe = dynamic_cast<KyraxModuleDP*>(module); probe && probe->Resolution() != eResolution::res14Bit)
        throw std::runtime_error("Module must be set to 14bit resolution for difference mode.");
    enabled = true;
}

DifferenceResults ModuleDifference::Results() const
{
    std::lock_guard lock(resultsLock);
    return results;
}

void ModuleDifference::clearError()
{
    std::lock_guard lock(resultsLock);
    results.error = eKyraxErrors(0);
}

void ModuleDifference::ReadDifference()
{
    if (status != eDifferenceModeStatus::Started)
        throw std::runtime_error("Read difference called for a module not running difference mode.");
    // Worked out in full, then put in place of the earlier results at once.
    DifferenceResults read;
    read.error = Error();

    KyraxCommands commands;
    KyraxReadType* format = module->ReadType();
    switch (differenceMode) {
    case eDifferenceMode::Mode1: {
        const KyraxDifference1Reply reply = commands.KyraxReadDiff1(module->Network(), module->Address());
        if (reply.Status != 0) {
            // When the exchange fails, its status becomes the error and every count stays zero, so
            // diffCounts is 0 as well.
            read.error = eKyraxErrors(reply.Status);
            break;
        }
        read.readingCount = int(reply.Count);
        // Called while Minimum and Maximum still hold the raw marks, before countsOfMarked
        // replaces them with counts.
        setError(read.error, reply.Minimum, reply.Maximum, eKyraxErrors(0), eKyraxErrors(reply.Error));
        read.minCounts = countsOfMarked(reply.Minimum);
        read.maxCounts = countsOfMarked(reply.Maximum);
        read.sumCounts = std::int64_t(reply.Sum);
        // The sum is converted to units together with the reading count.
        read.sum = format->ReadSum(long(read.sumCounts), read.readingCount);
        break;
    }
    case eDifferenceMode::Mode2: {
        const KyraxDifference2Reply reply = commands.KyraxReadDiff2(module->Network(), module->Address());
        if (reply.Status != 0) {
            read.error = eKyraxErrors(reply.Status);
            break;
        }
        // In Mode2 the module's error is taken only when no error is already kept, and the values
        // are used without mark translation.
        if (read.error == eKyraxErrors(0))
            read.error = eKyraxErrors(reply.Error);
        read.minCounts = reply.Minimum;
        read.maxCounts = reply.Maximum;
        break;
    }
    default: {
        // The results are replaced with a record holding only the kept error before the throw, so
        // stale values from an earlier stop do not remain.
        std::lock_guard lock(resultsLock);
        results = read;
        throw std::runtime_error("Internal Error: Unexpected difference mode.");
    }
    }
    read.min = format->Read(read.minCounts);
    read.max = format->Read(read.maxCounts);
    // For min 100 and max 350 counts, diffCounts is 250; diff is the same difference in units.
    read.diff = read.max - read.min;
    read.diffCounts = read.maxCounts - read.minCounts;
    std::lock_guard lock(resultsLock);
    results = read;
}

} // namespace KyraxLibrary
