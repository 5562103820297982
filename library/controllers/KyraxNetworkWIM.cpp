/*
 * Sets up a network reached over Bluetooth RFCOMM by address and channel. Its WIMTransport opens
 * the stream through OpenStream. Connect opens the transport, then brings up the controller,
 * printing the socket error on standard error if that fails. Disconnect stops the base network
 * before closing the transport.
 */
#include "KyraxNetworkWIM.h"

#include "detail/RfcommConnect.h"
#include "detail/SocketControllerTransport.h"

#include <iostream>

namespace KyraxLibrary {

namespace {

// Bluetooth connections take long to set up, paging included.
constexpr std::chrono::seconds WirelessConnectLimit{15};

} // namespace

KyraxNetworkWIM::KyraxNetworkWIM(int index, std::string networkname, std::string address, int channel)
    : KyraxNetwork(index, std::move(networkname))
{
    NetworkConfiguration* config = Configuration();
    config->BluetoothAddress = std::move(address);
    config->RfcommChannel = channel;
    config->Description = "WIM (Unknown)";
    config->NetworkType = eNetworkType::WIMV2;
    // The lambda reads the address and channel only when the transport opens, so later changes to
    // the configuration still count. It captures this, so the transport must not outlive the
    // network.
    config->Transport = std::make_unique<detail::WIMTransport>([this] { return OpenStream(); });
}

KyraxNetworkWIM::~KyraxNetworkWIM() { Teardown(); }

int KyraxNetworkWIM::OpenStream()
{
    const NetworkConfiguration* config = Configuration();
    // Returns the descriptor that ConnectRfcomm yields, waiting at most WirelessConnectLimit, 15
    // seconds.
    return detail::ConnectRfcomm(config->BluetoothAddress, config->RfcommChannel, WirelessConnectLimit);
}

void KyraxNetworkWIM::Connect()
{
    if (IsConnected())
        Disconnect();
    KyraxNetwork::Connect();
    NetworkConfiguration* config = Configuration();
    if (!config->Transport->Open(config))
        return;
    if (!BringUpController()) {
        const auto& transport = static_cast<const detail::SocketControllerTransport&>(*config->Transport);
        std::cerr << "Unable to communicate with WIM. Sockets error number: " << transport.LastError()
                  << std::endl;
    }
}

void KyraxNetworkWIM::Disconnect()
{
    KyraxNetwork::Disconnect();
    Configuration()->Transport->Close();
}

} // namespace KyraxLibrary
