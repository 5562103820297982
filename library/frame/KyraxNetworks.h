// The registry of networks: built from the settings files (networks reached by
// serial port, Ethernet or Bluetooth must be configured) and connected or
// disconnected as a whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace KyraxLibrary {

class KyraxNetwork;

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

    // Rebuilds the list: the per-user settings file, then the system one.
    // No network is connected. A number that cannot be parsed in a settings
    // file throws; the networks found before it stay in the list.
    void FindNetworks();

    // Appends a network the caller has built, for controllers the settings
    // files cannot describe (a test bench, a tunnelled port). The registry
    // owns it from now on. Throws std::invalid_argument when the network was
    // not built with the index Count(), the position it takes.
    void AddNetwork(std::unique_ptr<KyraxNetwork> network);

private:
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
