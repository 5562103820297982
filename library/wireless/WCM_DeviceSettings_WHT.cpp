/*
 * Implements the WHT keyword dialect on top of the base's ask, which sends a command through
 * SendCommand and waits for the answer. Setters go through confirm, which throws the given error
 * unless the answer begins with an accepted confirmation. Getters test the answer's prefix, then
 * read either one character at a fixed index or the text after the first colon. The constructor
 * also builds the WHT_Limits object for the same device, whose commands travel through that
 * device's settings object.
 */
#include "WCM_DeviceSettings_WHT.h"

#include "KyraxUtilities.h"
#include "detail/AnswerText.h"

#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

using detail::afterColon;
using detail::begins;
using detail::characterAsInt;

namespace {

// setDisplayedResolution checks these bounds before anything is sent, and its error text quotes
// them.
constexpr int MinDisplayedPlaces = 2;
constexpr int MaxDisplayedPlaces = 5;
// The tool needs a moment to store a preset value before applying it.
constexpr auto PresetStoreTime = std::chrono::milliseconds(50);

// Enumeration values and minutes are sent as decimal text; a member whose value is 3 goes out as
// "3".
std::string number(int value) { return std::to_string(value); }

} // namespace

WCM_DeviceSettings_WHT::WCM_DeviceSettings_WHT(WCM_Device* owner)
    : WCM_DeviceSettingsBase(owner), limits(std::make_unique<WHT_Limits>(owner))
{
}

WCM_DeviceSettings_WHT::~WCM_DeviceSettings_WHT() = default;

// The answer keeps its line end and trailing zero bytes, so only a prefix test is made. The first
// matching confirmation ends the check, and an empty list always throws.
void WCM_DeviceSettings_WHT::confirm(const std::string& command, std::initializer_list<const char*> confirmations,
                                     const char* error)
{
    const std::string answer = ask(command);
    for (const char* confirmation : confirmations)
        if (begins(answer, confirmation))
            return;
    throw std::runtime_error(error);
}

void WCM_DeviceSettings_WHT::ABS()
{
    // "NO ZERO" counts as success too, so clearing a tool that has no zero set does not throw.
    confirm("CLEAR ZERO", {"ZERO CLEARED", "NO ZERO"}, "Unable to switch to Absolute readings.");
}

void WCM_DeviceSettings_WHT::Zero() { confirm("ZERO", {"ZERO SET", "NO ZERO"}, "Unable to Zero. "); }

void WCM_DeviceSettings_WHT::SaveZero() { confirm("SAVE ZERO", {"ZERO SAVED"}, "Unable to save zero. "); }

void WCM_DeviceSettings_WHT::ResetMinMax()
{
    confirm("CLEAR MAXMIN", {"MAXMIN CLEARED"}, "Unable to reset max/min readings. ");
}

void WCM_DeviceSettings_WHT::ResetFactorySettings()
{
    confirm("RESETFACTORY", {"RSTFLAGGED"}, "Unable to ResetFactorySettings. ");
}

void WCM_DeviceSettings_WHT::Preset()
{
    // The out-of-range answer is tested first so that it gets its own message; any other answer
    // not starting "PRESET SET" gives the generic one.
    const std::string answer = ask("PRESET");
    if (begins(answer, "NO PRESET OUT OF RANGE"))
        throw std::runtime_error("Unable to set preset. Reading is out of range. ");
    if (!begins(answer, "PRESET SET"))
        throw std::runtime_error("Unable to preset. ");
}

void WCM_DeviceSettings_WHT::setPresetValue(double value)
{
    confirm("SET PRESET " + KyraxNumberDoubleToStr(value, 5), {"PRESET VALUE SET"}, "Unable to set preset value. ");
}

void WCM_DeviceSettings_WHT::SetAndApplyPreset(double value)
{
    // Store, then apply: reversing the steps or dropping the pause would apply a value the tool
    // has not yet stored.
    setPresetValue(value);
    std::this_thread::sleep_for(PresetStoreTime);
    Preset();
}

double WCM_DeviceSettings_WHT::PresetValue()
{
    const std::string answer = ask("GET PRESET");
    // An unrecognised answer gives 0.0, which cannot be told apart from a stored preset of zero.
    return begins(answer, "PRESET :") ? KyraxNumberStrToDouble(afterColon(answer)) : 0.0;
}

