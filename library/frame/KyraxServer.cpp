#include "KyraxServer.h"

#include "KyraxDynamic.h"
#include "KyraxErrors.h"
#include "KyraxNetwork.h"

#include <chrono>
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
    for (unsigned int i = 0; i < networks->Count(); ++i) {
        const KyraxNetwork& network = *networks->Network(i);
        if (network.IsConnected() && collecting(network))
            return true;
    }
    return false;
}

bool KyraxServer::anyCollecting() const
{
    for (unsigned int i = 0; i < networks->Count(); ++i)
        if (collecting(*networks->Network(i)))
            return true;
    return false;
}

void KyraxServer::StartAllDynamic()
{
    for (unsigned int i = 0; i < networks->Count(); ++i)
        networks->Network(i)->Dynamic()->StartDynamic();
}

void KyraxServer::StartAllDynamic(void (*callback)())
{
    if (callback == nullptr)
        throw std::invalid_argument("StartAllDynamic needs a callback to call when the collections are complete; "
                                    "use StartAllDynamic() to start without one.");
    StartAllDynamic();
    stopWatcher();
    // The watcher takes the lock before anything else, so a callback that
    // looks at `watcher` (to replace it) sees it stored.
    std::lock_guard lock(watcherLock);
    watcherStop = false;
    watcher = std::thread(&KyraxServer::watch, this, callback);
}

void KyraxServer::StopAllDynamic()
{
    for (unsigned int i = 0; i < networks->Count(); ++i)
        networks->Network(i)->Dynamic()->StopDynamic();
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
    callback();
    // Nothing of the server from here on: the callback may have replaced
    // this watcher, or be the last thing before the server goes.
}

void KyraxServer::stopWatcher()
{
    if (!watcher.joinable())
        return;
    if (watcher.get_id() == std::this_thread::get_id()) {
        // Called from the callback: the watcher has done its work and only
        // returns from here, so it may run on unowned.
        watcher.detach();
        return;
    }
    {
        std::lock_guard lock(watcherLock);
        watcherStop = true;
    }
    watcherWake.notify_all();
    watcher.join();
}

} // namespace KyraxLibrary
