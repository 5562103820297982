// The dynamic collection of one network: the first N modules stream readings
// at a fixed rate, without a request per reading, until a set number of
// samples has been taken or the collection is stopped. This object holds the
// settings, validates them against the network and its modules, puts the
// modules into dynamic mode (Prepare), starts the collection on the stream
// that the network's transport supplies and stops it. One per network, owned
// by it.
//
// Settings, Prepare, StartDynamic and StopDynamic belong to the caller's
// thread. A running collection has two threads of its own (the stream
// reader and the decoder, in its stream session); both are joined by the next start, by
// StopDynamic, and before the network goes away.
//
// The completion callback runs on the decoder's thread, once the collection
// is Complete and the network Idle. From there it may:
// - read the collection's data (DynamicData(), SharedDynamicData(), its
//   accessors and TakeReadings);
// - take single readings of the network's modules: the stream is over and
//   the connection free;
// - Prepare and StartDynamic the next collection on its network (chain), and
//   change settings before that; the new collection's data replaces the old
//   one at once, so a thread that reads results during a chain holds them
//   through SharedDynamicData();
// - call StopDynamic (it returns at once, or ends a collection the callback
//   started itself).
// It must not call the network's own operations (discovery, module
// management, setNetSpeed, Readburst, Connect, Disconnect): a thread that
// disconnects the network waits for the callback to return while holding
// the network, so the callback would wait for it in turn. Nor may it wait
// for the collection it starts, nor for anything the
// application thread does while that thread may be inside StopDynamic or the
// network's destruction (both wait for the callback to return). While
// StopDynamic runs on another thread, a start from the callback is refused
// (std::runtime_error): the stop ends the chain. A callback that throws does
// not end the process: the library catches the exception, writes it to the
// standard error stream with the network's index and name, keeps it as
// LastCallbackError(), and the network stays Idle with its collection
// Complete.
//
// Reading results from another thread while callbacks chain collections:
// take SharedDynamicData() and read through it; it stays valid however many
// collections start meanwhile. DynamicData()'s raw pointer is valid only
// until the next start.
#pragma once

#include "KyraxDynamicData.h"
#include "KyraxEnumerations.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace KyraxLibrary {

class KyraxModule;
class KyraxNetwork;

namespace detail {
class DynamicStreamSession;
}

// The last failure of a completion callback. Shared by the dynamic
// controller and its decoders, so that a decoder can record one even when
// the callback has started the next collection.
class DynamicCallbackFailures {
public:
    void record(std::string text);
    std::string last() const;

private:
    mutable std::mutex lock;
    std::string text;
};

class KyraxDynamic {
public:
    explicit KyraxDynamic(KyraxNetwork* network);
    // Ends a collection that still runs and joins its threads.
    ~KyraxDynamic();
    KyraxDynamic(const KyraxDynamic&) = delete;
    KyraxDynamic& operator=(const KyraxDynamic&) = delete;

    // ---- Settings ------------------------------------------------------------
    //
    // Every setter throws std::runtime_error while the network performs an
    // operation, and takes a prepared collection back to Inactive: each
    // change must be prepared again. A refused value leaves the settings as
    // they were.

    // Samples to collect; 0 collects until stopped.
    int CollectionSize() const { return collectionSize; }
    void setCollectionSize(int samples);
    // Microseconds between samples; 0 is the rate's own interval. Otherwise
    // from MinimumInterval() to 30 s.
    int DynamicInterval() const { return dynamicInterval; }
    void setDynamicInterval(int microseconds);
    // Normal or External; the linked modes are not supported.
    eDynamicMode DynamicMode() const { return dynamicMode; }
    void setDynamicMode(eDynamicMode mode);
    eDynamicRate DynamicRate() const { return dynamicRate; }
    void setDynamicRate(eDynamicRate rate);
    // The module that paces an External collection, -1 for none; it sits
    // behind the modules of the collection.
    int MasterIndex() const { return masterIndex; }
    void setMasterIndex(int index);
    // The collection covers the modules at indexes 0 to N - 1.
    int NumberOfModules() const { return numberOfModules; }
    void setNumberOfModules(int modules);
    // False (and cleared) when the network is no longer dynamic capable.
    bool Enabled();
    // Enabling validates the whole configuration and stays off when it is
    // not valid.
    void setEnabled(bool value);

    // Inactive, Prepared, Reading, Processing (the stream has ended and the
    // last readings are being decoded) or Complete.
    eDynamicState DynamicState() const;
    // The shortest interval for NumberOfModules() at the network's speed, in
    // microseconds; never below 256.
    int MinimumInterval() const;
    // The samples of the current (or last) collection; replaced at each
    // start, which destroys the previous data unless a SharedDynamicData()
    // holder keeps it: the pointer is valid until the next start. Never null.
    KyraxDynamicData* DynamicData() const;
    // The same data, kept alive for as long as the caller holds it: the safe
    // way for another thread to read results while completion callbacks
    // start further collections. Its conversions use the network's modules,
    // so read it while the network exists. Never null.
    std::shared_ptr<KyraxDynamicData> SharedDynamicData() const;
    // The text of the last exception a completion callback on this network
    // threw (the library caught it); empty when none has.
    std::string LastCallbackError() const;

