// The object a caller creates first: it owns the registry of networks, answers
// the library's identity, turns error codes into text, and starts and stops
// the dynamic collections of all networks at once.
//
// Threads: any public operation of the library may be called from any
// thread. On one network, operations run one at a time: a second one waits
// for the first, or is refused with its documented busy message while a
// notify or a collection owns the network (see KyraxNetwork). A completion
// callback runs on a library thread and may do what its operation documents.
// The caller keeps only the lifetime of what the library hands out: a module
// dies with its removal (DeleteModule, ClearModules, ClearTCons, Disconnect,
// Connect() of a connected network), every network and module with the next
// FindNetworks(), and everything with the server's destruction.
//
// From other threads: the watcher of StartAllDynamic(callback) looks at the
// registry from its own thread under the registry's lock, so the application
// may rescan (FindNetworks()) or add networks meanwhile; the watcher then
// looks at the networks listed at each look, and the networks a rescan
// replaced are destroyed only after the look in progress. The callback runs
// on the watcher's thread; whatever it throws is caught and reported on
// standard error. The server is destroyed only once no other thread uses it.
#pragma once

#include "KyraxNetworks.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace KyraxLibrary {

class KyraxServer {
public:
    KyraxServer();
    // Ends the watcher of StartAllDynamic(callback) without calling its
    // callback (a callback already under way finishes first), then destroys
    // the networks, which stops every running collection and joins its
    // threads.
    ~KyraxServer();
    KyraxServer(const KyraxServer&) = delete;
    KyraxServer& operator=(const KyraxServer&) = delete;

    std::string LibraryPartNumber() const;
    std::string LibraryVersion() const;
    std::string LibraryBuildDate() const;

    std::string GetErrorDescription(int code) const;

    // The registry of networks, owned by the server.
    KyraxNetworks* Networks() const;

    // Whether a connected network is reading or processing a dynamic
    // collection.
    bool DynamicInProgress() const;
    // StartDynamic() of every network in index order, connected or not (an
    // unconnected one does nothing). An exception from one network leaves
    // the networks before it started.
    void StartAllDynamic();
    // As StartAllDynamic(), then calls `callback` once, on a thread of the
    // server's, when no network is reading or processing any more (looked
    // at every 50 ms, first 50 ms after the start). A second call while the
    // first one still waits replaces it: only the newest callback is called.
    // Throws std::invalid_argument, before anything starts, for a null
    // callback (use StartAllDynamic() to start without one). Called from
    // the callback while the server is being destroyed, it starts the
    // collections but no watcher. An exception thrown by the callback is
    // caught on the watcher's thread and written to standard error.
    void StartAllDynamic(void (*callback)());
    // StopDynamic() of every network in index order; returns once every
    // collection is complete.
    void StopAllDynamic();

private:
    // Whether any network, connected or not, is reading or processing.
    bool anyCollecting() const;
    // Ends the watcher without its callback and joins it.
    void stopWatcher();
    void watch(void (*callback)());

    std::unique_ptr<KyraxNetworks> networks;

    std::mutex watcherLock; // guards watcherStop, closing and watcher
    std::condition_variable watcherWake;
    bool watcherStop = false;
    // Set by the destructor: a callback under way starts no new watcher.
    bool closing = false;
    std::thread watcher;
};

} // namespace KyraxLibrary
