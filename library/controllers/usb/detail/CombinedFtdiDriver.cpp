/*
 * Merges the real libftdi driver and any number of simulated bridge drivers into one FtdiDriver.
 * Each listing asks the path source again and rebuilds the simulated drivers only when its string
 * has changed. The listing records, for every combined index, which driver and which index of its
 * own it maps to, and detail and open calls are routed through that table. All of this runs under
 * one mutex.
 */
#include "usb/detail/CombinedFtdiDriver.h"

#include "usb/detail/BridgeClient.h"
#include "usb/detail/LibFtdiDriver.h"

#include <cstdlib>

namespace KyraxLibrary::usb {

namespace detail {

CombinedFtdiDriver::CombinedFtdiDriver(std::unique_ptr<FtdiDriver> real,
                                       std::function<std::string()> simulatedSockets)
    : real(std::move(real)), simulatedSockets(std::move(simulatedSockets))
{
}

// Unchanged text keeps the existing drivers, and new text replaces them all. Empty segments are
// skipped: "a::b:" gives drivers for "a" and "b".
void CombinedFtdiDriver::followSimulatedSockets()
{
    const std::string paths = simulatedSockets ? simulatedSockets() : std::string();
    if (simulatedPaths && paths == *simulatedPaths)
        return;
    simulatedPaths = paths;
    simulated.clear();
    std::size_t begin = 0;
    while (begin < paths.size()) {
        const std::size_t end = std::min(paths.find(':', begin), paths.size());
        if (end > begin)
            simulated.push_back(std::make_unique<SimulatedFtdiDriver>(paths.substr(begin, end - begin)));
        begin = end + 1;
    }
}

// Real devices come first, then each simulated socket in path order. A failing real driver loses
// only its own devices, and its status is returned only when nothing at all was found. Example:
// real fails and one simulated bridge lists 2, giving count 2 and FtOk.
FtStatus CombinedFtdiDriver::listLocked(std::uint32_t* count)
{
    entries.clear();
    followSimulatedSockets();
    std::uint32_t found = 0;
    const FtStatus realStatus = real ? real->CreateDeviceInfoList(&found) : FtOk;
    if (realStatus == FtOk)
        for (std::uint32_t i = 0; i < found; ++i)
            entries.emplace_back(real.get(), i);
    for (const auto& driver : simulated) {
        // A simulated bridge that is not running has no devices.
        if (driver->CreateDeviceInfoList(&found) != FtOk)
            continue;
        for (std::uint32_t i = 0; i < found; ++i)
            entries.emplace_back(driver.get(), i);
    }
    *count = std::uint32_t(entries.size());
    return entries.empty() ? realStatus : FtOk;
}

FtStatus CombinedFtdiDriver::CreateDeviceInfoList(std::uint32_t* count)
{
    std::lock_guard guard(lock);
    return listLocked(count);
}

// Uses the table from the last listing; before any listing it is empty, so every index gives
// FtDeviceNotFound.
FtStatus CombinedFtdiDriver::GetDeviceInfoDetail(std::uint32_t index, FtdiDeviceInfo* info)
{
    std::lock_guard guard(lock);
    if (index >= entries.size())
        return FtDeviceNotFound;
    return entries[index].first->GetDeviceInfoDetail(entries[index].second, info);
}

FtStatus CombinedFtdiDriver::Open(std::uint32_t index, std::unique_ptr<FtdiDevice>* device)
{
    std::lock_guard guard(lock);
    // An index means the bridges as they are attached now.
    std::uint32_t count = 0;
    const FtStatus status = listLocked(&count);
    if (status != FtOk)
        return status;
    if (index >= count)
        return FtDeviceNotFound;
    return entries[index].first->Open(entries[index].second, device);
}

} // namespace detail

FtdiDriver& SystemFtdiDriver()
{
    // Never destroyed: interfaces held open by networks that outlive the
    // function statics (a server kept in a static) still report to it when
    // they close.
    static auto* driver = new detail::CombinedFtdiDriver(std::make_unique<detail::LibFtdiDriver>(), [] {
        const char* paths = std::getenv("KYRAX_FTDI_SIM");
        return std::string(paths != nullptr ? paths : "");
    });
    return *driver;
}

} // namespace KyraxLibrary::usb

namespace KyraxLibrary::usb {

// There is no real driver and the paths are fixed, so only simulated bridges appear.
std::unique_ptr<FtdiDriver> SimulatedFtdiBridges(const std::string& socketPaths)
{
    return std::make_unique<detail::CombinedFtdiDriver>(nullptr, [socketPaths] { return socketPaths; });
}

} // namespace KyraxLibrary::usb
