// One reading of every leading readburst-capable module in one exchange.
#include "KyraxCommands.h"
#include "KyraxModule.h"
#include "KyraxNetwork.h"

#include "detail/OperationClaim.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr int BytesPerModule = 4;
constexpr int ModuleErrorBase = 0x2100;

// Bytes 0 to 2, little-endian; the low 23 bits are a two's-complement value
// (bit 22 the sign), bit 23 carries nothing.
int burstCounts(const unsigned char* entry)
{
    const int raw = entry[0] | (entry[1] << 8) | (entry[2] << 16);
    return (raw & 0x3FFFFF) - (raw & 0x400000);
}

} // namespace

int KyraxNetwork::Readburst(int& count)
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax.");
    if (!claim.TakeIdle())
        throw std::runtime_error("Cannot readburst whilst performing an Kyrax operation.");
    // A controller that cannot pass the command on would make the answer
    // "nothing read", which a caller could not tell from a network whose
    // first module cannot readburst.
    if (!config->Capable(CapabilityReadburst))
        throw std::runtime_error("Controller is not readburst capable. Read the modules one at a time.");
    count = 0;
    // The claim keeps every other operation, and so every removal, away
    // while this copy is in use.
    std::vector<KyraxModule*> modules;
    {
        std::lock_guard lock(moduleListLock);
        modules = config->Modules;
    }
    if (modules.empty())
        return 0;
    for (KyraxModule* module : modules)
        module->storeReadburst({});
    count = ReadBurstCapableCount();
    if (count == 0)
        return 0;

    const KyraxBurstReply reply = KyraxCommands().Readburst(config.get(), count);
    int status = reply.Status;
    // An answer too short for every module read cannot be taken apart.
    if (status == 0 && reply.Data.size() < size_t(BytesPerModule * count))
        status = int(eKyraxErrors::Timeout);
    for (int i = 0; i < count; ++i) {
        KyraxModule* module = modules[size_t(i)];
        KyraxModule::ReadburstResult result;
        result.valid = true;
        if (status != 0) {
            result.error = eKyraxErrors(status);
            module->storeReadburst(result);
            continue;
        }
        const unsigned char* entry = reply.Data.data() + BytesPerModule * i;
        const int errorNumber = entry[3];
        result.error = eKyraxErrors(errorNumber != 0 ? ModuleErrorBase | errorNumber : 0);
        KyraxReadType& readType = *module->ReadType();
        readType.UpdateFullScale();
        if (result.error == eKyraxErrors::UnderRange)
            result.counts = 0;
        else if (result.error == eKyraxErrors::OverRange)
            result.counts = readType.fullScaleCounts;
        else
            result.counts = burstCounts(entry) - module->referenceOffsetCounts;
        result.units = readType.ReadDyn(result.counts);
        module->storeReadburst(result);
    }
    return status;
}

} // namespace KyraxLibrary
