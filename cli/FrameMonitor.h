// Watches the module-command traffic of every network through the library's
// frame observer: with --verbose each frame is printed in hex on standard
// error; otherwise the traffic only keeps the progress line moving (and names
// the ping slot being searched).
#pragma once

#include "Progress.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace kyrax {

class FrameMonitor {
public:
    // Installs the observer; the destructor removes it.
    FrameMonitor(bool verbose, Progress& progress);
    ~FrameMonitor();
    FrameMonitor(const FrameMonitor&) = delete;
    FrameMonitor& operator=(const FrameMonitor&) = delete;

private:
    void observe(const KyraxLibrary::KyraxFrame& frame);

    bool verbose;
    Progress& progress;
    std::chrono::steady_clock::time_point start;
    std::atomic<std::uint64_t> frames{0};
    std::mutex printLock;
    // The ping slot last asked and when, so that the module identifications
    // between pings do not hide which slot the search is at.
    std::atomic<int> pingSlot{-1};
    std::atomic<std::chrono::steady_clock::rep> pingSeen{0};
};

} // namespace kyrax
