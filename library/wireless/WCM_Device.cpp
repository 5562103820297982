/*
 * Reads and writes one paired tool's state through the wireless connection module's configuration
 * items, numbered (slot + 1) * 1000 + offset; for example, slot 2's name is item 3003. Each access
 * takes the network's exchange lock only around the single command and checks the status
 * afterwards. Failed descriptive fields mark the device Error and throw, while connection, battery
 * and channel reads mark Error and return defaults. UpdateDeviceFieldData() refreshes the cached
 * fields in a fixed order, GetChannelData() refreshes them once a tool connects, and Read() maps
 * readings back to channel numbers from the caller's mask.
 */
#include "WCM_Device.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxExchange.h"
#include "KyraxModuleWCM.h"
#include "KyraxUtilities.h"
#include "WCM_DeviceSettings_WHT.h"
#include "WCM_DeviceSettings_WHTM.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

// Offsets of a device's items within its block of the module's items.
constexpr int TypeOffset = 2;
constexpr int NameOffset = 3;
constexpr int IdentityOffset = 4;
constexpr int ConnectionOffset = 6;
constexpr int BatteryOffset = 7;
// Channel k's value and text items are these offsets plus k, so twelve channels take value items
// 35 to 46 and text items 47 to 58.
constexpr int ChannelValueOffset = 35;
constexpr int ChannelTextOffset = 47;
constexpr int ChannelCountOffset = 61;

constexpr std::size_t NameLength = 20;
constexpr std::size_t IdentityLength = 10;
constexpr double ChannelValueScale = 1000.0;
// The low twelve bits, 0xFFF, one per channel.
constexpr unsigned int ChannelBits = (1u << WCM_Device::MaxChannels) - 1;

// Bits for the first channelCount channels: 3 gives 0b111, 0 or less gives 0, and 12 or more gives
// all twelve, which also keeps the shift below 32.
unsigned int channelsMask(int channelCount)
{
    if (channelCount <= 0)
        return 0;
    if (channelCount >= WCM_Device::MaxChannels)
        return ChannelBits;
    return (1u << channelCount) - 1;
}

} // namespace

// Settings start as the plain base; because deviceType starts as None, getDeviceType() only
// replaces them when it reads some other type.
WCM_Device::WCM_Device(int deviceSlot, KyraxModuleWCM* module)
    : owner(module), slot(deviceSlot), settings(std::make_unique<WCM_DeviceSettingsBase>(this))
{
}

WCM_Device::~WCM_Device() = default;

NetworkConfiguration* WCM_Device::NetData() const { return owner->Network(); }

int WCM_Device::WCMKyraxAddress() const { return owner->Address(); }

void WCM_Device::fail(const char* what)
{
    connectionStatus = eWCM_DeviceStatus::Error;
    throw std::runtime_error(what);
}

void WCM_Device::replaceSettings(eWCM_DeviceType type)
{
    switch (type) {
    case eWCM_DeviceType::WHT: settings = std::make_unique<WCM_DeviceSettings_WHT>(this); break;
    case eWCM_DeviceType::WHT_M:
    case eWCM_DeviceType::WMM_A: settings = std::make_unique<WCM_DeviceSettings_WHTM>(this); break;
    default: settings = std::make_unique<WCM_DeviceSettingsBase>(this); break;
    }
}

void WCM_Device::getDeviceType()
{
    unsigned char value = 0;
    int status = 0;
    {
        // The lock is held only for the command; the status is checked after the block, so fail()
        // throws with the lock already released.
        const auto exchange = LockExchange(NetData());
        status = KyraxCommands().KyraxConfigRead_Byte(NetData(), WCMKyraxAddress(), item(TypeOffset), value);
    }
    if (status != 0)
        fail("Unable to get WCM device Type value.");
    // The byte is cast to the enum unchecked. An unchanged type keeps the existing settings
    // object, and any pointer to it, alive.
    const auto type = eWCM_DeviceType(value);
    if (type == deviceType)
        return;
    deviceType = type;
    replaceSettings(type);
}

void WCM_Device::getName()
{
    KyraxStatusText reply;
    {
        const auto exchange = LockExchange(NetData());
        reply = KyraxCommands().KyraxConfigRead_String(NetData(), WCMKyraxAddress(), item(NameOffset));
    }
    if (reply.Status != 0)
        fail("Unable to get WCM device Name value.");
    // Trimmed for the stored copy only; what is written by setDeviceName() is blank-padded to 20
    // characters.
    name = StringTrim(reply.Text);
}

