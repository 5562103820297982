#include "KyraxServer.h"
#include "KyraxProblemReport.h"

#include "KyraxDynamic.h"
#include "KyraxErrors.h"
#include "KyraxNetwork.h"

#include <chrono>
#include <exception>
#include <string>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr std::chrono::milliseconds WatchPeriod{50};

bool collecting(const KyraxNetwork& network)
{
    const eDynamicState state = network.Dynamic()->DynamicState();
    return state == eDynamicState::Reading || state == eDynamicState::Processing;
}

} // namespace

KyraxServer::KyraxServer() : networks(std::make_unique<KyraxNetworks>()) {}

KyraxServer::~KyraxServer()
{
    {
        std::lock_guard lock(watcherLock);
        closing = true;
    }
    stopWatcher();
    networks.reset();
}

std::string KyraxServer::LibraryPartNumber() const { return "530913"; }
std::string KyraxServer::LibraryVersion() const { return "V 1.7"; }
std::string KyraxServer::LibraryBuildDate() const { return "30/08/2022"; }

std::string KyraxServer::GetErrorDescription(int code) const
{
    return GetErrorDescriptionInternal(code);
}

KyraxNetworks* KyraxServer::Networks() const
{
    return networks.get();
}

bool KyraxServer::DynamicInProgress() const
{
    return networks->anyNetwork(
        [](const KyraxNetwork& network) { return network.IsConnected() && collecting(network); });
}

bool KyraxServer::anyCollecting() const
{
    // Under the registry's lock: a rescan on the application's thread
    // destroys the networks it replaces only once this look is over.
    return networks->anyNetwork(collecting);
}

void KyraxServer::StartAllDynamic()
{
    for (KyraxNetwork* network : networks->listed())
        network->Dynamic()->StartDynamic();
}

void KyraxServer::StartAllDynamic(void (*callback)())
{
    if (callback == nullptr)
        throw std::invalid_argument("StartAllDynamic needs a callback to call when the collections are complete; "
                                    "use StartAllDynamic() to start without one.");
    StartAllDynamic();
    // The watcher takes the lock before anything else, so a callback that
    // looks at `watcher` (to replace it) sees it stored.
    std::unique_lock lock(watcherLock);
    const bool fromCallback = watcher.joinable() && watcher.get_id() == std::this_thread::get_id();
    if (!fromCallback) {
        lock.unlock();
        stopWatcher();
        lock.lock();
    }
    // A callback under way while the server is destroyed starts no watcher,
    // and its own is joined by the destructor.
    if (closing)
        return;
    // Called from the callback: the watcher has done its work and only
    // returns from here, so it may run on unowned. Detached under the same
    // lock as its successor is stored, so the destructor joins the one or
    // the other.
    if (fromCallback)
        watcher.detach();
    watcherStop = false;
    watcher = std::thread(&KyraxServer::watch, this, callback);
}

void KyraxServer::StopAllDynamic()
{
    for (KyraxNetwork* network : networks->listed())
        network->Dynamic()->StopDynamic();
}

void KyraxServer::watch(void (*callback)())
{
    {
        std::unique_lock lock(watcherLock);
        do {
            if (watcherWake.wait_for(lock, WatchPeriod, [this] { return watcherStop; }))
                return;
        } while (anyCollecting());
    }
    // An exception must not leave this thread, which would end the
    // process: it is reported, and the watcher ends as after any callback.
    try {
        callback();
    } catch (const std::exception& error) {
        ReportProblem(nullptr, std::string("KyraxServer: the callback given to StartAllDynamic threw \"") +
                                   error.what() +
                                   "\"; the library caught it. A callback runs on the library's thread and should "
                                   "handle its own errors.");
    } catch (...) {
        ReportProblem(nullptr, "KyraxServer: the callback given to StartAllDynamic threw an exception that is not a "
                               "std::exception; the library caught it. A callback runs on the library's thread and "
                               "should handle its own errors.");
    }
    // Nothing of the server from here on: the callback may have replaced
    // this watcher, or be the last thing before the server goes.
}

void KyraxServer::stopWatcher()
{
    // The handle is taken under the lock: a callback under way may be storing
    // its successor.
    std::thread ending;
    {
        std::lock_guard lock(watcherLock);
        if (!watcher.joinable())
            return;
        if (watcher.get_id() == std::this_thread::get_id()) {
            // The server destroyed from the callback: the watcher only
            // returns from here, so it may run on unowned.
            watcher.detach();
            return;
        }
        watcherStop = true;
        ending = std::move(watcher);
    }
    watcherWake.notify_all();
    ending.join();
}

} // namespace KyraxLibrary
