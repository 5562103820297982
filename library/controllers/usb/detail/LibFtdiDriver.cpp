/*
 * Implements FtdiDriver on libftdi for FT2232H bridges, listing each chip as two entries,
 * interface A then interface B. Every scan reads the USB bus afresh, so Open rescans instead of
 * trusting the last listing. The driver keeps a mutex-guarded set of keys for the interfaces it
 * holds open. Open adds a key, LibFtdiDevice::Close removes it through Released, and listings use
 * the set to mark entries as opened. Each device keeps a reference to its driver, so the driver
 * must outlive every device it opened.
 */
#include "usb/detail/LibFtdiDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

namespace KyraxLibrary::usb::detail {

namespace {

constexpr int FtdiVendor = 0x0403;
constexpr int FT2232HProduct = 0x6010;
constexpr int InterfaceCount = 2;
// A device-info flag: the interface is open.
constexpr std::uint32_t FlagOpened = 1;

// The interface number is 0 or 1 and fits in the low bit: location 0x105 (bus 1, address 5) with
// interface 1 gives 0x20B.
std::uint64_t openKey(std::uint32_t location, int interfaceNumber)
{
    return std::uint64_t(location) << 1 | std::uint64_t(interfaceNumber);
}

// Copies a text into a fixed field, cut to leave a terminating zero.
void copyText(char* field, std::size_t size, const char* text)
{
    // size must be at least 1. A 20-character text in a 16-byte field keeps 15 characters plus the
    // zero.
    const std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

struct ContextDeleter {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

// One open interface. libftdi reads what the bridge holds at the moment, so a
// read collects into its own buffer until it has the bytes asked for or the
// time limit is over; each turn waits in the USB transfer, not in a spin.
class LibFtdiDevice : public FtdiDevice {
public:
    LibFtdiDevice(LibFtdiDriver& driver, Context context, std::uint32_t location, int interfaceNumber)
        : driver(driver), context(std::move(context)), location(location), interfaceNumber(interfaceNumber)
    {
    }
    ~LibFtdiDevice() override { Close(); }

    FtStatus Write(const unsigned char* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        *written = 0;
        if (!context)
            return FtInvalidHandle;
        const int n = ftdi_write_data(context.get(), bytes, int(count));
        if (n < 0)
            return FtIoError;
        *written = std::uint32_t(n);
        return FtOk;
    }

    // Bytes already in pending count first. Collect runs at least once even with a zero limit,
    // then repeats until count bytes are held or the deadline passes. Example: count 10 with
    // collects of 4 then 6 gives 10 and stops. A timeout still returns FtOk with fewer bytes, and
    // surplus bytes stay in pending for the next Read.
    FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) override
    {
        *received = 0;
        if (!context)
            return FtInvalidHandle;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readLimit);
        while (pending.size() < count) {
            if (!collect())
                return FtIoError;
            if (pending.size() >= count || std::chrono::steady_clock::now() >= deadline)
                break;
        }
        const std::size_t take = std::min<std::size_t>(count, pending.size());
        std::copy_n(pending.begin(), take, buffer);
        pending.erase(pending.begin(), pending.begin() + long(take));
        *received = std::uint32_t(take);
        return FtOk;
    }

    FtStatus ResetDevice() override { return check(ftdi_usb_reset(context.get())); }

    FtStatus SetBitMode(unsigned char mask, unsigned char mode) override
    {
        return check(ftdi_set_bitmode(context.get(), mask, mode));
    }

    // readLimit sets the Read loop's deadline; writeTime only goes to libftdi.
    FtStatus SetTimeouts(std::uint32_t readTime, std::uint32_t writeTime) override
    {
        if (!context)
            return FtInvalidHandle;
        readLimit = readTime;
        // One USB transfer never outlasts the limits; 0 leaves libftdi's own.
        if (readTime > 0)
            context->usb_read_timeout = int(readTime);
        if (writeTime > 0)
            context->usb_write_timeout = int(writeTime);
        return FtOk;
    }

    // xon and xoff are not passed on.
    FtStatus SetFlowControl(std::uint16_t flow, unsigned char, unsigned char) override
    {
        return check(ftdi_setflowctrl(context.get(), flow));
    }

    FtStatus SetBaudRate(std::uint32_t baud) override { return check(ftdi_set_baudrate(context.get(), int(baud))); }

    // stopBits 0 gives one stop bit, 1 gives one and a half, and any other value gives two. Parity
    // is cast directly, so 0 to 4 follow libftdi's order NONE, ODD, EVEN, MARK, SPACE.
    FtStatus SetDataCharacteristics(unsigned char bits, unsigned char stopBits, unsigned char parity) override
    {
        if (bits != 7 && bits != 8)
            return FtInvalidParameter;
        const ftdi_stopbits_type stop = stopBits == 0 ? STOP_BIT_1 : stopBits == 1 ? STOP_BIT_15 : STOP_BIT_2;
        if (parity > SPACE)
            return FtInvalidParameter;
        return check(ftdi_set_line_property(context.get(), bits == 7 ? BITS_7 : BITS_8, stop,
                                            static_cast<ftdi_parity_type>(parity)));
    }

    // The error char is set only after setting the event char succeeded.
    FtStatus SetChars(unsigned char eventChar, unsigned char eventEnable, unsigned char errorChar,
                      unsigned char errorEnable) override
    {
        const FtStatus status = check(ftdi_set_event_char(context.get(), eventChar, eventEnable));
        return status != FtOk ? status : check(ftdi_set_error_char(context.get(), errorChar, errorEnable));
    }

    FtStatus Purge(std::uint32_t mask) override
    {
        if (!context)
            return FtInvalidHandle;
        // Clearing pending also discards bytes already collected, which the flush on the bridge
        // side alone would leave for the next Read.
        if (mask & FtPurgeRx) {
            pending.clear();
            if (ftdi_tciflush(context.get()) < 0)
                return FtIoError;
        }
        if ((mask & FtPurgeTx) && ftdi_tcoflush(context.get()) < 0)
            return FtIoError;
        return FtOk;
    }

    FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* events) override
    {
        // libftdi hands each write to the bridge before it returns: nothing
        // waits on the host side.
        *txBytes = 0;
        *events = 0;
        return GetQueueStatus(rxBytes);
    }

