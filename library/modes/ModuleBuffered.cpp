#include "ModuleBuffered.h"

#include "KyraxModule.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr double MicrosecondsPerKtu = 102.4;
constexpr int KtuStep = 40;
// 65535 timing units, the most a module's interval word can hold.
constexpr int LongestIntervalUs = 6710784;

} // namespace

ModuleBuffered::ModuleBuffered(KyraxModule* owner) : module(owner) {}

void ModuleBuffered::refuseWhileBusy(const char* message) const
{
    if (module->Network()->OperationState != eOperationState::Idle)
        throw std::runtime_error(message);
}

void ModuleBuffered::setEnabled(bool enable)
{
    refuseWhileBusy("Cannot change module buffered state whilst the network is busy");
    if (enable && !module->BufferedCapable())
        throw std::runtime_error("Module is not buffered capable");
    enabled = enable;
}

void ModuleBuffered::setMode(eBufferedMode value)
{
    refuseWhileBusy("Cannot change buffered mode whilst the network is busy");
    mode = value;
}

void ModuleBuffered::setKTUs(int value)
{
    refuseWhileBusy("Cannot change KTUs whilst the network is busy");
    if (value < KtuStep || value % KtuStep != 0)
        throw std::runtime_error("Invalid KTU");
    ktus = value;
    readingIntervalErrorUs = 0;
}

int ModuleBuffered::ReadingInterval() const { return int(ktus * MicrosecondsPerKtu); }

void ModuleBuffered::setReadingInterval(int microseconds)
{
    refuseWhileBusy("Cannot change KTUs whilst the network is busy");
    if (microseconds > LongestIntervalUs)
        throw std::runtime_error("Reading interval too large");
    int k = KtuStep * int(microseconds / MicrosecondsPerKtu / KtuStep + 0.5);
    if (k == 0)
        k = KtuStep;
    try {
        setKTUs(k);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Error setting KTUs");
    }
    readingIntervalErrorUs = microseconds - ReadingInterval();
}

} // namespace KyraxLibrary
