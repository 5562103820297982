// The real bridges and the simulated ones, listed one after the other as one
// device list.
#pragma once

#include "usb/FtdiDevice.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KyraxLibrary::usb::detail {

class CombinedFtdiDriver : public FtdiDriver {
public:
    // simulatedSockets: asked at every listing, the simulated bridges' Unix
    // socket paths separated by ':' (empty: none).
    CombinedFtdiDriver(std::unique_ptr<FtdiDriver> real, std::function<std::string()> simulatedSockets);

    FtStatus CreateDeviceInfoList(std::uint32_t* count) override;
    FtStatus GetDeviceInfoDetail(std::uint32_t index, FtdiDeviceInfo* info) override;
    FtStatus Open(std::uint32_t index, std::unique_ptr<FtdiDevice>* device) override;

private:
    FtStatus listLocked(std::uint32_t* count);
    void followSimulatedSockets();

    std::mutex lock; // guards everything below: listing and opening go one at a time
    std::unique_ptr<FtdiDriver> real;
    std::function<std::string()> simulatedSockets;
    std::optional<std::string> simulatedPaths; // the paths `simulated` was made for
    std::vector<std::unique_ptr<FtdiDriver>> simulated;
    // Per combined index: the driver and its own index.
    std::vector<std::pair<FtdiDriver*, std::uint32_t>> entries;
};

} // namespace KyraxLibrary::usb::detail
