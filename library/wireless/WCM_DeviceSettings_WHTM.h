// The settings of WHT_M and WMM_A hand tools: camel-case commands whose
// answers start with ">>>", the setting's name and a blank. Setters throw
// std::runtime_error when the tool does not confirm; getters that do not
// recognise the answer return -1 or the enumeration's 0 member.
#pragma once

#include "WCM_DeviceSettingsBase.h"

namespace KyraxLibrary {

class WCM_DeviceSettings_WHTM : public WCM_DeviceSettingsBase {
public:
    explicit WCM_DeviceSettings_WHTM(WCM_Device* device);

    int BluetoothClass();
    eWHT_M_ButtonFunction Button1Function();
    void setButton1Function(eWHT_M_ButtonFunction function);
    eWHT_M_ButtonFunction Button2Function();
    void setButton2Function(eWHT_M_ButtonFunction function);
    eWHT_M_BuzzerFunction BuzzerFunction();
    void setBuzzerFunction(eWHT_M_BuzzerFunction function);
    int DisplayMode();
    void setDisplayMode(eWHT_M_DisplayMode mode);
    int DisplayOrientation();
    void setDisplayOrientation(eWHT_DisplayOrientation orientation);
    eWHT_M_LEDFunction LED1Function();
    void setLED1Function(eWHT_M_LEDFunction function);
    eWHT_M_LEDFunction LED2Function();
    void setLED2Function(eWHT_M_LEDFunction function);
    eWHT_M_LEDFunction LED3Function();
    void setLED3Function(eWHT_M_LEDFunction function);
    int OffTime();
    void setOffTime(int minutes);
    void ResetFactorySettings();
    int GetDisplayedResolution(int channel);
    void SetDisplayedResolution(int channel, int resolution);

private:
    void confirm(const std::string& command, const char* prefix, const char* error);
    eWHT_M_LEDFunction ledFunction(int led);
    void setLedFunction(int led, eWHT_M_LEDFunction function);
};

} // namespace KyraxLibrary
