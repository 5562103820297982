/*
 * Implements the wireless connection module. Construction reads the module's scan duration and
 * then each paired device's fields. The scan duration read here also bounds how long Restart()
 * polls the restart flag. Reads and writes of the module's own configuration items go through
 * KyraxCommands while an exchange is held, and every failure becomes std::runtime_error. The
 * module's own reading is refused outright, because readings come from its devices.
 */
#include "KyraxModuleWCM.h"

#include "KyraxCommands.h"
#include "KyraxExchange.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

namespace {

// Item numbers of the module's own configuration: the scan duration, read as an unsigned int, and
// the restart flag, a byte that is written 1 to start a restart and reads 1 while the restart
// lasts.
constexpr int ScanDurationItem = 2;
constexpr int RestartItem = 6;
constexpr auto RestartSettle = std::chrono::milliseconds(250);
constexpr auto RestartPoll = std::chrono::milliseconds(100);

} // namespace

KyraxModuleWCM::KyraxModuleWCM(NetworkConfiguration* owner, int moduleAddress)
    : KyraxModule(owner, moduleAddress), devices(std::make_unique<WCM_Devices>(this))
{
    // This runs inside the constructor, so a module whose scan duration or any device field cannot
    // be read is never constructed; the exception propagates to the caller.
    UpdateFieldData();
}

KyraxModuleWCM::~KyraxModuleWCM() = default;

int KyraxModuleWCM::getScanDuration()
{
    unsigned int value = 0;
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxConfigRead_UInt(network, address, ScanDurationItem, value) != 0)
        throw std::runtime_error("Unable to get WCM ScanDuration value.");
    scanDuration = int(value);
    return scanDuration;
}

bool KyraxModuleWCM::getRestartFlag()
{
    unsigned char value = 0;
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxConfigRead_Byte(network, address, RestartItem, value) != 0)
        throw std::runtime_error("Unable to get WCM Restart flag value.");
    return value == 1;
}

void KyraxModuleWCM::Restart()
{
    {
        // The exchange is held only for the write, in its own block, so neither the sleeps nor the
        // polling below keep it; each getRestartFlag() takes it again, and a failed flag read
        // throws out of Restart().
        const auto exchange = holdExchange();
        if (KyraxCommands().KyraxConfigWrite_Byte(network, address, RestartItem, 1) != 0)
            throw std::runtime_error("Unable to restart WCM");
    }
    // The module needs a moment before its flag tells the restart apart.
    std::this_thread::sleep_for(RestartSettle);
    const auto start = std::chrono::system_clock::now();
    // A restart lasts about one scan of the slots; a module that takes longer
    // is left to finish on its own.
    bool restarting = true;
    // Truncated to whole seconds: with scanDuration 5, polling stops once 6 seconds have passed. A
    // scanDuration of 0 still allows polls through the first whole second.
    long long elapsedSeconds = 0;
    do {
        restarting = getRestartFlag();
        std::this_thread::sleep_for(RestartPoll);
        elapsedSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - start).count();
    } while (restarting && elapsedSeconds <= scanDuration);
}

int KyraxModuleWCM::UpdateFieldData()
{
    getScanDuration();
    // DeviceCount() is asked on each pass. Each device's update throws at its first failed item,
    // which ends the loop and leaves later slots unread.
    for (int slot = 0; slot < devices->DeviceCount(); ++slot)
        devices->GetDevice(slot)->UpdateDeviceFieldData();
    return devices->DeviceCount();
}

int KyraxModuleWCM::ReadingInCounts()
{
    throw std::runtime_error("A wireless connection module has no reading of its own: read the channels of its "
                             "devices (Devices()) instead.");
}

} // namespace KyraxLibrary
