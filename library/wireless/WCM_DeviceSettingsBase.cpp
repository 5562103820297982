/*
 * Passes text commands through the wireless connection module to a paired tool and fetches the
 * tool's answer. The tool is switched into configuration mode through its per-slot items, numbered
 * (slot + 1) * 1000 + offset. SendCommand() normalises the line ending, refuses commands the
 * module controls for the tool's type, and waits until the tool is connected and in config mode.
 * It then transmits, polls the receive field until it is non-zero or times out, and restores the
 * config mode it found. Timeouts come from waits, and each module access takes the network's
 * exchange lock for just that command.
 */
#include "WCM_DeviceSettingsBase.h"

#include "KyraxCommands.h"
#include "KyraxExchange.h"
#include "KyraxUtilities.h"
#include "WCM_Device.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

namespace {

constexpr int ConnectionOffset = 6;
// Written 1 to ask the tool into config mode and 0 to leave it; offset 92 reads non-zero once the
// tool has actually entered config mode.
constexpr int ConfigModeOffset = 91;
constexpr int EnteredConfigModeOffset = 92;
constexpr auto PollInterval = std::chrono::milliseconds(10);

const char* const NotPermitted = "Command not permitted via WCM.";

// Settings a WHT_M or WMM_A tool must keep as the module set them: the
// module streams the tool's readings with them.
const std::array<const char*, 13> ModuleOwnedSettings = {
    "SetStreamState",   "SetStreamMode",     "SetStreamRate",       "SetStreamChannels",      "SetIncludeChTimestamp",
    "SetIncludeStreamTimestamp", "SetIncludeTag", "SetIncludePreamble", "SetDateFormat", "SetBluetoothClass",
    "SetIncludeBattStatus", "SetIncludeDigitalInputs", "SetWSC"};

// True when text ends with end; an end longer than text gives false instead of an out-of-range
// compare.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A receive field of zero bytes is the module saying the tool has not
// answered yet.
bool noAnswerYet(const std::string& text)
{
    // An empty text also counts as no answer, since all_of holds for zero characters.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\0'; });
}

} // namespace

WCM_DeviceSettingsBase::WCM_DeviceSettingsBase(WCM_Device* owner) : device(owner) {}

WCM_DeviceSettingsBase::~WCM_DeviceSettingsBase() = default;

int WCM_DeviceSettingsBase::item(int offset) const { return (device->Slot() + 1) * 1000 + offset; }

bool WCM_DeviceSettingsBase::ConfigMode()
{
    unsigned char value = 0;
    const auto exchange = LockExchange(device->NetData());
    if (KyraxCommands().KyraxConfigRead_Byte(device->NetData(), device->WCMKyraxAddress(), item(ConfigModeOffset),
                                             value) != 0)
        throw std::runtime_error("Unable to read WCM device ConfigMode.");
    return value != 0;
}

void WCM_DeviceSettingsBase::setConfigMode(bool on)
{
    const auto exchange = LockExchange(device->NetData());
    if (KyraxCommands().KyraxConfigWrite_Byte(device->NetData(), device->WCMKyraxAddress(), item(ConfigModeOffset),
                                              on ? 1 : 0) != 0)
        throw std::runtime_error("Unable to set WCM device ConfigMode.");
}

bool WCM_DeviceSettingsBase::EnteredConfigMode()
{
    unsigned char value = 0;
    const auto exchange = LockExchange(device->NetData());
    if (KyraxCommands().KyraxConfigRead_Byte(device->NetData(), device->WCMKyraxAddress(),
                                             item(EnteredConfigModeOffset), value) != 0)
        throw std::runtime_error("Unable to read WCM device EnteredConfigMode.");
    return value != 0;
}

// Unlike ConfigMode() and EnteredConfigMode(), a failed read gives Error instead of throwing, so
// the wait loop can keep polling.
eWCM_DeviceStatus WCM_DeviceSettingsBase::getConnectionStatus()
{
    unsigned char value = 0;
    const auto exchange = LockExchange(device->NetData());
    if (KyraxCommands().KyraxConfigRead_Byte(device->NetData(), device->WCMKyraxAddress(), item(ConnectionOffset),
                                             value) != 0)
        return eWCM_DeviceStatus::Error;
    return eWCM_DeviceStatus(value);
}

