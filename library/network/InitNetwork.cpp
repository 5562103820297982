#include "KyraxCommands.h"
#include "KyraxProblemReport.h"
#include "KyraxNetwork.h"
#include "KyraxUtilities.h"

#include <string>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

// Controllers whose get-info text does not name a limit.
constexpr int DefaultModuleLimit = 200;
// USB controller firmware from this version on numbers its dynamic packets
// and protects them with a CRC.
constexpr double FirstCrcStreamFirmware = 1.18;

int moduleLimitFrom(const ControllerInfo& info)
{
    if (info.FirstText[0] != 'L')
        return DefaultModuleLimit;
    return KyraxNumberStrToInt(std::string(info.FirstText.begin() + 1, info.FirstText.begin() + 5));
}

// The identify firmware field reads like "V1.18": a letter, then the number.
// A field without a number gives the older, unprotected stream.
bool firmwareAtLeast(const ControllerIdentity& identity, double version)
{
    try {
        return KyraxNumberStrToDouble(identity.Version().substr(1)) >= version;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

bool InitNetwork(NetworkConfiguration* config)
{
    const ControllerInfo info = config->GetInfoControllerFn();
    if (info.Status != 0) {
        ReportProblem(config, "Controller GetInfo Failed");
        return false;
    }
    const ControllerIdentity identity = config->IdentifyControllerFn();
    if (identity.Status != 0) {
        ReportProblem(config, "Controller Identify Failed");
        return false;
    }
    config->setText(config->ControllerID, identity.Identity());
    config->ControllerType = info.TypeText();
    config->ControllerVersion = info.Version;
    config->MaxModules = moduleLimitFrom(info);

    std::string kind = config->ControllerType;
    config->StreamCrc = false;
    config->StreamPollFlags = 0;
    config->StreamExtraLength = 0;
    if (config->ControllerType == "USB2") {
        kind = "USBIM";
        if (firmwareAtLeast(identity, FirstCrcStreamFirmware)) {
            config->StreamCrc = true;
            config->StreamPollFlags = 0x40;
            config->StreamExtraLength = 2;
        }
    } else if (config->ControllerType == "232I" || config->ControllerType == "485I") {
        kind = "RS232IM";
    } else if (config->ControllerType == "ETHI") {
        kind = "VIVED";
    } else if (config->ControllerType == "ETH2") {
        kind = "VIVED 2";
        config->NetworkType = eNetworkType::VIVED2;
    }
    // ControllerID is read here without the lock: only Connect writes it.
    config->setText(config->Description, kind + " (" + config->ControllerID + ")");
    config->Connected = true;
    // A network's Connect() brings the controller up under its own claim,
    // which returns the network to Idle when the connect is over; until then
    // the claim keeps collections started on other threads out.
    if (config->OperationState != eOperationState::NetworkOperation)
        config->OperationState = eOperationState::Idle;
    return true;
}

void ResetAllSpeeds(NetworkConfiguration* config)
{
    KyraxCommands commands;
    std::lock_guard lock(config->ExchangeLock);
    // A copy: the list belongs to the network, and the reset must not depend
    // on it staying put while the controller is switched.
    const std::vector<eNetSpeed> speeds = config->AvailableSpeeds;
    for (const eNetSpeed speed : speeds) {
        config->SetControllerSpeedFn(speed);
        commands.KyraxRst(config);
    }
    config->SetControllerSpeedFn(eNetSpeed::Low);
}

} // namespace KyraxLibrary
