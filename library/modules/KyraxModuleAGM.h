// The air gauge module: a digital probe kind that keeps its settings in its
// configuration memory (display unit and rotation, keyboard rotation,
// measurement mode, pressure display and output, limits, the two mastering
// points, a passcode) and can be mastered and reset to its factory settings.
//
// Nothing is cached: every getter reads the module and every setter writes it,
// so each one is a bus exchange and throws std::runtime_error with a text
// naming the setting when the module does not answer or refuses.
#pragma once

#include "KyraxModuleDP.h"

namespace KyraxLibrary {

class KyraxModuleAGM : public KyraxModuleDP {
public:
    KyraxModuleAGM(NetworkConfiguration* network, int address);

    eAGM_UOM DisplayUnitsOfMeasure();
    void setDisplayUnitsOfMeasure(eAGM_UOM unit);
    eAGM_RotateDisplay RotateDisplay();
    void setRotateDisplay(eAGM_RotateDisplay rotation);
    bool RotateKeyboard();
    void setRotateKeyboard(bool rotate);
    eAGM_MeasurementMode MeasurementMode();
    void setMeasurementMode(eAGM_MeasurementMode mode);
    bool ShowPSIReading();
    void setShowPSIReading(bool show);
    bool OutputReadingAsPressure();
    void setOutputReadingAsPressure(bool pressure);
    // 0 to 99 999 999; any other value throws "Invalid passcode." before
    // anything is sent.
    unsigned int Passcode();
    void setPasscode(int passcode);

    // The limits in the display unit; the module keeps them in millimetres,
    // so each call reads the display unit first.
    double LimitHigh();
    void setLimitHigh(double limit);
    double LimitLow();
    void setLimitLow(double limit);

    // The two mastering points: pressures and the readings they stand for,
    // in the unit of measure.
    double MasterMinPressure();
    void setMasterMinPressure(double pressure);
    double MasterMinReadingInUOM();
    void setMasterMinReadingInUOM(double reading);
    double MasterMaxPressure();
    void setMasterMaxPressure(double pressure);
    double MasterMaxReadingInUOM();
    void setMasterMaxReadingInUOM(double reading);

    // The pressure the sensor reads now.
    double PressureReading();
    bool IsMastered();
    // False only when the module says it has no display; anything else,
    // failures included, reads as a display. Never throws.
    bool HasDisplay();
    // 10 when the module cannot tell. Never throws.
    int EndBandSizeMicrons();

    // Both change what the module reports about itself, so both re-read its
    // identity afterwards (UpdateInfo).
    void ApplyMastering();
    void ResetFactorySettings();
    // Waits for the module to settle (500 ms), then reads its identity and
    // information again and rebuilds its reading format. Throws
    // std::runtime_error "Unable To Update Info." when either cannot be read.
    void UpdateInfo();

    // After the digital probe's keys: DisplayUnitsOfMeasure, DisplayShowPSI,
    // MeasurementMode, RotateDisplay, RotateKeyboard, OutputPSI, all read
    // from the module (so saving fails when it does not answer).
    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

private:
    void writeLimit(int item, double limit, const char* failure);
    unsigned char readByte(int item, const char* failure);
    void writeByte(int item, unsigned char value, const char* failure);
    std::int32_t readInt(int item, const char* failure);
    void writeInt(int item, std::int32_t value, const char* failure);
    std::int64_t readInt64(int item, const char* failure);
    void writeInt64(int item, std::int64_t value, const char* failure);
    // Pressures are kept in 4-byte items, master readings in 8-byte ones, both
    // as fixed-point numbers.
    enum class ItemWidth { Bytes4, Bytes8 };
    double readScaled(int item, ItemWidth width, const char* failure);
    void writeScaled(int item, ItemWidth width, double value, const char* failure);
    // Writes 1 to a command item, then re-reads the module's identity.
    void trigger(int item, const char* failure);
};

} // namespace KyraxLibrary
