#include "KyraxNetworks.h"

#include "KyraxNetwork.h"

#include <stdexcept>
#include <string>

namespace KyraxLibrary {

KyraxNetworks::KyraxNetworks() = default;
KyraxNetworks::~KyraxNetworks() = default;

unsigned int KyraxNetworks::Count() const
{
    return static_cast<unsigned int>(networks.size());
}

KyraxNetwork* KyraxNetworks::Network(unsigned int index) const
{
    if (index >= networks.size())
        throw std::runtime_error("Network at index does not exist.");
    return networks[index].get();
}

void KyraxNetworks::ConnectAll()
{
    for (auto& network : networks)
        network->Connect();
}

void KyraxNetworks::DisconnectAll()
{
    for (auto& network : networks)
        network->Disconnect();
}

void KyraxNetworks::FindNetworks()
{
    networks.clear();
    readConfigurationFiles(networks);
}

void KyraxNetworks::AddNetwork(std::unique_ptr<KyraxNetwork> network)
{
    if (!network)
        throw std::invalid_argument("AddNetwork needs a network; none was given.");
    if (network->Configuration()->NetworkIndex != int(networks.size()))
        throw std::invalid_argument("A network added to the registry must be built with the index Count() (" +
                                    std::to_string(networks.size()) + "), the position it takes.");
    networks.push_back(std::move(network));
}

} // namespace KyraxLibrary
