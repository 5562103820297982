/*
 * A serial transport for the RS232 controller over a SerialPort. Opening reports a problem and
 * returns false when the port will not open. The speed index sent to the controller comes from the
 * configured line rate, and readbursts and High speed depend on the firmware version.
 */
#include "serial/RS232Transport.h"
#include "KyraxProblemReport.h"

#include "KyraxNetworkRS232.h"
#include "NetworkConfiguration.h"

#include <string>

namespace KyraxLibrary::detail {

namespace {

// Firmware from this version on answers readbursts and runs at High speed.
constexpr std::uint32_t FirstHighSpeedVersion = 151;

} // namespace

RS232Transport::RS232Transport() : StreamControllerTransport(0) {}

bool RS232Transport::Open(NetworkConfiguration* config)
{
    if (!port.Open(config->SerialPortName, config->BaudRate)) {
        ReportProblem(config, "Unable to open " + config->SerialPortName);
        return false;
    }
    return true;
}

void RS232Transport::Close() { port.Close(); }

unsigned char RS232Transport::SpeedBaudIndex(const NetworkConfiguration* config) const
{
    // The value is 0 for rates without an index, such as 9600.
    return (unsigned char)BaudRateToBaudIndex(config->BaudRate);
}

void RS232Transport::UpdateCapabilities(NetworkConfiguration* config)
{
    // Version 151 gets readbursts and Low plus High. Version 150 gets Low only.
    const bool recent = config->ControllerVersion >= FirstHighSpeedVersion;
    config->Capabilities[CapabilityBufferedExternalSource] = true;
    config->Capabilities[CapabilityReadburst] = recent;
    config->Capabilities[CapabilityDynamic] = false;
    config->Capabilities[CapabilityDynamic2] = false;
    config->Capabilities[CapabilityDynamicExternalSource] = false;
    // Resetting the list drops a High left over from an earlier, newer controller. Dynamic
    // streaming stays off for every version.
    config->AvailableSpeeds = {eNetSpeed::Low};
    if (recent)
        config->addAvailableSpeed(eNetSpeed::High);
}

} // namespace KyraxLibrary::detail
