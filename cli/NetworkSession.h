// The networks one run of the tool works with, where they come from, and
// their connections. The networks come from the settings files (through the
// server's registry), from one settings file given with --settings, or from
// the in-process simulator with --simulate. Every network this session
// connected is left idle and disconnected when it ends, also after Ctrl-C.
#pragma once

#include "Progress.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kyrax {

class SimulatedBench;

enum class NetworkSource { SettingsFiles, SettingsFile, Simulator };

class NetworkSession {
public:
    // settingsFile: used alone instead of the per-user and system files when
    // not empty. Throws UsageError for a settings file that cannot be read.
    NetworkSession(NetworkSource source, const std::string& settingsFile, Progress& progress);
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    NetworkSource source() const { return networkSource; }
    // "the settings files ...", "settings file X", "the simulator".
    std::string sourceDescription() const;

    std::vector<KyraxLibrary::KyraxNetwork*> networks() const;
    // The networks named by index or name; all of them when specs is empty.
    // Throws UsageError for a name or index that matches none, and when there
    // are no networks at all.
    std::vector<KyraxLibrary::KyraxNetwork*> select(const std::vector<std::string>& specs) const;

    // Connects the network unless it is already; returns whether it is
    // connected. The reason for a failure (the controller's or transport's
    // own words, with the system's words for an error number) is kept for
    // failure(). Different networks may be connected on different threads
    // at once.
    bool connect(KyraxLibrary::KyraxNetwork* network);
    // Connects or throws CommandFailure with one line naming the network and
    // the reason.
    void requireConnected(KyraxLibrary::KyraxNetwork* network);
    std::string failure(KyraxLibrary::KyraxNetwork* network) const;
    bool attempted(KyraxLibrary::KyraxNetwork* network) const;

private:
    void finishAll() noexcept;

    NetworkSource networkSource;
    std::string settingsPath;
    Progress& progress;
    std::unique_ptr<SimulatedBench> bench;
    // The registry for the settings files; also answers error texts.
    KyraxLibrary::KyraxServer server;
    // Networks read from one settings file or made for the simulator.
    std::vector<std::unique_ptr<KyraxLibrary::KyraxNetwork>> ownNetworks;
    // Guards the two records below, which the threads that bring networks
    // up write at once.
    mutable std::mutex lock;
    std::map<KyraxLibrary::KyraxNetwork*, std::string> failures;
    std::vector<KyraxLibrary::KyraxNetwork*> connectedHere;
};

// "network 0 'eth2'" (without the quotes part when the network has no name).
std::string networkLabel(KyraxLibrary::KyraxNetwork* network);
// Where the controller is: "127.0.0.2:10001", "/dev/ttyUSB0 @115200", ...
std::string networkAddress(KyraxLibrary::KyraxNetwork* network);

} // namespace kyrax
