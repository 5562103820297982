#include "KyraxNetwork.h"

#include "KyraxCommands.h"
#include "KyraxDynamic.h"
#include "NetworkBuffered.h"
#include "NetworkDifference.h"
#include "detail/NetworkAbilityRules.h"
#include "detail/NetworkModules.h"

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
    // network to Idle.
    const bool streaming = config->OperationState == eOperationState::DynamicActive;
    dynamic->EndCollection();
    endNotifyThread();
    const bool idle = !streaming && config->OperationState == eOperationState::Idle;
    config->OperationState = eOperationState::Idle;
    removeModules(idle && config->Connected);
    config->Connected = false;
    if (config->Transport)
        config->Transport->Close();
}

void KyraxNetwork::Connect() {}

void KyraxNetwork::Disconnect()
{
    if (config->Connected) {
        // A running dynamic collection is refused here too: its threads
        // stream on this transport until StopDynamic.
        if (config->OperationState != eOperationState::Idle)
            throw std::runtime_error("Cannot clear modules whilst performing an Kyrax operation.");
        // A collection that has ended may still be in its completion
        // callback; it finishes before the modules and the transport go.
        dynamic->JoinThreads();
        removeModules(true);
    }
    config->Connected = false;
}

void KyraxNetwork::ConnectTransport()
{
    if (IsConnected())
        Disconnect();
    KyraxNetwork::Connect();
    if (!config->Transport->Open(config.get()))
        return;
    if (!BringUpController())
        ReportControllerSilent();
}

void KyraxNetwork::DisconnectTransport()
{
    KyraxNetwork::Disconnect();
    config->Transport->Close();
}

void KyraxNetwork::ReportControllerSilent() const {}

bool KyraxNetwork::BringUpController()
{
    if (config->InitNetworkFn(config.get())) {
        config->Transport->UpdateCapabilities(config.get());
        config->ResetAllSpeedsFn(config.get());
        // The reset leaves the controller and every module at Low; a speed
        // kept from before would claim otherwise and make setNetSpeed skip
        // the switch back.
        config->NetSpeed = eNetSpeed::Low;
        return true;
    }
    config->Connected = false;
    config->Transport->Close();
    return false;
}

NetworkBuffered* KyraxNetwork::Buffered() const { return buffered.get(); }
NetworkDifference* KyraxNetwork::Difference() const { return difference.get(); }
KyraxDynamic* KyraxNetwork::Dynamic() const { return dynamic.get(); }

bool KyraxNetwork::IsConnected() const { return config->Connected; }

std::string KyraxNetwork::NetworkName() const { return config->NetworkName; }
void KyraxNetwork::setNetworkName(std::string name) { config->NetworkName = std::move(name); }
std::string KyraxNetwork::Description() const { return config->Description; }
std::string KyraxNetwork::ControllerID() const { return config->ControllerID; }
eNetworkType KyraxNetwork::NetworkType() const { return config->NetworkType; }
eNetSpeed KyraxNetwork::NetSpeed() const { return config->NetSpeed; }
int KyraxNetwork::MaximumAllowableNumberOfModules() const { return config->MaxModules; }

std::vector<eNetSpeed> KyraxNetwork::AvailableSpeeds() const
{
    return detail::CommonSpeeds(config->AvailableSpeeds, detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::SpeedAvailable(eNetSpeed speed) const
{
    const std::vector<eNetSpeed> speeds = AvailableSpeeds();
    return std::find(speeds.begin(), speeds.end(), speed) != speeds.end();
}

void KyraxNetwork::setNetSpeed(eNetSpeed speed)
{
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax.");
    const eOperationState state = config->OperationState;
    if (state != eOperationState::Idle && state != eOperationState::NotifyEnding)
        throw std::runtime_error("Cannot change network speed whilst performing an Kyrax operation.");
    if (!SpeedAvailable(speed))
        throw std::runtime_error("Kyrax speed not supported by the network and module combination.");
    if (speed == config->NetSpeed)
        return;
    KyraxCommands commands;
    // The whole change is one exchange: a command slipped in between would
    // reach modules that already listen at the new speed.
    std::lock_guard lock(config->ExchangeLock);
    const int moduleCount = int(config->Modules.size());
    for (int address = 1; address <= moduleCount; ++address)
        commands.KyraxSetMode(config.get(), address, speedModeFor(speed), 0);
    commands.KyraxControl(config.get(), eKyraxControlAction::SpeedChange);
    std::this_thread::sleep_for(SpeedChangeSettle);
    config->SetControllerSpeedFn(speed);
    config->NetSpeed = speed;
}

bool KyraxNetwork::BufferedCapable() const { return detail::AnyBuffered(detail::ModuleAbilitiesOf(*config)); }

bool KyraxNetwork::BufferedExternalSourceCapable() const
{
    return config->Capable(CapabilityBufferedExternalSource);
}

int KyraxNetwork::ReadBurstCapableCount() const
{
    return detail::LeadingReadburstCount(config->Capable(CapabilityReadburst), detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::ReadBurstCapable() const
{
    if (!config->Capable(CapabilityReadburst))
        return false;
    return config->Modules.empty() || ReadBurstCapableCount() > 0;
}

bool KyraxNetwork::DynamicCapable() const
{
    return detail::AllDynamic(config->Capable(CapabilityDynamic), detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::Dynamic2Capable() const
{
    return detail::AllDynamic2(config->Capable(CapabilityDynamic2), detail::ModuleAbilitiesOf(*config));
}

bool KyraxNetwork::DynamicExternalSourceCapable() const
{
    return config->Capable(CapabilityDynamicExternalSource);
}

void KyraxNetwork::removeModules(bool resetBus)
{
    detail::DestroyModules(*config);
    if (resetBus) {
        KyraxCommands().KyraxRst(config.get());
        config->SetControllerSpeedFn(config->NetSpeed);
    }
}

} // namespace KyraxLibrary