bool WCM_DeviceSettingsBase::permitted(const std::string& command) const
{
    // Only the leading words, split on blanks, are compared; every type other than WHT, WHT_M and
    // WMM_A refuses all commands.
    const std::vector<std::string> words = StringSplit(command, ' ');
    const std::string first = words.empty() ? std::string() : words[0];
    switch (device->DeviceType()) {
    case eWCM_DeviceType::WHT:
        // The tool's send delay belongs to the module's stream timing.
        return !(words.size() >= 2 && first == "SET" && words[1] == "DELAY");
    case eWCM_DeviceType::WHT_M:
    case eWCM_DeviceType::WMM_A:
        return std::none_of(ModuleOwnedSettings.begin(), ModuleOwnedSettings.end(),
                            [&](const char* word) { return first == word; });
    default: return false;
    }
}

std::string WCM_DeviceSettingsBase::SendCommand(std::string command, bool waitForReply)
{
    if (StringTrim(command).empty())
        throw std::runtime_error("No CommandSetting value given.");
    // A blank command has already thrown before anything is sent. A command ending in a bare "\n"
    // has it replaced, and any other command gets "\r\n" appended, so "VER" goes out as "VER\r\n".
    if (!endsWith(command, "\r\n")) {
        if (endsWith(command, "\n"))
            command.pop_back();
        command += "\r\n";
    }
    if (!permitted(command))
        return NotPermitted;

    std::string error;
    std::string answer;
    // Remembered so the end of the call can put the tool back; errors below are collected in error
    // rather than thrown, so that the restore runs first.
    const bool modeBefore = ConfigMode();
    eWCM_DeviceStatus status = getConnectionStatus();
    bool entered = EnteredConfigMode();
    if (!(entered && status == eWCM_DeviceStatus::Connected)) {
        setConfigMode(true);
        // Polls every 10 ms until the tool reports both entered and Connected, or until
        // waits.configMode passes. The message then reads the status once more to say whether the
        // connection was the cause.
        const auto start = std::chrono::steady_clock::now();
        while (!(entered && status == eWCM_DeviceStatus::Connected)) {
            if (std::chrono::steady_clock::now() - start > waits.configMode)
                break;
            std::this_thread::sleep_for(PollInterval);
            status = getConnectionStatus();
            entered = EnteredConfigMode();
        }
        if (!(entered && status == eWCM_DeviceStatus::Connected))
            error = getConnectionStatus() == eWCM_DeviceStatus::Connected
                        ? "Unable to enter config mode - timed out. "
                        : "Unable to enter config mode - timed out due to device connection error. ";
    }

    if (error.empty()) {
        KyraxStatusValue sent;
        {
            const auto exchange = LockExchange(device->NetData());
            sent = KyraxCommands().KyraxPassThroughTx(device->NetData(), device->WCMKyraxAddress(), device->Slot(),
                                                      command);
        }
        if (sent.Status != 0)
            error = "Unable to send pass through command. ";
    }

    if (error.empty() && waitForReply) {
        // elapsed is taken before the sleep and the read, so a non-zero answer read after
        // waits.answer has passed still ends as a timeout.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            std::this_thread::sleep_for(PollInterval);
            KyraxStatusText received;
            {
                const auto exchange = LockExchange(device->NetData());
                received =
                    KyraxCommands().KyraxPassThroughRx(device->NetData(), device->WCMKyraxAddress(), device->Slot());
            }
            answer = received.Text;
            if (elapsed > waits.answer) {
                error = "Pass through Rx timed out. ";
                break;
            }
            if (!noAnswerYet(answer))
                break;
        }
    }

    // The tool goes back to the mode it was in, whatever happened above.
    if (ConfigMode() != modeBefore)
        setConfigMode(modeBefore);
    // Thrown only after the mode has been restored, so the caller sees the first error with the
    // tool back in its earlier mode.
    if (!error.empty())
        throw std::runtime_error(error);
    return answer;
}

// Returns the text from position up to its first zero byte, dropping one trailing "\n" and then
// one "\r": stringend("OK 12\r\n", 3) is "12". A position equal to the size gives an empty string,
// and one beyond it throws std::out_of_range.
std::string stringend(std::string text, int position)
{
    if (position < 0 || std::size_t(position) > text.size())
        throw std::out_of_range("stringend: position " + std::to_string(position) + " beyond a text of " +
                                std::to_string(text.size()) + " characters");
    std::string rest = text.substr(std::size_t(position));
    const std::size_t zero = rest.find('\0');
    if (zero != std::string::npos)
        rest.erase(zero);
    if (!rest.empty() && rest.back() == '\n')
        rest.pop_back();
    if (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    return rest;
}

} // namespace KyraxLibrary
