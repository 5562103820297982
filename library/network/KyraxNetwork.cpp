#include "KyraxNetwork.h"

#include "KyraxCommands.h"
#include "KyraxDynamic.h"
#include "KyraxModule.h"
#include "NetworkBuffered.h"
#include "NetworkDifference.h"
#include "detail/NetworkAbilityRules.h"
#include "detail/NetworkModules.h"
#include "detail/OperationClaim.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

namespace {

// Time the modules need to take the speed-change control before the
// controller switches.
constexpr std::chrono::milliseconds SpeedChangeSettle{50};

eSetModeMode speedModeFor(eNetSpeed speed)
{
    switch (speed) {
    case eNetSpeed::High: return eSetModeMode::SpeedHigh;
    case eNetSpeed::UltraHigh: return eSetModeMode::SpeedUltraHigh;
    default: return eSetModeMode::SpeedLow;
    }
}

} // namespace

KyraxNetwork::KyraxNetwork(int index, std::string name) : config(std::make_unique<NetworkConfiguration>())
{
    config->NetworkIndex = index;
    config->NetworkName = std::move(name);
    config->InitNetworkFn = &InitNetwork;
    config->ResetAllSpeedsFn = &ResetAllSpeeds;
    buffered = std::make_unique<NetworkBuffered>(this);
    difference = std::make_unique<NetworkDifference>(this);
    dynamic = std::make_unique<KyraxDynamic>(this);
    config->Dynamic = dynamic.get();
}

// Destroying a network that an operation still owns: the description leaves
// this open (clearing the modules refuses while busy). The network decides it
// this way: the operation is ended, never refused, because a destructor
// cannot fail and must not leave modules or threads behind. The mode
// controllers and the notify thread stop and join their own threads when they
// are told the network is going; then the modules are destroyed without
// sending the bus reset, since a controller that was streaming or waiting for
// a notify may still be in that state, and the transport is closed.
KyraxNetwork::~KyraxNetwork() { Teardown(); }

void KyraxNetwork::Teardown()
{
    // A collection ended here leaves the controller mid-stream, so the
    // modules get no bus reset even though the decoder has returned the
    // network to Idle. Its completion callback may still call into the
    // network, so it is ended before the operation lock is taken.
    const bool streaming = config->OperationState == eOperationState::DynamicActive;
    dynamic->EndCollection();
    // An operation still running on another thread finishes first.
    std::lock_guard serial(operationLock);
    endNotifyThread();
    const bool idle = !streaming && config->OperationState == eOperationState::Idle;
    config->OperationState = eOperationState::Idle;
    destroyModules();
    if (idle && config->Connected)
        resetBus();
    config->Connected = false;
    closeTransport();
}

void KyraxNetwork::Connect() {}

void KyraxNetwork::Disconnect()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    disconnectClaimed(claim);
}

void KyraxNetwork::disconnectClaimed(detail::OperationClaim& claim)
{
    if (config->Connected) {
        // A running dynamic collection is refused here too: its threads
        // stream on this transport until StopDynamic.
        if (!claim.TakeIdle())
            throw std::runtime_error("Cannot clear modules whilst performing an Kyrax operation.");
        // A collection that has ended may still be in its completion
        // callback; it finishes before the modules and the transport go.
        dynamic->JoinThreads();
        destroyModules();
        resetBus();
    }
    config->Connected = false;
}

void KyraxNetwork::ConnectTransport()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (IsConnected())
        disconnectClaimed(claim);
    if (!claim.TakeIdle())
        throw std::runtime_error("Cannot clear modules whilst performing an Kyrax operation.");
    KyraxNetwork::Connect();
    bool opened = false;
    {
        std::lock_guard exchange(config->ExchangeLock);
        opened = config->Transport->Open(config.get());
    }
    if (!opened)
        return;
    if (!BringUpController())
        ReportControllerSilent();
}

void KyraxNetwork::DisconnectTransport()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    disconnectClaimed(claim);
    closeTransport();
}

void KyraxNetwork::closeTransport()
{
    // A command under way on another thread keeps the exchange lock until
    // its answer is in; the channel closes after it, never under it.
    std::lock_guard exchange(config->ExchangeLock);
    if (config->Transport)
        config->Transport->Close();
}

void KyraxNetwork::ReportControllerSilent() const {}

bool KyraxNetwork::BringUpController()
{
    if (config->InitNetworkFn(config.get())) {
        {
            // The capability queries of other threads read the flags and
            // speeds the transport sets here.
            std::lock_guard lock(moduleListLock);
            config->Transport->UpdateCapabilities(config.get());
        }
        config->ResetAllSpeedsFn(config.get());
        // The reset leaves the controller and every module at Low; a speed
        // kept from before would claim otherwise and make setNetSpeed skip
        // the switch back.
        config->NetSpeed = eNetSpeed::Low;
        return true;
    }
    config->Connected = false;
    closeTransport();
    return false;
}

