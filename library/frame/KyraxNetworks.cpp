#include "KyraxNetworks.h"

#include "KyraxNetwork.h"
#include "usb/KyraxNetworkUSBIM.h"

#include <stdexcept>
#include <string>

namespace KyraxLibrary {

KyraxNetworks::KyraxNetworks() = default;
KyraxNetworks::~KyraxNetworks() = default;

unsigned int KyraxNetworks::Count() const
{
    std::lock_guard lock(listLock);
    return static_cast<unsigned int>(networks.size());
}

KyraxNetwork* KyraxNetworks::Network(unsigned int index) const
{
    std::lock_guard lock(listLock);
    if (index >= networks.size())
        throw std::runtime_error("Network at index does not exist.");
    return networks[index].get();
}

bool KyraxNetworks::anyNetwork(const std::function<bool(const KyraxNetwork&)>& test) const
{
    std::lock_guard lock(listLock);
    for (const auto& network : networks)
        if (test(*network))
            return true;
    return false;
}

std::vector<KyraxNetwork*> KyraxNetworks::listed() const
{
    std::lock_guard lock(listLock);
    std::vector<KyraxNetwork*> list;
    for (const auto& network : networks)
        list.push_back(network.get());
    return list;
}

// Connecting may take seconds per network: the list is not held meanwhile.

void KyraxNetworks::ConnectAll()
{
    for (KyraxNetwork* network : listed())
        network->Connect();
}

void KyraxNetworks::DisconnectAll()
{
    for (KyraxNetwork* network : listed())
        network->Disconnect();
}

void KyraxNetworks::FindNetworks()
{
    // The new list is read before it replaces the old one, so that a look
    // at the list sees the one or the other; the old networks are destroyed
    // outside the lock, as their collections' threads may still look at the
    // list while they end.
    std::vector<std::unique_ptr<KyraxNetwork>> found;
    std::vector<std::unique_ptr<KyraxNetwork>> old;
    const auto replace = [&] {
        std::lock_guard lock(listLock);
        old.swap(networks);
        networks.swap(found);
    };
    try {
        readConfigurationFiles(found);
        // USB interface modules are found, not configured: they follow.
        FTDICommunications::FindDevices(found);
    } catch (...) {
        replace();
        throw;
    }
    replace();
}

void KyraxNetworks::AddNetwork(std::unique_ptr<KyraxNetwork> network)
{
    if (!network)
        throw std::invalid_argument("AddNetwork needs a network; none was given.");
    std::lock_guard lock(listLock);
    if (network->Configuration()->NetworkIndex != int(networks.size()))
        throw std::invalid_argument("A network added to the registry must be built with the index Count() (" +
                                    std::to_string(networks.size()) + "), the position it takes.");
    networks.push_back(std::move(network));
}

} // namespace KyraxLibrary