void WCM_Device::getKyraxIdentity()
{
    KyraxStatusText reply;
    {
        const auto exchange = LockExchange(NetData());
        reply = KyraxCommands().KyraxConfigRead_String(NetData(), WCMKyraxAddress(), item(IdentityOffset));
    }
    // The module's own wording for this failure is the write's.
    if (reply.Status != 0)
        fail("Unable to set WCM device KyraxIdentity value.");
    identity = StringTrim(reply.Text);
}

void WCM_Device::getNumChannels()
{
    unsigned char value = 0;
    int status = 0;
    {
        const auto exchange = LockExchange(NetData());
        status =
            KyraxCommands().KyraxConfigRead_Byte(NetData(), WCMKyraxAddress(), item(ChannelCountOffset), value);
    }
    if (status != 0)
        fail("Unable to get WCM device NumChannels value.");
    numChannels = value;
}

KyraxChannelData WCM_Device::getChannelData(int k)
{
    KyraxChannelData data;
    // The lock spans both reads. A failed value read does not stop the text read, so one part can
    // be filled while the other stays empty.
    const auto exchange = LockExchange(NetData());
    KyraxCommands commands;
    unsigned int thousandths = 0;
    // The module holds thousandths, so 12345 becomes 12.345.
    if (commands.KyraxConfigRead_UInt(NetData(), WCMKyraxAddress(), item(ChannelValueOffset + k), thousandths) == 0)
        data.Value = thousandths / ChannelValueScale;
    else
        connectionStatus = eWCM_DeviceStatus::Error;
    const KyraxStatusText text = commands.KyraxConfigRead_String(NetData(), WCMKyraxAddress(), item(ChannelTextOffset + k));
    if (text.Status == 0)
        data.Text = text.Text;
    else
        connectionStatus = eWCM_DeviceStatus::Error;
    return data;
}

void WCM_Device::getAllChannelData()
{
    // All twelve channels are read whatever numChannels says; the vector grows to twelve entries
    // on the first pass and is overwritten in place afterwards.
    for (int k = 0; k < MaxChannels; ++k) {
        const KyraxChannelData data = getChannelData(k);
        if (std::size_t(k) < channelData.size())
            channelData[std::size_t(k)] = data;
        else
            channelData.push_back(data);
    }
}

void WCM_Device::UpdateDeviceFieldData()
{
    // Uses the cached status from the last ConnectionStatus() or failure, with no bus traffic. A
    // device never seen Connected stays not valid, so GetChannelData() refreshes it once it
    // connects.
    fieldsValid = connectionStatus == eWCM_DeviceStatus::Connected;
    getDeviceType();
    getName();
    getKyraxIdentity();
    getNumChannels();
    getAllChannelData();
}

KyraxChannelData WCM_Device::GetChannelData(int k)
{
    // A tool that connected after its fields were read has them read now.
    if (!fieldsValid && ConnectionStatus() == eWCM_DeviceStatus::Connected) {
        // The refresh sees the status just read as Connected and keeps fieldsValid true; a failing
        // item throws out of this call.
        fieldsValid = true;
        UpdateDeviceFieldData();
    }
    // An out-of-range k, or channels never read, gives an empty text and 0.0.
    if (k < 0 || std::size_t(k) >= channelData.size())
        return KyraxChannelData();
    return channelData[std::size_t(k)];
}

eWCM_DeviceStatus WCM_Device::ConnectionStatus()
{
    unsigned char value = 0;
    int status = 0;
    {
        const auto exchange = LockExchange(NetData());
        status = KyraxCommands().KyraxConfigRead_Byte(NetData(), WCMKyraxAddress(), item(ConnectionOffset), value);
    }
    // A good read is cast to the status enum unchecked and cached; UpdateDeviceFieldData() and
    // GetChannelData() go by this cached value.
    connectionStatus = status == 0 ? eWCM_DeviceStatus(value) : eWCM_DeviceStatus::Error;
    return connectionStatus;
}

int WCM_Device::BatteryStatus()
{
    unsigned char value = 0;
    int status = 0;
    {
        const auto exchange = LockExchange(NetData());
        status = KyraxCommands().KyraxConfigRead_Byte(NetData(), WCMKyraxAddress(), item(BatteryOffset), value);
    }
    if (status != 0) {
        battery = 0;
        connectionStatus = eWCM_DeviceStatus::Error;
        return 0;
    }
    battery = value;
    return battery;
}

