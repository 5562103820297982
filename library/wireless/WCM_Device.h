// One pairing slot of a wireless connection module and the hand tool paired
// in it. Everything about the tool lives in the wireless connection module's
// configuration items (item (slot + 1) * 1000 + offset); readings of the
// tool's channels go to the module addressed by slot.
//
// The descriptive fields are refreshed from the module by the get* calls and
// UpdateDeviceFieldData(); the plain accessors return what was read last. Any
// failed item access marks the device's connection status Error.
#pragma once

#include "KyraxChannelReadings.h"
#include "KyraxEnumerations.h"

#include <memory>
#include <string>
#include <vector>

namespace KyraxLibrary {

struct NetworkConfiguration;
class KyraxModuleWCM;
class WCM_DeviceSettingsBase;

class WCM_Device {
public:
    static constexpr int MaxChannels = 12;

    WCM_Device(int slot, KyraxModuleWCM* owner);
    ~WCM_Device();
    WCM_Device(const WCM_Device&) = delete;
    WCM_Device& operator=(const WCM_Device&) = delete;

    NetworkConfiguration* NetData() const;
    int WCMKyraxAddress() const;
    int Slot() const { return slot; }

    // Stored values; no bus traffic.
    eWCM_DeviceType DeviceType() const { return deviceType; }
    std::string DeviceName() const { return name; }
    std::string KyraxIdentity() const { return identity; }
    int NumChannels() const { return numChannels; }
    bool FieldsValid() const { return fieldsValid; }
    // The settings object for the device's type (WCM_DeviceSettings_WHT for
    // WHT, WCM_DeviceSettings_WHTM for WHT_M and WMM_A, the plain base
    // otherwise). It is replaced when getDeviceType() reads another type;
    // a pointer taken before then dies with it.
    WCM_DeviceSettingsBase* Settings() const { return settings.get(); }

    // Each reads its item and stores it; a failure marks the device Error and
    // throws std::runtime_error. A new type replaces the settings object.
    void getDeviceType();
    void getName();
    void getKyraxIdentity();
    void getNumChannels();
    // Value (thousandths in the module) and text of channel k (0 to 11). A
    // failed read marks the device Error and leaves that part empty or 0.0;
    // never throws.
    KyraxChannelData getChannelData(int k);
    void getAllChannelData();
    // Type, name, identity, channel count and the twelve channels, stopping at
    // the first failure (which is thrown).
    void UpdateDeviceFieldData();
    // Channel k's stored data (k from 0 to 11), after refreshing every field
    // when the device has connected since they were last read.
    KyraxChannelData GetChannelData(int k);

    // Ask the module; a failed read gives Error (and battery 0). Never throw.
    eWCM_DeviceStatus ConnectionStatus();
    int BatteryStatus();

    // The name is written padded with blanks to 20 characters (a longer one
    // is cut to its first 20). Throws std::runtime_error when the module
    // refuses it.
    void setDeviceName(std::string name);
    // 10 characters, or empty to clear the pairing identity; any other length
    // throws std::runtime_error before anything is sent.
    void setKyraxIdentity(std::string id);

    // Reads the channels whose bits are set in the low 12 bits of `mask`
    // (bit 0 is channel 1); bits above the device's channel count are not
    // asked for. Throws std::runtime_error when no channel is selected or the
    // module refuses the read.
    KyraxChannelReadings Read(unsigned int mask, eRead3_ControlCode code, eRead3_UOM uom);
    KyraxChannelReadings Read(unsigned int mask, eRead3_ControlCode code);
    KyraxChannelReadings Read(unsigned int mask);
    KyraxChannelReadings Read(eChannelMask mask, eRead3_ControlCode code, eRead3_UOM uom);
    KyraxChannelReadings Read(eChannelMask mask, eRead3_ControlCode code);
    KyraxChannelReadings Read(eChannelMask mask);
    KyraxChannelReadings ReadAllChannels(eRead3_ControlCode code, eRead3_UOM uom);
    KyraxChannelReadings ReadAllChannels(eRead3_ControlCode code);
    KyraxChannelReadings ReadAllChannels();

private:
    int item(int offset) const { return (slot + 1) * 1000 + offset; }
    // Marks the device Error and throws `what`.
    [[noreturn]] void fail(const char* what);
    void replaceSettings(eWCM_DeviceType type);

    KyraxModuleWCM* owner;
    int slot;
    bool fieldsValid = false;
    eWCM_DeviceStatus connectionStatus = eWCM_DeviceStatus::Unknown;
    int battery = 0;
    eWCM_DeviceType deviceType = eWCM_DeviceType::None;
    std::string name;
    std::string identity;
    int numChannels = 0;
    std::vector<KyraxChannelData> channelData;
    std::unique_ptr<WCM_DeviceSettingsBase> settings;
};

} // namespace KyraxLibrary
