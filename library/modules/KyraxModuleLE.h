// The linear encoder: counts positions with a preset and a counting
// direction, and finds its reference mark on a thread of its own. Once the
// mark is seen the count there is kept, and a Recall search makes later
// readings read the preset at the mark.
#pragma once

#include "KyraxModule.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace KyraxLibrary {

class KyraxModuleLE : public KyraxModule {
public:
    KyraxModuleLE(NetworkConfiguration* network, int address);
    // Ends a search still running and waits for its thread; the search then
    // takes no last reading, since the network may be going away with it.
    ~KyraxModuleLE() override;

    // The preset last accepted by the module; no bus traffic.
    int PresetInCounts() const { return presetCounts; }
    double PresetInUnits();
    // Both throw std::runtime_error "Unable To Set Preset." when the exchange
    // fails or the module refuses; nothing changes then. A preset in counts
    // also makes readings unshifted again (count offset 0); one in units
    // leaves the offset as it is.
    void setPresetInCounts(int counts);
    void setPresetInUnits(double units);

    eDirection Direction() const { return direction; }
    // The module only knows "reverse": the stored direction is what the host
    // believes, so asking for it again sends nothing. Throws
    // std::runtime_error "Unable to Set Direction." when the module does not
    // take the command.
    void setDirection(eDirection value);

    // Starts a reference-mark search and returns at once. Throws
    // std::runtime_error "Already Finding RefMark." while one runs, and
    // "Unable to start refmark <description>" when the module does not take
    // the command (found is then left as it was). A search that runs waits
    // for the previous search's thread first.
    void FindRefMark_Counts(eReferenceMarkMode mode, int presetCounts);
    void FindRefMark_Units(eReferenceMarkMode mode, double preset);
    // Asks the search to stop and waits until its thread has ended (about
    // 200 ms: it notices within one poll, waits once more and takes a last
    // reading). Returns at once when no search has run.
    void StopRefMark();
    bool RefmarkInProgress() const { return inProgress; }
    bool RefmarkFound() const { return found; }
    // The reading at the mark of the last search that found it. Both throw
    // std::runtime_error "Refmark Not Found." when no mark has been found
    // since the last search started.
    double ReadInCountsAtRefmark();
    double ReadInUnitsAtRefmark();
    // Why the last search ended without its mark: "Error finding ref mark "
    // and the module's or the exchange's description. Empty after a search
    // that found the mark or was stopped, and while one runs. A search runs
    // on its own thread, so this is where its error is read.
    std::string RefmarkError() const;

    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

private:
    // The search procedure, on its own thread.
    void searchForMark(eReferenceMarkMode mode, int presetCounts);
    // One round of the status poll: true when the mark has been seen.
    bool markSeen();
    void failSearch(const std::string& description);
    // Waits `period` or until the module is destroyed; false when it is.
    bool pause(std::chrono::milliseconds period);
    void joinSearch();

    std::atomic<int> presetCounts{0};
    std::atomic<int> countAtRefmark{0};
    std::atomic<eDirection> direction{eDirection::Normal};
    std::atomic<bool> inProgress{false};
    std::atomic<bool> found{false};
    std::atomic<bool> stopRequested{false};

    // Starting, stopping and destroying take turns over the search thread.
    std::mutex searchControl;
    std::thread search;

    // Wakes the search thread early when the module is destroyed.
    std::mutex wakeLock;
    std::condition_variable wake;
    bool destroying = false;

    mutable std::mutex errorLock;
    std::string searchError;
};

} // namespace KyraxLibrary
