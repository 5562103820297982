// The dynamic collection's settings and what they report.
#include "KyraxDynamic.h"

#include "KyraxNetwork.h"
#include "NetworkConfiguration.h"
#include "detail/DynamicStreamSession.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

// 30,000,000 µs is the longest interval setDynamicInterval accepts.
constexpr int LongestInterval = 30000000; // 30 s in microseconds

} // namespace

// The data exists from construction on, so DynamicData() is never null. The shared configuration
// reads Inactive until a Prepare.
KyraxDynamic::KyraxDynamic(KyraxNetwork* owner)
    : network(owner), data(std::make_shared<KyraxDynamicData>(owner->Configuration(), 0))
{
    owner->Configuration()->DynamicState = eDynamicState::Inactive;
}

// A collection still running is ended and its threads are joined before the members they use are
// destroyed.
KyraxDynamic::~KyraxDynamic() { EndCollection(); }

// The lock covers only taking the pointer. The object can be destroyed by the next start unless a
// SharedDynamicData() holder keeps it.
KyraxDynamicData* KyraxDynamic::DynamicData() const
{
    std::lock_guard lock(dataHandleLock);
    return data.get();
}

std::shared_ptr<KyraxDynamicData> KyraxDynamic::SharedDynamicData() const
{
    std::lock_guard lock(dataHandleLock);
    return data;
}

// The record is shared with decoders, so a failure recorded by an earlier collection's decoder is
// still returned after a chained start.
std::string KyraxDynamic::LastCallbackError() const { return callbackFailures->last(); }

void DynamicCallbackFailures::record(std::string failure)
{
    std::lock_guard guard(lock);
    text = std::move(failure);
}

std::string DynamicCallbackFailures::last() const
{
    std::lock_guard guard(lock);
    return text;
}

// Every setter calls this first. Its ClearPrepared() runs even when the setter then refuses the
// value, so a refused change still takes a prepared collection back to Inactive.
void KyraxDynamic::dynamicAllowChange()
{
    NetworkConfiguration* config = network->Configuration();
    if (config->OperationState != eOperationState::Idle)
        throw std::runtime_error("Cannot change dynamic properties whilst the network is performing an operation.");
    ClearPrepared();
}

void KyraxDynamic::setCollectionSize(int samples)
{
    dynamicAllowChange();
    if (samples < 0)
        throw std::runtime_error("Dynamic collection size must be >= 0.");
    collectionSize = samples;
}

void KyraxDynamic::setDynamicInterval(int microseconds)
{
    dynamicAllowChange();
    // A value of 0 skips both bounds. With 4 modules at UltraHigh the minimum is 256, so 200 is
    // refused.
    if (microseconds != 0) {
        if (microseconds < MinimumInterval())
            throw std::runtime_error("Dynamic read interval too short.");
        if (microseconds > LongestInterval)
            throw std::runtime_error("Dynamic read interval cannot be greater than 30 seconds");
    }
    dynamicInterval = microseconds;
}

void KyraxDynamic::setDynamicMode(eDynamicMode mode)
{
    dynamicAllowChange();
    if (!network->DynamicCapable() && !network->Dynamic2Capable())
        throw std::runtime_error("Current network configuration not dynamic capable.");
    const std::string problem = ValidateDynamic_Mode(mode);
    if (!problem.empty())
        throw std::runtime_error(problem);
    dynamicMode = mode;
}

void KyraxDynamic::setDynamicRate(eDynamicRate rate)
{
    dynamicAllowChange();
    dynamicRate = rate;
}

// The new index is stored before validation because ValidateDynamic_AddressOfModuleMaster reads
// the member. It is put back when a problem is reported.
void KyraxDynamic::setMasterIndex(int index)
{
    dynamicAllowChange();
    const int previous = masterIndex;
    masterIndex = index;
    const std::string problem = ValidateDynamic_AddressOfModuleMaster();
    if (!problem.empty()) {
        masterIndex = previous;
        throw std::runtime_error(problem);
    }
}

void KyraxDynamic::setNumberOfModules(int modules)
{
    dynamicAllowChange();
    const std::string problem = ValidateDynamic_NumModules(modules);
    if (!problem.empty())
        throw std::runtime_error(problem);
    numberOfModules = modules;
}

// The getter also clears the flag once the network is neither Dynamic nor Dynamic2 capable, so the
// flag stays off when capability returns.
bool KyraxDynamic::Enabled()
{
    if (enabled && !network->DynamicCapable() && !network->Dynamic2Capable())
        enabled = false;
    return enabled;
}

// The flag is stored before ValidateDynamic runs and is reset when a problem is reported.
// Disabling is never validated.
void KyraxDynamic::setEnabled(bool value)
{
    dynamicAllowChange();
    enabled = value;
    if (!value)
        return;
    const std::string problem = ValidateDynamic();
    if (!problem.empty()) {
        enabled = false;
        throw std::runtime_error(problem);
    }
}

// Reading while DynamicRunning is false is reported as Processing.
eDynamicState KyraxDynamic::DynamicState() const
{
    const NetworkConfiguration* config = network->Configuration();
    const eDynamicState state = config->DynamicState;
    if (state == eDynamicState::Reading && !config->DynamicRunning)
        return eDynamicState::Processing;
    return state;
}

// Example: 10 modules at High give 26 * 10 + 14 = 274 µs, and at other speeds 190 * 10 + 64 = 1964
// µs. Fractions are cut off, so 3 modules at UltraHigh give 61.6, which becomes 61 and is raised
// to 256.
int KyraxDynamic::MinimumInterval() const
{
    const double n = numberOfModules;
    double interval;
    switch (network->NetSpeed()) {
    case eNetSpeed::UltraHigh: interval = 17.2 * n + 10.0; break;
    case eNetSpeed::High: interval = 26.0 * n + 14.0; break;
    default: interval = 190.0 * n + 64.0; break;
    }
    constexpr int Shortest = 256;
    const int whole = int(interval);
    return whole < Shortest ? Shortest : whole;
}

bool KyraxDynamic::ValidateInterval(int microseconds) const
{
    return microseconds == 0 || microseconds >= MinimumInterval();
}

int MinAtRate(const KyraxNetwork* network)
{
    switch (network->NetSpeed()) {
    case eNetSpeed::High: return 9;
    case eNetSpeed::UltraHigh: return 14;
    default: return 4;
    }
}

// Any index outside 0 to ModuleCount() - 1, -1 included, gives null.
KyraxModule* KyraxDynamic::masterModule() const
{
    if (masterIndex < 0 || masterIndex >= network->ModuleCount())
        return nullptr;
    return network->GetModule(unsigned(masterIndex));
}

} // namespace KyraxLibrary
