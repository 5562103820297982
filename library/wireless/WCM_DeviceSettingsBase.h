// The command layer for a wireless hand tool's own settings: text commands
// passed through the wireless connection module to the tool, with the tool
// held in configuration mode for the exchange. The typed settings of each
// tool dialect derive from this class (WCM_DeviceSettings_WHT,
// WCM_DeviceSettings_WHTM); a device whose type has no dialect gets this
// base, which refuses every command.
#pragma once

#include "KyraxEnumerations.h"

#include <chrono>
#include <string>

namespace KyraxLibrary {

class WCM_Device;

// How long SendCommand waits: for the tool to report configuration mode, and
// for its answer. Callers keep the defaults; tests shorten them.
struct SendCommandWaits {
    std::chrono::nanoseconds configMode{30'000'999'999};
    std::chrono::nanoseconds answer{500'999'999};
};

class WCM_DeviceSettingsBase {
public:
    explicit WCM_DeviceSettingsBase(WCM_Device* device);
    virtual ~WCM_DeviceSettingsBase();
    WCM_DeviceSettingsBase(const WCM_DeviceSettingsBase&) = delete;
    WCM_DeviceSettingsBase& operator=(const WCM_DeviceSettingsBase&) = delete;

    WCM_Device* Device() const { return device; }

    // The configuration mode the host asked for, and whether the tool is in
    // it. Throw std::runtime_error when the module cannot be asked.
    bool ConfigMode();
    void setConfigMode(bool on);
    bool EnteredConfigMode();
    // Error when the module cannot be asked; never throws.
    eWCM_DeviceStatus getConnectionStatus();

    // Sends `command` (a CR LF line end is added when missing) to the tool and
    // returns its answer as it came, line end and trailing zero bytes
    // included; empty without waitForReply. A command the tool's type does
    // not allow through the module is not sent: the answer is then
    // "Command not permitted via WCM.". Failures of the exchange (no
    // configuration mode, a send refused, no answer in time) throw
    // std::runtime_error; the configuration mode is restored to what it was
    // before in every case.
    std::string SendCommand(std::string command, bool waitForReply);

    // For tests only: shorter waits than a real tool needs.
    void setWaits(const SendCommandWaits& waits) { this->waits = waits; }

protected:
    // SendCommand with the answer awaited.
    std::string ask(const std::string& command) { return SendCommand(command, true); }

    WCM_Device* device;

private:
    bool permitted(const std::string& command) const;
    int item(int offset) const;

    SendCommandWaits waits;
};

// The answer text from `position` to its end, cut at the first zero byte,
// without one trailing line feed and then one trailing carriage return.
// Throws std::out_of_range for a position beyond the text.
std::string stringend(std::string text, int position);

} // namespace KyraxLibrary