    // ---- Validation: empty text when valid ----------------------------------

    std::string ValidateDynamic();
    std::string ValidateDynamic_NumModules(int modules) const;
    std::string ValidateDynamic_Mode(eDynamicMode mode) const;
    std::string ValidateDynamic_AddressOfModuleMaster() const;
    std::string ValidateDynamic_Rate(eDynamicRate rate) const;
    std::string ValidateDynamic_Time() const;
    std::string ValidateDynamic_NetSpeed(eNetSpeed speed) const;
    // 0 or at least MinimumInterval().
    bool ValidateInterval(int microseconds) const;

    // ---- Control -------------------------------------------------------------

    // Validates the configuration and puts the modules of the collection
    // (and an external master) into dynamic mode. Throws std::runtime_error
    // with every problem found.
    void Prepare();
    // Takes a prepared collection back to Inactive.
    void ClearPrepared();
    // Starts the prepared collection. callback, when not null, is called
    // with the network index on the decoder's thread once the collection is
    // complete and the network is Idle again; it may start the next
    // collection but must not wait for it. An unconnected network, or one
    // whose dynamic is not enabled, returns without doing anything. Throws
    // std::runtime_error when the collection cannot start.
    void StartDynamic(void (*callback)(int));
    void StartDynamic();
    // Asks the controller to end the collection and returns once it is
    // complete (the completion callback has run then). A collection that the
    // callback starts meanwhile is ended too, and starts are refused until
    // the stop returns: after it no collection runs. Nothing when no
    // collection was ever started here, the network is unconnected or
    // dynamic is disabled.
    void StopDynamic();
    // The module commands that end a stream; the stream reader calls them
    // once the stream is over.
    void StopCommands();

    // ---- For the network -----------------------------------------------------

    // Where a decoder records a callback's exception.
    std::shared_ptr<DynamicCallbackFailures> CallbackFailures() const { return callbackFailures; }

    // Waits for the threads of a collection that has ended (its callback
    // included) and joins them. Called from the decoder's own thread (a
    // callback), that thread is kept and joined later.
    void JoinThreads();
    // Whether a collection's threads are still to be joined.
    bool HoldsStreamThreads();
    // Ends a running collection at once (the network is going away: no
    // completion callback) and joins its threads.
    void EndCollection();

private:
    // First step of every setter.
    void dynamicAllowChange();
    // Puts the modules, then the master, into dynamic mode.
    void PostValidatePrepare();
    // Sets the module at `index` to `rate`; value: modules in the collection.
    std::string Dynamic_Setup(eDynamicRate rate, int value, int index);
    void StartDynamicValidated();
    // The module at masterIndex, or null.
    KyraxModule* masterModule() const;

    KyraxNetwork* network;
    int collectionSize = 0;
    int dynamicInterval = 0;
    eDynamicMode dynamicMode = eDynamicMode::Normal;
    eDynamicRate dynamicRate = eDynamicRate::Rate4K;
    // Read by a StopDynamic on another thread while a callback starts.
    std::atomic<bool> enabled{false};
    int masterIndex = -1;
    int numberOfModules = 0;
    std::atomic<bool> neverStarted{true};
    // StopDynamic calls under way: starts are refused meanwhile.
    std::atomic<int> stopping{0};

    // Guards `data`, which a start on the decoder's thread (a chaining
    // callback) replaces while other threads take it.
    mutable std::mutex dataHandleLock;
    std::shared_ptr<KyraxDynamicData> data;
    std::shared_ptr<DynamicCallbackFailures> callbackFailures = std::make_shared<DynamicCallbackFailures>();
    // Where a decoder tells StopDynamic that its collection is complete;
    // lives as long as the network, unlike the sessions.
    std::mutex completionLock;
    std::condition_variable completionChanged;
    // Guards the two sessions while a start stores one and while they are
    // taken to be joined.
    std::mutex threadsLock;
    // The running (or last) collection's stream session.
    std::unique_ptr<detail::DynamicStreamSession> session;
    // A session whose decoder started or stopped a collection from its own
    // callback; it ends right after and is joined by the next JoinThreads.
    std::unique_ptr<detail::DynamicStreamSession> retiredSession;
};

// The number of modules from which Dynamic2Custom runs at its own interval
// when none is set: 9 at High, 14 at UltraHigh, 4 at other speeds.
int MinAtRate(const KyraxNetwork* network);

} // namespace KyraxLibrary