    // The count covers bytes collected earlier and not yet read, plus whatever one collect brings
    // in now.
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override
    {
        *rxBytes = 0;
        if (!context)
            return FtInvalidHandle;
        if (!collect())
            return FtIoError;
        *rxBytes = std::uint32_t(pending.size());
        return FtOk;
    }

    // Released frees the interface's key, so the interface lists as free and can be opened again.
    FtStatus Close() override
    {
        if (!context)
            return FtInvalidHandle;
        ftdi_usb_close(context.get());
        context.reset();
        driver.Released(location, interfaceNumber);
        return FtOk;
    }

private:
    // Any negative libftdi result becomes FtIoError; a closed device gives FtInvalidHandle.
    FtStatus check(int result) const
    {
        if (!context)
            return FtInvalidHandle;
        return result < 0 ? FtIoError : FtOk;
    }

    // Moves what the bridge holds now into `pending`.
    bool collect()
    {
        // One call moves at most 4096 bytes; a zero-byte result still counts as success.
        unsigned char chunk[4096];
        const int n = ftdi_read_data(context.get(), chunk, int(sizeof chunk));
        if (n < 0)
            return false;
        pending.insert(pending.end(), chunk, chunk + n);
        return true;
    }

    LibFtdiDriver& driver;
    Context context;
    std::uint32_t location;
    int interfaceNumber;
    std::uint32_t readLimit = 0;
    std::deque<unsigned char> pending;
};

} // namespace

