// The dynamic collection of one network: the first N modules stream readings
// at a fixed rate, without a request per reading, until a set number of
// samples has been taken or the collection is stopped. This object holds the
// settings, validates them against the network and its modules, puts the
// modules into dynamic mode (Prepare), starts the collection through the
// network's transport and stops it. One per network, owned by it.
//
// Settings, Prepare, StartDynamic and StopDynamic belong to the caller's
// thread. A running collection has two threads of its own (the transport's
// stream reader and the decoder); both are joined by the next start, by
// StopDynamic, and before the network goes away.
#pragma once

#include "KyraxDynamicData.h"
#include "KyraxEnumerations.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace KyraxLibrary {

class KyraxModule;
class KyraxNetwork;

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
    // start. Never null.
    KyraxDynamicData* DynamicData() const { return data.get(); }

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
    // complete (the completion callback has run then). Nothing when no
    // collection was ever started here, the network is unconnected or
    // dynamic is disabled.
    void StopDynamic();
    // The module commands that end a stream; the transport's stream reader
    // calls them once the stream is over.
    void StopCommands();

    // ---- For the network -----------------------------------------------------

    // Waits for the threads of a collection that has ended (its callback
    // included) and joins them. Called from the decoder's own thread (a
    // callback), that thread is kept and joined later.
    void JoinThreads();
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
    bool enabled = false;
    int masterIndex = -1;
    int numberOfModules = 0;
    bool neverStarted = true;

    std::unique_ptr<KyraxDynamicData> data;
    // Guards the collection's thread handles (the two in the network's
    // record and retiredDecoder) while the transport stores them and while
    // they are taken to be joined.
    std::mutex threadsLock;
    // A decoder that started or stopped a collection from its own callback;
    // it ends right after and is joined by the next JoinThreads.
    std::thread retiredDecoder;
};

// The number of modules from which Dynamic2Custom runs at its own interval
// when none is set: 9 at High, 14 at UltraHigh, 4 at other speeds.
int MinAtRate(const KyraxNetwork* network);

} // namespace KyraxLibrary