void WCM_Device::setDeviceName(std::string newName)
{
    // resize pads with blanks or cuts: "Drill" goes out as Drill followed by 15 blanks, and a
    // 25-character name loses its last 5 characters.
    newName.resize(NameLength, ' ');
    int status = 0;
    {
        const auto exchange = LockExchange(NetData());
        status = KyraxCommands().KyraxConfigWrite_String(NetData(), WCMKyraxAddress(), item(NameOffset), newName);
    }
    if (status != 0)
        fail("Unable to set WCM device Name value.");
    name = StringTrim(newName);
}

void WCM_Device::setKyraxIdentity(std::string id)
{
    if (!id.empty() && id.size() != IdentityLength)
        throw std::runtime_error("Kyrax identity must be 10 characters or 0 characters.");
    // An empty identity clears the pairing: the module keeps ten zero bytes.
    if (id.empty())
        id.assign(IdentityLength, '\0');
    int status = 0;
    {
        const auto exchange = LockExchange(NetData());
        status = KyraxCommands().KyraxConfigWrite_String(NetData(), WCMKyraxAddress(), item(IdentityOffset), id);
    }
    if (status != 0)
        fail("Unable to set WCM device KyraxIdentity value.");
    identity = StringTrim(id);
}

KyraxChannelReadings WCM_Device::Read(unsigned int mask, eRead3_ControlCode code, eRead3_UOM uom)
{
    if ((mask & ChannelBits) == 0)
        throw std::runtime_error("Invalid Channel Mask value. No channels selected.");
    KyraxRead3Reply reply;
    {
        const auto exchange = LockExchange(NetData());
        // The read is addressed by the device's slot, and the mask is cut to the device's channel
        // count: with 4 channels, a mask of 0x3F asks for 0x0F.
        reply = KyraxCommands().KyraxRead3(NetData(), WCMKyraxAddress(), slot, code,
                                           int(mask & channelsMask(numChannels)), uom);
    }
    if (reply.Status != 0)
        throw std::runtime_error("Unable to get reading " + GetErrorDescriptionInternal(reply.Status));

    // The k-th reading belongs to the k-th channel the caller asked for.
    KyraxChannelReadings readings;
    // Walks the caller's mask, so each reading takes the next set bit: a mask of 0b1010 gives
    // channels 2 and 4.
    unsigned int bit = 0;
    for (const KyraxRead3Reading& r : reply.Readings) {
        while (bit < 32 && (mask & (1u << bit)) == 0)
            ++bit;
        KyraxChannelReading reading;
        // The record byte and word come from the whole reply and are copied onto every reading.
        reading.RecordByte = reply.Byte;
        reading.Channel = int(bit) + 1;
        reading.Byte7 = r.Byte7;
        reading.Byte6 = r.Byte6;
        reading.Byte5 = r.Byte5;
        reading.Value = r.Value;
        reading.Counts = r.Counts;
        reading.Error = r.Error;
        reading.RecordWord = reply.Word;
        readings.Add(reading);
        ++bit;
    }
    return readings;
}

KyraxChannelReadings WCM_Device::Read(unsigned int mask, eRead3_ControlCode code)
{
    return Read(mask, code, eRead3_UOM::Default);
}

KyraxChannelReadings WCM_Device::Read(unsigned int mask)
{
    return Read(mask, eRead3_ControlCode::NormalInt7DPs, eRead3_UOM::Default);
}

KyraxChannelReadings WCM_Device::Read(eChannelMask mask, eRead3_ControlCode code, eRead3_UOM uom)
{
    return Read(static_cast<unsigned int>(mask), code, uom);
}

KyraxChannelReadings WCM_Device::Read(eChannelMask mask, eRead3_ControlCode code)
{
    return Read(static_cast<unsigned int>(mask), code);
}

KyraxChannelReadings WCM_Device::Read(eChannelMask mask) { return Read(static_cast<unsigned int>(mask)); }

KyraxChannelReadings WCM_Device::ReadAllChannels(eRead3_ControlCode code, eRead3_UOM uom)
{
    // Asks for every channel up to the cached numChannels; with 0 channels the mask is 0 and
    // Read() throws.
    return Read(channelsMask(numChannels), code, uom);
}

KyraxChannelReadings WCM_Device::ReadAllChannels(eRead3_ControlCode code)
{
    return ReadAllChannels(code, eRead3_UOM::Default);
}

KyraxChannelReadings WCM_Device::ReadAllChannels()
{
    return ReadAllChannels(eRead3_ControlCode::NormalInt7DPs, eRead3_UOM::Default);
}

} // namespace KyraxLibrary
