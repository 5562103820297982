/*
 * Keeps one module's buffered settings and turns the raw 16-bit readings published at a stop into
 * counts and units. Each setter first refuses while the network is not idle. setReadingInterval
 * rounds the request onto the 40-unit grid through setKTUs and records what the grid could not
 * give. Readers take dataLock, so they see exactly one published set, and publish replaces the
 * whole vector under the same lock.
 */
#include "ModuleBuffered.h"

#include "KyraxCommands.h"
#include "KyraxModule.h"
#include "NetworkConfiguration.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace KyraxLibrary {

namespace {

// One timing unit lasts 102.4 microseconds, and intervals move in steps of 40 units.
constexpr double MicrosecondsPerKtu = 102.4;
constexpr int KtuStep = 40;
// 65535 timing units, the most a module's interval word can hold.
constexpr int LongestIntervalUs = 6710784;
// The module's marks for a reading below and above its range.
constexpr std::uint16_t UnderRangeMark = 0x8000;
constexpr std::uint16_t OverRangeMark = 0xFFFF;

} // namespace

ModuleBuffered::ModuleBuffered(KyraxModule* owner) : module(owner) {}

// Any network state other than Idle throws with the caller's message.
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
    // Accepts only positive multiples of 40: 40 and 80 pass, 0 and 60 throw. A direct setting is
    // exact, so the kept error is reset.
    if (value < KtuStep || value % KtuStep != 0)
        throw std::runtime_error("Invalid KTU");
    ktus = value;
    readingIntervalErrorUs = 0;
}

// The result is truncated to whole microseconds: 40 units give 4096 and 120 units give 12288.
int ModuleBuffered::ReadingInterval() const { return int(ktus * MicrosecondsPerKtu); }

void ModuleBuffered::setReadingInterval(int microseconds)
{
    refuseWhileBusy("Cannot change KTUs whilst the network is busy");
    if (microseconds > LongestIntervalUs)
        throw std::runtime_error("Reading interval too large");
    // Rounds to the nearest multiple of 40 units. For 10000 microseconds: 10000 / 102.4 / 40 =
    // 2.44, plus 0.5 truncates to 2, so k = 80. Any request that rounds to 0 is raised to 40.
    int k = KtuStep * int(microseconds / MicrosecondsPerKtu / KtuStep + 0.5);
    if (k == 0)
        k = KtuStep;
    try {
        setKTUs(k);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Error setting KTUs");
    }
    // Worked from the interval actually set: for the 10000-microsecond request, 80 units give 8192
    // and the error is 1808.
    readingIntervalErrorUs = microseconds - ReadingInterval();
}

void ModuleBuffered::setTxSample(std::int16_t value)
{
    refuseWhileBusy("Cannot change TxSample whilst the network is busy");
    // The module is told first, and only a zero status stores the new value here.
    const KyraxStatusValue reply =
        KyraxCommands().KyraxSetMode(module->Network(), module->Address(), eSetModeMode::BufferedTxSample, value);
    if (reply.Status != 0)
        throw std::runtime_error("Unable To Set TxSample Value.");
    txSample = value;
}

// The two marks are checked before the signed cast, so 0x8000 means under-range, not -32768. Every
// other value is read as a signed 16-bit number, so 0xFFFE gives -2 counts.
ModuleReading ModuleBuffered::readingOf(std::uint16_t raw) const
{
    KyraxReadType* format = module->ReadType();
    ModuleReading reading;
    if (raw == UnderRangeMark) {
        reading.counts = 0;
        reading.error = eKyraxErrors::UnderRange;
    } else if (raw == OverRangeMark) {
        format->UpdateFullScale();
        reading.counts = format->fullScaleCounts;
        reading.error = eKyraxErrors::OverRange;
    } else {
        reading.counts = std::int16_t(raw);
    }
    reading.units = format->Read(reading.counts);
    return reading;
}

ModuleReading ModuleBuffered::GetBufferedItem(int index) const
{
    std::lock_guard lock(dataLock);
    // The bounds check and the element come from the same set because both happen under the lock.
    if (index < 0 || std::size_t(index) >= data.size())
        throw std::runtime_error("No buffered reading at index " + std::to_string(index) + ": the module holds " +
                                 std::to_string(data.size()) + " readings.");
    return readingOf(data[std::size_t(index)]);
}

int ModuleBuffered::BufferedDataLength() const
{
    std::lock_guard lock(dataLock);
    return int(data.size());
}

ModuleReading* ModuleBuffered::GetBufferedDataArray(int& count) const
{
    // Length and readings from one set: a stop or start on another thread
    // waits until the copy is done.
    std::lock_guard lock(dataLock);
    const std::size_t length = data.size();
    count = int(length);
    // malloc(0) may hand out a pointer that must still be freed, or null;
    // with nothing collected the caller always gets null.
    if (length == 0)
        return nullptr;
    // Owned by free() while it is filled, so an exception from readingOf frees the array;
    // release() then hands the array to the caller.
    std::unique_ptr<ModuleReading, decltype(&std::free)> readings(
        static_cast<ModuleReading*>(std::malloc(sizeof(ModuleReading) * length)), &std::free);
    if (!readings)
        throw std::runtime_error("Out of Memory");
    for (std::size_t i = 0; i < length; ++i)
        readings.get()[i] = readingOf(data[i]);
    return readings.release();
}

void ModuleBuffered::publish(std::vector<std::uint16_t> readings, bool bufferOverflowed)
{
    std::lock_guard lock(dataLock);
    // The whole vector and the overflow mark change under one lock, so readers see either the old
    // set or the new one.
    data = std::move(readings);
    overflowed = bufferOverflowed;
}

} // namespace KyraxLibrary
