/*
 * Sets up a network reached by IP address and port, with a VIVEDTransport built on its
 * configuration. Connect opens that transport, then brings up the controller, printing the socket
 * error on standard error if that fails. Disconnect stops the base network before closing the
 * transport.
 */
#include "KyraxNetworkVIVED.h"

#include "detail/SocketControllerTransport.h"

#include <iostream>

namespace KyraxLibrary {

KyraxNetworkVIVED::KyraxNetworkVIVED(int index, std::string networkname, std::string address, int port)
    : KyraxNetwork(index, std::move(networkname))
{
    NetworkConfiguration* config = Configuration();
    config->IPAddress = std::move(address);
    config->IPPort = port;
    config->Description = "VIVED (Unknown)";
    config->NetworkType = eNetworkType::VIVED;
    config->Transport = std::make_unique<detail::VIVEDTransport>(config);
}

KyraxNetworkVIVED::~KyraxNetworkVIVED() { Teardown(); }

void KyraxNetworkVIVED::Connect()
{
    // A second Connect drops the live connection first, so Open starts again.
    if (IsConnected())
        Disconnect();
    KyraxNetwork::Connect();
    NetworkConfiguration* config = Configuration();
    if (!config->Transport->Open(config))
        return;
    if (!BringUpController()) {
        // The cast assumes the transport set in the constructor derives from
        // SocketControllerTransport.
        const auto& transport = static_cast<const detail::SocketControllerTransport&>(*config->Transport);
        std::cerr << "Unable to communicate with ethim. Sockets error number: " << transport.LastError()
                  << std::endl;
    }
}

void KyraxNetworkVIVED::Disconnect()
{
    KyraxNetwork::Disconnect();
    Configuration()->Transport->Close();
}

} // namespace KyraxLibrary