// Appends to entries, so callers pass an empty vector. Returns false when no context can be made
// or the bus search fails.
bool LibFtdiDriver::scan(std::vector<Entry>& entries)
{
    Context context(ftdi_new());
    if (!context)
        return false;
    ftdi_device_list* list = nullptr;
    const int found = ftdi_usb_find_all(context.get(), &list, FtdiVendor, FT2232HProduct);
    if (found < 0)
        return false;
    for (ftdi_device_list* item = list; item != nullptr; item = item->next) {
        char manufacturer[64] = {};
        char description[64] = {};
        char serial[16] = {};
        // A bridge whose strings cannot be read (held by a driver, no
        // permission) is still listed: opening it tells the user why.
        ftdi_usb_get_strings(context.get(), item->dev, manufacturer, sizeof manufacturer, description,
                             sizeof description, serial, sizeof serial);
        Entry entry;
        // Bus and address together pick out the physical chip; Open matches the same pair again.
        entry.busNumber = libusb_get_bus_number(item->dev);
        entry.deviceAddress = libusb_get_device_address(item->dev);
        for (int interfaceNumber = 0; interfaceNumber < InterfaceCount; ++interfaceNumber) {
            entry.interfaceNumber = interfaceNumber;
            entry.info = FtdiDeviceInfo{};
            entry.info.Type = FtDeviceTypeFT2232H;
            // 0x0403 in the upper half and 0x6010 in the lower half give 0x04036010.
            entry.info.Id = std::uint32_t(FtdiVendor) << 16 | FT2232HProduct;
            // Bus goes above address: bus 1, address 5 gives 0x105.
            entry.info.LocId = std::uint32_t(entry.busNumber) << 8 | std::uint32_t(entry.deviceAddress);
            copyText(entry.info.SerialNumber.data(), entry.info.SerialNumber.size(), serial);
            const std::string named =
                std::string(description) + (interfaceNumber == 0 ? " A" : " B");
            copyText(entry.info.Description.data(), entry.info.Description.size(), named.c_str());
            entries.push_back(entry);
        }
    }
    ftdi_list_free(&list);
    return true;
}

// The scan runs outside the lock; only marking opened entries and replacing `listed` hold it.
FtStatus LibFtdiDriver::CreateDeviceInfoList(std::uint32_t* count)
{
    *count = 0;
    std::vector<Entry> entries;
    if (!scan(entries))
        return FtIoError;
    std::lock_guard guard(lock);
    for (Entry& entry : entries) {
        entry.info.Opened = opened.count(openKey(entry.info.LocId, entry.interfaceNumber)) > 0;
        entry.info.Flags = entry.info.Opened ? FlagOpened : 0;
    }
    listed = std::move(entries);
    *count = std::uint32_t(listed.size());
    return FtOk;
}

FtStatus LibFtdiDriver::GetDeviceInfoDetail(std::uint32_t index, FtdiDeviceInfo* info)
{
    std::lock_guard guard(lock);
    if (index >= listed.size())
        return FtDeviceNotFound;
    *info = listed[index].info;
    return FtOk;
}

// Scans afresh, so the index counts the bridges present now: entry 2k is interface A and 2k+1 is
// interface B of the k-th chip found. An interface this driver already holds gives
// FtDeviceNotOpened without touching USB.
FtStatus LibFtdiDriver::Open(std::uint32_t index, std::unique_ptr<FtdiDevice>* device)
{
    std::vector<Entry> entries;
    if (!scan(entries))
        return FtIoError;
    if (index >= entries.size())
        return FtDeviceNotFound;
    const Entry& entry = entries[index];
    const std::uint64_t key = openKey(entry.info.LocId, entry.interfaceNumber);
    {
        std::lock_guard guard(lock);
        if (opened.count(key) > 0)
            return FtDeviceNotOpened;
    }
    Context context(ftdi_new());
    if (!context)
        return FtOtherError;
    // The interface is chosen before the chip is opened, so the open claims that interface.
    if (ftdi_set_interface(context.get(), entry.interfaceNumber == 0 ? INTERFACE_A : INTERFACE_B) < 0)
        return FtOtherError;
    ftdi_device_list* list = nullptr;
    if (ftdi_usb_find_all(context.get(), &list, FtdiVendor, FT2232HProduct) < 0)
        return FtIoError;
    int status = -1;
    for (ftdi_device_list* item = list; item != nullptr; item = item->next) {
        if (libusb_get_bus_number(item->dev) == entry.busNumber &&
            libusb_get_device_address(item->dev) == entry.deviceAddress) {
            status = ftdi_usb_open_dev(context.get(), item->dev);
            break;
        }
    }
    ftdi_list_free(&list);
    // Also reached when the chip is gone between the two scans.
    if (status < 0)
        return FtDeviceNotOpened;
    {
        std::lock_guard guard(lock);
        // The key stays in the set until the device's Close calls Released.
        opened.insert(key);
    }
    *device = std::make_unique<LibFtdiDevice>(*this, std::move(context), entry.info.LocId, entry.interfaceNumber);
    return FtOk;
}

void LibFtdiDriver::Released(std::uint32_t location, int interfaceNumber)
{
    std::lock_guard guard(lock);
    opened.erase(openKey(location, interfaceNumber));
}

} // namespace KyraxLibrary::usb::detail
