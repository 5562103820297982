// Real FT2232H bridges through libftdi1: one list entry per interface, the
// description as the bridge reports it followed by " A" or " B".
#pragma once

#include "usb/FtdiDevice.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace KyraxLibrary::usb::detail {

class LibFtdiDriver : public FtdiDriver {
public:
    FtStatus CreateDeviceInfoList(std::uint32_t* count) override;
    FtStatus GetDeviceInfoDetail(std::uint32_t index, FtdiDeviceInfo* info) override;
    FtStatus Open(std::uint32_t index, std::unique_ptr<FtdiDevice>* device) override;

    // Called by an open interface when it closes.
    void Released(std::uint32_t location, int interfaceNumber);

private:
    struct Entry {
        FtdiDeviceInfo info;
        int busNumber = 0;
        int deviceAddress = 0;
        int interfaceNumber = 0; // 0: A, 1: B
    };
    // The entries of the bridges attached now; false when the USB subsystem
    // cannot be asked.
    bool scan(std::vector<Entry>& entries);

    std::mutex lock; // guards listed and opened
    std::vector<Entry> listed;
    // Interfaces this process holds open, as location << 1 | interface.
    std::set<std::uint64_t> opened;
};

} // namespace KyraxLibrary::usb::detail