void WCM_DeviceSettings_WHT::setAutoPowerDownTime(int minutes)
{
    // 0 becomes the keyword OFF rather than "SET OFF TIME 0"; 15, for example, sends "SET OFF TIME
    // 15".
    confirm(minutes == 0 ? std::string("SET OFF TIME OFF") : "SET OFF TIME " + number(minutes), {"OFF TIME SET"},
            "Unable to set AutoPowerDownTime. ");
}

int WCM_DeviceSettings_WHT::AutoPowerDownTime()
{
    // Returns -1 for an unrecognised answer, 0 when the piece after the colon holds OFF in any
    // case, and otherwise that piece's number, so 0 round-trips with the setter.
    const std::string answer = ask("GET OFF TIME");
    if (!begins(answer, "OFF TIME : "))
        return -1;
    const std::string piece = afterColon(answer);
    if (StringToUpper(piece).find("OFF") != std::string::npos)
        return 0;
    return KyraxNumberStrToInt(piece);
}

void WCM_DeviceSettings_WHT::setBluetoothClass(eWHT_BluetoothClass cls)
{
    confirm("BLUETOOTH POWER " + number(int(cls)), {"BLUETOOTH CLASS"}, "Unable to set Bluetooth class. ");
}

int WCM_DeviceSettings_WHT::BluetoothClass()
{
    const std::string answer = ask("BLUETOOTH POWER X");
    // Reads the one character at index 16, one place past the 15-character prefix, so "BLUETOOTH
    // CLASS 2" gives 2; only one digit is read.
    return begins(answer, "BLUETOOTH CLASS") ? characterAsInt(answer, 16) : -1;
}

void WCM_DeviceSettings_WHT::setButtonBuzzerEnable(bool on)
{
    confirm(on ? "SET BUZZER ON" : "SET BUZZER OFF", {"SWITCH BUZZ SET"}, "Unable to set button buzzer. ");
}

bool WCM_DeviceSettings_WHT::ButtonBuzzerEnable()
{
    const std::string answer = ask("GET BUZZER");
    // Returns false both for an unrecognised answer and for one whose value lacks "ON".
    return begins(answer, "BUZZER :") && afterColon(answer).find("ON") != std::string::npos;
}

void WCM_DeviceSettings_WHT::SetButtonFunctions(eWHT_ButtonFunction button1, eWHT_ButtonFunction button2)
{
    // The first number is always 0, followed by the two buttons' values, e.g. "SET BTN FNS 0 1 2".
    confirm("SET BTN FNS 0 " + number(int(button1)) + " " + number(int(button2)), {"BTN FNS SET"},
            "Unable to set button functions. ");
}

bool WCM_DeviceSettings_WHT::GetButtonFunctions(int& button1, int& button2)
{
    // Because they are zeroed before the exchange, a throw from ask also leaves them 0.
    button1 = 0;
    button2 = 0;
    const std::string answer = ask("GET BTN FNS");
    if (!begins(answer, "BTN FNS "))
        return false;
    // Fixed positions after the 8-character prefix, one digit each: in "BTN FNS 0 3 4", index 10
    // holds 3 and index 12 holds 4.
    button1 = characterAsInt(answer, 10);
    button2 = characterAsInt(answer, 12);
    return true;
}

void WCM_DeviceSettings_WHT::setDisplayedResolution(int places)
{
    // Checked here, so 1 or 6, for example, throws without reaching the tool.
    if (places < MinDisplayedPlaces || places > MaxDisplayedPlaces)
        throw std::runtime_error("Unable to set displayed resolution: " + number(places) +
                                 ". Min = " + number(MinDisplayedPlaces) + ", Max = " + number(MaxDisplayedPlaces));
    confirm("SET DPS-" + number(places), {"DPS SET"}, "Unable to set Displayed Resolution. ");
}

int WCM_DeviceSettings_WHT::DisplayedResolution()
{
    const std::string answer = ask("GET DPS");
    // Index 6 is the first character after "DPS : ", so "DPS : 4" gives 4.
    return begins(answer, "DPS : ") ? characterAsInt(answer, 6) : -1;
}

void WCM_DeviceSettings_WHT::setDisplayLargeSource(eWHT_DisplayLargeSource source)
{
    confirm("SET LARGESOURCE " + number(int(source)), {"LARGESOURCE:"}, "Unable to set DisplayLargeSource. ");
}

