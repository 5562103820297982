// The settings of a WHT hand tool, each one upper-case keyword command and a
// check of the tool's answer. Setters throw std::runtime_error when the tool
// does not confirm; getters that do not recognise the answer return -1, 0.0
// or false (OperationMode() throws). Enumeration values travel as numbers;
// int getters return the number the tool reports.
#pragma once

#include "WCM_DeviceSettingsBase.h"
#include "WHT_Limits.h"

#include <memory>

namespace KyraxLibrary {

class WCM_DeviceSettings_WHT : public WCM_DeviceSettingsBase {
public:
    explicit WCM_DeviceSettings_WHT(WCM_Device* device);
    ~WCM_DeviceSettings_WHT() override;

    void ABS();
    void Zero();
    void SaveZero();
    void ResetMinMax();
    void ResetFactorySettings();
    void Preset();
    void setPresetValue(double value);
    // setPresetValue, a short pause for the tool, then Preset.
    void SetAndApplyPreset(double value);
    double PresetValue();
    // 0 switches the automatic power-down off.
    void setAutoPowerDownTime(int minutes);
    int AutoPowerDownTime();
    void setBluetoothClass(eWHT_BluetoothClass cls);
    int BluetoothClass();
    void setButtonBuzzerEnable(bool on);
    bool ButtonBuzzerEnable();
    void SetButtonFunctions(eWHT_ButtonFunction button1, eWHT_ButtonFunction button2);
    // Both are set to 0 first; false when the answer is not recognised.
    bool GetButtonFunctions(int& button1, int& button2);
    // 2 to 5 decimal places; others throw before anything is sent.
    void setDisplayedResolution(int places);
    int DisplayedResolution();
    void setDisplayLargeSource(eWHT_DisplayLargeSource source);
    int DisplayLargeSource();
    void setDisplayLayout(eWHT_DisplayLayout layout);
    int DisplayLayout();
    void setDisplayOrientation(eWHT_DisplayOrientation orientation);
    int DisplayOrientation();
    void setOperationMode(eWHT_OperationMode mode);
    int OperationMode();
    void setPowerOffButtonOptions(eWHT_PowerOffButtonOptions options);
    int PowerOffButtonOptions();
    void setLimitBuzzerEnable(bool on);
    bool LimitBuzzerEnable();
    void setLimitBuzzerRate(eWHT_LimitBuzzerRate rate);
    int LimitBuzzerRate();
    void setLimitLED(eWHT_LimitLED led);
    int LimitLED();
    WHT_Limits* Limits() const { return limits.get(); }

private:
    // Sends `command` and throws `error` unless the answer begins with one of
    // the confirmations.
    void confirm(const std::string& command, std::initializer_list<const char*> confirmations, const char* error);

    std::unique_ptr<WHT_Limits> limits;
};

} // namespace KyraxLibrary
