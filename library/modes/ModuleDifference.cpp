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
    if (!enable) {
        enabled = false;
        return;
    }
    if (module->Network()->OperationState != eOperationState::Idle)
        throw std::runtime_error("Cannot change module enable state during an kyrax operation");
    if (differenceMode == eDifferenceMode::ModeNone)
        throw std::runtime_error("Module is not difference mode capable.");
    if (auto* probe = dynamic_cast<KyraxModuleDP*>(module); probe && probe->Resolution() != eResolution::res14Bit)
        throw std::runtime_error("Module must be set to 14bit resolution for difference mode.");
    enabled = true;
}

void ModuleDifference::ReadDifference()
{
    if (status != eDifferenceModeStatus::Started)
        throw std::runtime_error("Read difference called for a module not running difference mode.");
    readingCount = 0;
    diff = 0.0;
    diffCounts = 0;
    min = 0.0;
    minCounts = 0;
    max = 0.0;
    maxCounts = 0;
    sum = 0.0;
    sumCounts = 0;

    KyraxCommands commands;
    KyraxReadType* format = module->ReadType();
    switch (differenceMode) {
    case eDifferenceMode::Mode1: {
        const KyraxDifference1Reply reply = commands.KyraxReadDiff1(module->Network(), module->Address());
        if (reply.Status != 0) {
            error = eKyraxErrors(reply.Status);
            break;
        }
        readingCount = int(reply.Count);
        setError(error, reply.Minimum, reply.Maximum, eKyraxErrors(0), eKyraxErrors(reply.Error));
        minCounts = countsOfMarked(reply.Minimum);
        maxCounts = countsOfMarked(reply.Maximum);
        sumCounts = std::int64_t(reply.Sum);
        sum = format->ReadSum(long(sumCounts), readingCount);
        break;
    }
    case eDifferenceMode::Mode2: {
        const KyraxDifference2Reply reply = commands.KyraxReadDiff2(module->Network(), module->Address());
        if (reply.Status != 0) {
            error = eKyraxErrors(reply.Status);
            break;
        }
        if (error == eKyraxErrors(0))
            error = eKyraxErrors(reply.Error);
        minCounts = reply.Minimum;
        maxCounts = reply.Maximum;
        break;
    }
    default: throw std::runtime_error("Internal Error: Unexpected difference mode.");
    }
    min = format->Read(minCounts);
    max = format->Read(maxCounts);
    diff = max - min;
    diffCounts = maxCounts - minCounts;
}

} // namespace KyraxLibrary