NetworkBuffered* KyraxNetwork::Buffered() const { return buffered.get(); }
NetworkDifference* KyraxNetwork::Difference() const { return difference.get(); }
KyraxDynamic* KyraxNetwork::Dynamic() const { return dynamic.get(); }

bool KyraxNetwork::IsConnected() const { return config->Connected; }

std::string KyraxNetwork::NetworkName() const { return config->Text(config->NetworkName); }
void KyraxNetwork::setNetworkName(std::string name) { config->setText(config->NetworkName, std::move(name)); }
std::string KyraxNetwork::Description() const { return config->Text(config->Description); }
std::string KyraxNetwork::ControllerID() const { return config->Text(config->ControllerID); }
eNetworkType KyraxNetwork::NetworkType() const { return config->NetworkType; }
eNetSpeed KyraxNetwork::NetSpeed() const { return config->NetSpeed; }
int KyraxNetwork::MaximumAllowableNumberOfModules() const { return config->MaxModules; }

std::vector<eNetSpeed> KyraxNetwork::AvailableSpeeds() const
{
    std::lock_guard lock(moduleListLock);
    return detail::CommonSpeeds(config->AvailableSpeeds, detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::SpeedAvailable(eNetSpeed speed) const
{
    const std::vector<eNetSpeed> speeds = AvailableSpeeds();
    return std::find(speeds.begin(), speeds.end(), speed) != speeds.end();
}

void KyraxNetwork::setNetSpeed(eNetSpeed speed)
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax.");
    // An ending notify restores its speed on its own thread; a change asked
    // for meanwhile is allowed, and the exchange lock keeps the two apart.
    if (config->OperationState != eOperationState::NotifyEnding && !claim.TakeIdle())
        throw std::runtime_error("Cannot change network speed whilst performing an Kyrax operation.");
    changeSpeed(speed);
}

void KyraxNetwork::changeSpeed(eNetSpeed speed)
{
    if (!SpeedAvailable(speed))
        throw std::runtime_error("Kyrax speed not supported by the network and module combination.");
    const int moduleCount = ModuleCount();
    KyraxCommands commands;
    // The whole change is one exchange: a command slipped in between would
    // reach modules that already listen at the new speed.
    std::lock_guard lock(config->ExchangeLock);
    if (speed == config->NetSpeed)
        return;
    for (int address = 1; address <= moduleCount; ++address)
        commands.KyraxSetMode(config.get(), address, speedModeFor(speed), 0);
    commands.KyraxControl(config.get(), eKyraxControlAction::SpeedChange);
    std::this_thread::sleep_for(SpeedChangeSettle);
    config->SetControllerSpeedFn(speed);
    config->NetSpeed = speed;
}

bool KyraxNetwork::BufferedCapable() const
{
    std::lock_guard lock(moduleListLock);
    return detail::AnyBuffered(detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::BufferedExternalSourceCapable() const
{
    std::lock_guard lock(moduleListLock);
    return config->Capable(CapabilityBufferedExternalSource);
}

int KyraxNetwork::ReadBurstCapableCount() const
{
    std::lock_guard lock(moduleListLock);
    return detail::LeadingReadburstCount(config->Capable(CapabilityReadburst), detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::ReadBurstCapable() const
{
    std::lock_guard lock(moduleListLock);
    if (!config->Capable(CapabilityReadburst))
        return false;
    return config->Modules.empty() ||
           detail::LeadingReadburstCount(true, detail::ModuleAbilitiesOf(*config)) > 0;
}

bool KyraxNetwork::DynamicCapable() const
{
    std::lock_guard lock(moduleListLock);
    return detail::AllDynamic(config->Capable(CapabilityDynamic), detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::Dynamic2Capable() const
{
    std::lock_guard lock(moduleListLock);
    return detail::AllDynamic2(config->Capable(CapabilityDynamic2), detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::DynamicExternalSourceCapable() const
{
    std::lock_guard lock(moduleListLock);
    return config->Capable(CapabilityDynamicExternalSource);
}

void KyraxNetwork::destroyModules()
{
    // Taken out of the list under its lock, so that no lookup on another
    // thread meets a module being destroyed; destroyed after it, last first.
    std::vector<KyraxModule*> removed;
    {
        std::lock_guard lock(moduleListLock);
        removed.swap(config->Modules);
    }
    while (!removed.empty()) {
        delete removed.back();
        removed.pop_back();
    }
}

void KyraxNetwork::resetBus()
{
    KyraxCommands().KyraxRst(config.get());
    config->SetControllerSpeedFn(config->NetSpeed);
}

} // namespace KyraxLibrary
