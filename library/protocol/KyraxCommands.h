// The module command set: one operation per module command, each building the
// payload, exchanging it through the network's transport and unpacking the
// answer into a small record. The class holds no state and never throws;
// failures are carried in the returned record.
#pragma once

#include "NetworkConfiguration.h"

#include <cstdint>

namespace KyraxLibrary {

// Mode codes of the set-mode command.
enum class eSetModeMode : std::int32_t {
    Normal = 0,
    BufferedSync = 11,
    BufferedSample = 21,
    SpeedLow = 40,
    SpeedHigh = 41,
    SpeedUltraHigh = 42,
    ProbeAveraging = 50,
    ProbeResolution = 51,
    DynamicRate1K = 60,
    DynamicRate2K = 61,
    DynamicRate4K = 62,
    DynamicModuleCount = 63,
    DynamicMasterHigh = 64,
    DynamicMasterLow = 65,
    DynamicMasterSetting = 66,
    DynamicMasterFlag = 67,
    EncoderInterfaceType = 70,
    QuadratureMode = 71,
    ReferenceAction = 75,
    DynamicInstant = 76,
    BufferedTxSample = 77,
    DynamicHoldOff = 78,
    DynamicResetPreset = 79,
    DigitalInputReadMode = 90,
    LaserBeamOn = 110,
    DebounceTime = 120,
};

// Actions of the broadcast control command.
enum class eKyraxControlAction : std::int32_t {
    BufferedEnd = 0,
    BufferedStart = 1,
    BufferedStop = 2,
    BufferedSample = 3,
    SpeedChange = 10,
    DynamicStop = 21,
    DigitalInputSample = 30,
};

// Status (0 on success, else the exchange's status) and one answer value.
struct KyraxStatusValue {
    int Status = 255;
    int Value = 0;
};

class KyraxCommands {
public:
    // "V", addr, mode (16-bit), value (16-bit); the value is answer byte 1.
    KyraxStatusValue KyraxSetMode(NetworkConfiguration* configuration, int addr, eSetModeMode mode, int value);
    // Broadcast "W", 0x00, action; nothing is read.
    void KyraxControl(NetworkConfiguration* configuration, eKyraxControlAction action);
    // Broadcast "R", 0x00, then 500 ms for the modules to reset.
    void KyraxRst(NetworkConfiguration* configuration);
};

} // namespace KyraxLibrary
