/*
 * Implements the camel-case dialect. Each getter sends "Get<Name>" and, when the answer begins
 * with ">>><Name> ", reads the value just after that prefix. The value is read either as one digit
 * through characterAsInt or, for button, buzzer and LED functions, as text through stringend and
 * the enumeration's _FromString. Setters send "Set<Name> value" and check the answer's prefix
 * through confirm. The three LEDs share ledFunction and setLedFunction, which build the name from
 * the LED number.
 */
#include "WCM_DeviceSettings_WHTM.h"

#include "KyraxUtilities.h"
#include "detail/AnswerText.h"

#include <stdexcept>

namespace KyraxLibrary {

using detail::begins;
using detail::characterAsInt;
using detail::contains;

namespace {

std::string number(int value) { return std::to_string(value); }

// ledName(2) gives "LED2Function", which is used in the Get and Set commands and in the
// ">>>LED2Function " answer prefix.
std::string ledName(int led) { return "LED" + number(led) + "Function"; }

} // namespace

WCM_DeviceSettings_WHTM::WCM_DeviceSettings_WHTM(WCM_Device* owner) : WCM_DeviceSettingsBase(owner) {}

void WCM_DeviceSettings_WHTM::confirm(const std::string& command, const char* prefix, const char* error)
{
    // Any answer starting with the prefix counts as confirmation; the value after it is not
    // compared.
    if (!begins(ask(command), prefix))
        throw std::runtime_error(error);
}

int WCM_DeviceSettings_WHTM::BluetoothClass()
{
    const std::string answer = ask("GetBluetoothClass");
    // Index 18 is the first character after the 18-character prefix, so ">>>BluetoothClass 2"
    // gives 2.
    return begins(answer, ">>>BluetoothClass ") ? characterAsInt(answer, 18) : -1;
}

eWHT_M_ButtonFunction WCM_DeviceSettings_WHTM::Button1Function()
{
    const std::string answer = ask("GetButton1Function");
    if (!begins(answer, ">>>Button1Function "))
        return eWHT_M_ButtonFunction::None;
    // stringend takes the rest from index 19, the prefix's length, cut at a zero byte and without
    // its line end, so only the function's text reaches the parser.
    return eWHT_M_ButtonFunction_FromString(stringend(answer, 19));
}

void WCM_DeviceSettings_WHTM::setButton1Function(eWHT_M_ButtonFunction function)
{
    confirm("SetButton1Function " + eWHT_M_ButtonFunction_ToString(function), ">>>Button1Function ",
            "Unable to set button function. ");
}

eWHT_M_ButtonFunction WCM_DeviceSettings_WHTM::Button2Function()
{
    // The tool's firmware takes this one query with a blank after the name.
    const std::string answer = ask("GetButton2Function ");
    if (!begins(answer, ">>>Button2Function "))
        return eWHT_M_ButtonFunction::None;
    return eWHT_M_ButtonFunction_FromString(stringend(answer, 19));
}

void WCM_DeviceSettings_WHTM::setButton2Function(eWHT_M_ButtonFunction function)
{
    confirm("SetButton2Function " + eWHT_M_ButtonFunction_ToString(function), ">>>Button2Function ",
            "Unable to set button function. ");
}

eWHT_M_BuzzerFunction WCM_DeviceSettings_WHTM::BuzzerFunction()
{
    const std::string answer = ask("GetBuzzer");
    if (!begins(answer, ">>>Buzzer "))
        return eWHT_M_BuzzerFunction::Off;
    return eWHT_M_BuzzerFunction_FromString(stringend(answer, 10));
}

void WCM_DeviceSettings_WHTM::setBuzzerFunction(eWHT_M_BuzzerFunction function)
{
    confirm("SetBuzzer " + eWHT_M_BuzzerFunction_ToString(function), ">>>Buzzer ", "Unable to set Buzzer function. ");
}

int WCM_DeviceSettings_WHTM::DisplayMode()
{
    const std::string answer = ask("GetDisplayMode");
    return begins(answer, ">>>DisplayMode ") ? characterAsInt(answer, 15) : -1;
}

void WCM_DeviceSettings_WHTM::setDisplayMode(eWHT_M_DisplayMode mode)
{
    confirm("SetDisplayMode " + number(int(mode)), ">>>DisplayMode ", "Unable to set display mode. ");
}

int WCM_DeviceSettings_WHTM::DisplayOrientation()
{
    const std::string answer = ask("GetDisplayOrientation");
    return begins(answer, ">>>DisplayOrientation ") ? characterAsInt(answer, 22) : -1;
}

void WCM_DeviceSettings_WHTM::setDisplayOrientation(eWHT_DisplayOrientation orientation)
{
    // Accepts the name anywhere in the answer rather than requiring the ">>>" prefix.
    if (!contains(ask("SetDisplayOrientation " + number(int(orientation))), "DisplayOrientation"))
        throw std::runtime_error("Unable to set display orientation. ");
}

eWHT_M_LEDFunction WCM_DeviceSettings_WHTM::ledFunction(int led)
{
    // For LED 1 the prefix ">>>LED1Function " has 16 characters, and stringend starts at that
    // index.
    const std::string prefix = ">>>" + ledName(led) + " ";
    const std::string answer = ask("Get" + ledName(led));
    if (!begins(answer, prefix))
        return eWHT_M_LEDFunction::Off;
    return eWHT_M_LEDFunction_FromString(stringend(answer, int(prefix.size())));
}

void WCM_DeviceSettings_WHTM::setLedFunction(int led, eWHT_M_LEDFunction function)
{
    const std::string answer = ask("Set" + ledName(led) + " " + eWHT_M_LEDFunction_ToString(function));
    if (!begins(answer, ">>>" + ledName(led) + " "))
        throw std::runtime_error("Unable to set " + ledName(led) + ". ");
}

eWHT_M_LEDFunction WCM_DeviceSettings_WHTM::LED1Function() { return ledFunction(1); }
void WCM_DeviceSettings_WHTM::setLED1Function(eWHT_M_LEDFunction function) { setLedFunction(1, function); }
eWHT_M_LEDFunction WCM_DeviceSettings_WHTM::LED2Function() { return ledFunction(2); }
void WCM_DeviceSettings_WHTM::setLED2Function(eWHT_M_LEDFunction function) { setLedFunction(2, function); }
eWHT_M_LEDFunction WCM_DeviceSettings_WHTM::LED3Function() { return ledFunction(3); }
void WCM_DeviceSettings_WHTM::setLED3Function(eWHT_M_LEDFunction function) { setLedFunction(3, function); }

int WCM_DeviceSettings_WHTM::OffTime()
{
    const std::string answer = ask("GetOffTime");
    return begins(answer, ">>>OffTime ") ? characterAsInt(answer, 11) : -1;
}

void WCM_DeviceSettings_WHTM::setOffTime(int minutes)
{
    // The confirmation prefix here has no trailing blank, unlike the getter's test.
    confirm("SetOffTime " + number(minutes), ">>>OffTime", "Unable to set OffTime. ");
}

void WCM_DeviceSettings_WHTM::ResetFactorySettings()
{
    // Any answer beginning with ">>>" counts as done.
    confirm("AssertFactorySettings", ">>>", "Unable to ResetFactorySettings. ");
}

int WCM_DeviceSettings_WHTM::GetDisplayedResolution(int channel)
{
    const std::string answer = ask("GetDisplayedResolution " + number(channel));
    // Reads index 25, two places past the 23-character prefix, so ">>>DisplayedResolution 1 4"
    // gives 4 rather than 1.
    return begins(answer, ">>>DisplayedResolution ") ? characterAsInt(answer, 25) : -1;
}

void WCM_DeviceSettings_WHTM::SetDisplayedResolution(int channel, int resolution)
{
    // SendCommand adds CR LF only when it is missing, so this explicit line end is not doubled.
    confirm("SetDisplayedResolution " + number(channel) + " " + number(resolution) + "\r\n",
            ">>>DisplayedResolution ", "Unable to set display resolution. ");
}

} // namespace KyraxLibrary