int WCM_DeviceSettings_WHT::DisplayLargeSource()
{
    const std::string answer = ask("GET LARGESOURCE");
    // Index 13 skips one character after the 12-character prefix, so "LARGESOURCE: 1" gives 1.
    return begins(answer, "LARGESOURCE:") ? characterAsInt(answer, 13) : -1;
}

void WCM_DeviceSettings_WHT::setDisplayLayout(eWHT_DisplayLayout layout)
{
    confirm("SET LAYOUT " + number(int(layout)), {"LAYOUT:"}, "Unable to set DisplayLayout. ");
}

int WCM_DeviceSettings_WHT::DisplayLayout()
{
    const std::string answer = ask("GET LAYOUT");
    // Index 7 sits right after the colon, so "LAYOUT:2" gives 2.
    return begins(answer, "LAYOUT:") ? characterAsInt(answer, 7) : -1;
}

void WCM_DeviceSettings_WHT::setDisplayOrientation(eWHT_DisplayOrientation orientation)
{
    confirm("DISPLAY ORIENTATION " + number(int(orientation)), {"ORIENTATION SET"},
            "Unable to set display orientation. ");
}

int WCM_DeviceSettings_WHT::DisplayOrientation()
{
    const std::string answer = ask("GET DISPOR");
    if (!begins(answer, "DISPOR:"))
        return -1;
    // Takes the last character of the text before the first comma, so "DISPOR:1,0" gives 1.
    const std::string first = StringSplit(answer, ',').at(0);
    return KyraxNumberStrToInt(first.substr(first.size() - 1));
}

void WCM_DeviceSettings_WHT::setOperationMode(eWHT_OperationMode mode)
{
    confirm("SET OP MODE " + number(int(mode)), {"OP MODE"}, "Unable to set Operation Mode.");
}

int WCM_DeviceSettings_WHT::OperationMode()
{
    const std::string answer = ask("GET OP MODE");
    if (!begins(answer, "OP MODE"))
        throw std::runtime_error("Failed to read Operation Mode.");
    // The mode is the number in the piece after the first colon.
    return KyraxNumberStrToInt(afterColon(answer));
}

void WCM_DeviceSettings_WHT::setPowerOffButtonOptions(eWHT_PowerOffButtonOptions options)
{
    confirm("SET PWRBUTT " + number(int(options)), {"PWRBUTT SET"},
            "Unable to set Power Off Function (old firmware?). ");
}

int WCM_DeviceSettings_WHT::PowerOffButtonOptions()
{
    const std::string answer = ask("GET PWRBUTT");
    return begins(answer, "PWRBUTT") ? KyraxNumberStrToInt(afterColon(answer)) : -1;
}

void WCM_DeviceSettings_WHT::setLimitBuzzerEnable(bool on)
{
    // Both limit-buzzer setters accept the same "LIMIT BUZZ :" confirmation, so the answer does
    // not show which setting changed.
    confirm(on ? "SET LIMIT BUZZ ON" : "SET LIMIT BUZZ OFF", {"LIMIT BUZZ :"}, "Unable to set limits buzzer. ");
}

bool WCM_DeviceSettings_WHT::LimitBuzzerEnable()
{
    const std::string answer = ask("GET LIMIT BUZZ ON");
    return begins(answer, "LIMIT BUZZ :") && afterColon(answer).find("ON") != std::string::npos;
}

void WCM_DeviceSettings_WHT::setLimitBuzzerRate(eWHT_LimitBuzzerRate rate)
{
    confirm("SET LIMIT BUZZ " + number(int(rate)), {"LIMIT BUZZ :"}, "Unable to set limits buzzer rate. ");
}

int WCM_DeviceSettings_WHT::LimitBuzzerRate()
{
    const std::string answer = ask("GET LIMIT BUZZ N");
    return begins(answer, "LIMIT BUZZ :") ? KyraxNumberStrToInt(afterColon(answer)) : -1;
}

void WCM_DeviceSettings_WHT::setLimitLED(eWHT_LimitLED led)
{
    confirm("SET LIMIT LED " + number(int(led)), {"LIMITS LED SET"}, "Unable to set limits LED. ");
}

int WCM_DeviceSettings_WHT::LimitLED()
{
    const std::string answer = ask("GET LIMIT LED");
    return begins(answer, "LIMIT LED :") ? KyraxNumberStrToInt(afterColon(answer)) : -1;
}

} // namespace KyraxLibrary
