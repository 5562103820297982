#include "KyraxNetworks.h"

#include "KyraxNetwork.h"

#include <stdexcept>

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

} // namespace KyraxLibrary
