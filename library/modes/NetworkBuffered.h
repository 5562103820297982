// Runs a buffered collection across the modules of one network: puts the
// enabled modules into buffered mode, triggers samples and collects the
// modules' buffers at stop. One per network, owned by it.
//
// All of it runs on the caller's thread; while a collection runs the network
// refuses single readings, the other modes and every buffered setting.
//
// From other threads: Start, Sample and Stop may be called from different
// threads and take turns on the bus. A Sample or Stop that meets a start or
// a trigger under way waits for it, then acts on the collection it left; a
// Sample meeting a stop is refused as not running. A second Stop while one
// is under way returns once the first has stopped the collection; a Stop
// after that is refused as not running. Status() may be read at any time.
// The collected readings are replaced as a whole (see ModuleBuffered).
#pragma once

#include "KyraxEnumerations.h"

#include <atomic>
#include <memory>
#include <string>

namespace KyraxLibrary {

class KyraxModule;
class KyraxNetwork;

namespace detail {
class CollectionClaim;
}

class NetworkBuffered {
public:
    explicit NetworkBuffered(KyraxNetwork* network);
    ~NetworkBuffered();
    NetworkBuffered(const NetworkBuffered&) = delete;
    NetworkBuffered& operator=(const NetworkBuffered&) = delete;

    // Starts the collection of every module whose buffered is enabled: Sync
    // modules on their own timing grid, Sample modules on each Sample().
    // Throws std::runtime_error when the network is busy, nothing is enabled,
    // an enabled module cannot take part, the master is misplaced, or a
    // module refuses its buffered mode. A refusal before any module was set
    // up leaves everything as it was; a module refusing its mode leaves the
    // modules before it in buffered mode and the network idle.
    void Start();
    // Has every Sample module take one reading. Throws std::runtime_error
    // when no collection runs or none of its modules samples on trigger.
    void Sample();
    // Stops the collection and reads every enabled module's buffer. The
    // network is idle again even when a module could not be read; the
    // failures are then thrown together in one std::runtime_error, one line
    // each, and the readings of the modules that answered are kept.
    void Stop();
    eBufferedModeStatus Status() const { return status; }

    // The module that paces the grid, -1 for none. It must be buffered-master
    // capable and sit behind every module of the collection, so index 0 is
    // never a master. An index outside -1 to ModuleCount() - 1 is ignored.
    int MasterIndex() const { return masterIndex; }
    void setMasterIndex(int index);
    // Modules whose buffered is enabled now.
    int EnabledCount() const;

    // The steps of Start and Stop.

    // Empty when the master index is usable, else what is wrong with it.
    std::string ValidateAddressOfModuleMaster() const;
    void SendStartBufferedMode();
    void StartBufferedModules();
    void SetBufferedMode(KyraxModule* module);
    // A master that refuses its TxSample is left as a plain module and the
    // collection goes on without it pacing the grid.
    void SetupBufferedMaster(KyraxModule* module);
    void ClearBufferedMaster(KyraxModule* module);
    // Reads the module's buffer into its collected readings. Empty when all
    // went well, else one line saying why the rest could not be read.
    std::string StoppedReadModule(KyraxModule* module);

private:
    void runStart();
    void runStop();

    KyraxNetwork* network;
    std::unique_ptr<detail::CollectionClaim> claim;
    std::atomic<int> masterIndex{-1};
    std::atomic<eBufferedModeStatus> status{eBufferedModeStatus::None};
    int sampleCount = 0;
    int syncCount = 0;
};

// Empty when every enabled module of `network` can take part in a collection
// paced by the module at masterIndex, else what stands in the way.
std::string ValidateBufferedModules(KyraxNetwork* network, int masterIndex);

} // namespace KyraxLibrary
