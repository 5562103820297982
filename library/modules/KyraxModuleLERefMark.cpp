// The linear encoder's reference-mark search. The module is told to look for
// its mark; a thread owned by the module then polls its status until the
// mark-seen bit shows, takes the reading there and, for a Recall search,
// shifts later readings so that they read the preset at the mark.
#include "KyraxModuleLE.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxModuleStatus.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr std::int32_t MarkSeenBit = 0x08;
// How often the module is asked whether it has seen its mark, and how long
// the count is left to settle after it has (or after a stop) before the
// reading is taken.
constexpr std::chrono::milliseconds PollPeriod(100);

} // namespace

void KyraxModuleLE::FindRefMark_Counts(eReferenceMarkMode mode, int presetCountsAtMark)
{
    std::lock_guard control(searchControl);
    if (inProgress)
        throw std::runtime_error("Already Finding RefMark.");
    joinSearch();

    KyraxStatusErrorValue reply;
    {
        const auto exchange = holdExchange();
        reply = KyraxCommands().KyraxRefMark(network, address);
    }
    const int code = reply.Status != 0 ? reply.Status : reply.Error;
    if (code != 0)
        throw std::runtime_error("Unable to start refmark " + GetErrorDescriptionInternal(code));

    stopRequested = false;
    found = false;
    {
        std::lock_guard lock(errorLock);
        searchError.clear();
    }
    inProgress = true;
    search = std::thread(&KyraxModuleLE::searchForMark, this, mode, presetCountsAtMark);
}

void KyraxModuleLE::FindRefMark_Units(eReferenceMarkMode mode, double preset)
{
    FindRefMark_Counts(mode, readType->ConvertReadingToCounts(preset));
}

void KyraxModuleLE::StopRefMark()
{
    stopRequested = true;
    std::lock_guard control(searchControl);
    joinSearch();
}

void KyraxModuleLE::joinSearch()
{
    if (search.joinable())
        search.join();
}

bool KyraxModuleLE::pause(std::chrono::milliseconds period)
{
    std::unique_lock lock(wakeLock);
    return !wake.wait_for(lock, period, [this] { return destroying; });
}

bool KyraxModuleLE::markSeen()
{
    KyraxModuleStatus* moduleStatus = ModuleStatus();
    {
        const auto exchange = holdExchange();
        moduleStatus->UpdateStatus();
    }
    if (moduleStatus->ErrorCode() != eKyraxErrors(0))
        throw std::runtime_error(moduleStatus->ErrorString());
    return (moduleStatus->Status() & MarkSeenBit) != 0;
}

void KyraxModuleLE::failSearch(const std::string& description)
{
    {
        std::lock_guard lock(errorLock);
        searchError = "Error finding ref mark " + description;
    }
    inProgress = false;
}

void KyraxModuleLE::searchForMark(eReferenceMarkMode mode, int presetCountsAtMark)
{
    // Nothing may leave this thread: whatever ends the search is kept for
    // RefmarkError() instead.
    try {
        for (;;) {
            if (!pause(PollPeriod)) {
                inProgress = false;
                return;
            }
            if (markSeen() || stopRequested)
                break;
        }
        if (!pause(PollPeriod)) {
            inProgress = false;
            return;
        }
        if (stopRequested) {
            // The module is left with a fresh reading, as after a search
            // that ran to its end; the reading itself is of no use.
            try {
                ReadingInCounts();
            } catch (const std::exception&) {
            }
            inProgress = false;
            return;
        }
        // Offset, reading and new offset under one hold of the exchange, so
        // that no reading on another thread sees the offset cleared.
        const auto exchange = holdExchange();
        const int previousOffset = referenceOffsetCounts;
        referenceOffsetCounts = 0;
        int reading = 0;
        try {
            reading = ReadingInCounts();
        } catch (const std::exception&) {
            // A search that ends without its reading leaves the shift alone.
            referenceOffsetCounts = previousOffset;
            throw;
        }
        countAtRefmark = reading;
        found = true;
        referenceOffsetCounts = mode == eReferenceMarkMode::Recall ? reading - presetCountsAtMark : 0;
        inProgress = false;
    } catch (const std::exception& error) {
        failSearch(error.what());
    }
}

} // namespace KyraxLibrary
