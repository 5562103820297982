/*
 * Each call sends one command through the device's settings object, using SendCommand with the
 * answer awaited. The limit's name, "UP" or "LO", goes into the command, as in "GET LIMIT UP".
 */
#include "WHT_Limits.h"

#include "KyraxUtilities.h"
#include "WCM_Device.h"
#include "WCM_DeviceSettingsBase.h"
#include "detail/AnswerText.h"

#include <stdexcept>

namespace KyraxLibrary {

using detail::begins;
using detail::contains;

WHT_Limit::WHT_Limit(WCM_Device* owner, std::string limitName) : device(owner), name(std::move(limitName)) {}

std::string WHT_Limit::WCM_SendPassThroughCommand(std::string command)
{
    return device->Settings()->SendCommand(std::move(command), true);
}

double WHT_Limit::Value()
{
    const std::string answer = WCM_SendPassThroughCommand("GET LIMIT " + name);
    // Tests for "LIMIT: " anywhere in the answer, then parses the piece after the first colon.
    if (!contains(answer, "LIMIT: "))
        return 0.0;
    return KyraxNumberStrToDouble(detail::afterColon(answer));
}

void WHT_Limit::setValue(double value)
{
    const std::string answer = WCM_SendPassThroughCommand("SET LIMIT " + name + " " + KyraxNumberDoubleToStr(value, 5));
    if (!contains(answer, "LIMIT SET "))
        throw std::runtime_error("Unable to set " + name + " limit. ");
}

WHT_Limits::WHT_Limits(WCM_Device* owner)
    : device(owner), upper(std::make_unique<WHT_Limit>(owner, "UP")), lower(std::make_unique<WHT_Limit>(owner, "LO"))
{
}

std::string WHT_Limits::WCM_SendPassThroughCommand(std::string command)
{
    return device->Settings()->SendCommand(std::move(command), true);
}

// Returns false both when the limits are off and when the answer is unrecognised.
bool WHT_Limits::Enabled() { return begins(WCM_SendPassThroughCommand("GET LIMIT ON"), "LIMIT : ON"); }

void WHT_Limits::setEnabled(bool on)
{
    // SendCommand's own failures propagate; only an answer not starting with "LIMITS SET" gives
    // this error.
    if (!begins(WCM_SendPassThroughCommand(std::string("SET LIMIT ") + (on ? "ON" : "OFF")), "LIMITS SET"))
        throw std::runtime_error("Unable to set limits enable. ");
}

} // namespace KyraxLibrary
