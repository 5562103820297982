// The registry of networks: built from the settings files (networks reached by
// serial port, Ethernet or Bluetooth must be configured) and connected or
// disconnected as a whole.
//
// From other threads: the list itself is guarded, so Count(), Network(),
// FindNetworks() and AddNetwork() may meet each other and the server's
// watcher of StartAllDynamic(callback), which looks at the networks from its
// own thread. A network taken with Network() is still freed by the next
// FindNetworks(), wherever it is in use: a caller who rescans from one thread
// must not use the old networks on another.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KyraxLibrary {

class KyraxNetwork;
class KyraxServer;

class KyraxNetworks {
public:
    KyraxNetworks();
    ~KyraxNetworks();
    KyraxNetworks(const KyraxNetworks&) = delete;
    KyraxNetworks& operator=(const KyraxNetworks&) = delete;

    unsigned int Count() const;
    // Still owned by the registry; valid until the next FindNetworks() or the
    // registry's destruction. Throws std::runtime_error for an index >= Count().
    KyraxNetwork* Network(unsigned int index) const;

    void ConnectAll();
    void DisconnectAll();

    // Rebuilds the list: the per-user settings file, then the system one,
    // then one network per USB interface module plugged in (and per one on
    // the simulated bridges KYRAX_FTDI_SIM names). No network is connected. A number that cannot be parsed in a settings
    // file throws; the networks found before it stay in the list. The list
    // changes from the old networks to the new ones in one step, and the old
    // ones are destroyed once no look at the list can reach them.
    void FindNetworks();

    // Appends a network the caller has built, for controllers the settings
    // files cannot describe (a test bench, a tunnelled port). The registry
    // owns it from now on. Throws std::invalid_argument when the network was
    // not built with the index Count(), the position it takes.
    void AddNetwork(std::unique_ptr<KyraxNetwork> network);

private:
    // The server's watcher looks at every network under the list's lock.
    friend class KyraxServer;
    bool anyNetwork(const std::function<bool(const KyraxNetwork&)>& test) const;
    // The networks listed now, in index order.
    std::vector<KyraxNetwork*> listed() const;

    mutable std::mutex listLock; // guards networks
    std::vector<std::unique_ptr<KyraxNetwork>> networks;
};

// The settings files, in the order they are read.
std::string userSettingsFilePath();   // empty when HOME is not set
std::string systemSettingsFilePath(); // "/etc/kyraxlibrarysettings.xml"

// Appends one network per "network" element of each settings file; a missing
// or malformed file adds nothing. Without HOME the per-user file is skipped.
void readConfigurationFiles(std::vector<std::unique_ptr<KyraxNetwork>>& networks);
void readSingleConfigurationFile(const std::string& path,
                                 std::vector<std::unique_ptr<KyraxNetwork>>& networks);

} // namespace KyraxLibrary
