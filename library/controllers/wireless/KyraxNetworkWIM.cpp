/*
 * Builds a network whose controller is reached over a Bluetooth RFCOMM stream. The constructor
 * fills the shared configuration and installs a WIMTransport whose opener calls back into
 * OpenStream whenever the transport needs a stream. Connect and Disconnect hand off to the base
 * class transport helpers, and the destructor calls Teardown.
 */
#include "KyraxNetworkWIM.h"

#include "wireless/RfcommConnect.h"
#include "wireless/WIMTransport.h"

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
    // The opener captures this and calls the virtual OpenStream, so a subclass's override supplies
    // the stream instead of the RFCOMM socket.
    config->Transport = std::make_unique<detail::WIMTransport>([this] { return OpenStream(); });
}

KyraxNetworkWIM::~KyraxNetworkWIM() { Teardown(); }

int KyraxNetworkWIM::OpenStream()
{
    const NetworkConfiguration* config = Configuration();
    // Address and channel come from the configuration the constructor filled; the 15-second limit
    // goes in as milliseconds.
    return detail::ConnectRfcomm(config, config->BluetoothAddress, config->RfcommChannel, WirelessConnectLimit);
}

void KyraxNetworkWIM::Connect() { ConnectTransport(); }

void KyraxNetworkWIM::Disconnect() { DisconnectTransport(); }

void KyraxNetworkWIM::ReportControllerSilent() const
{
    // The cast relies on Transport being the WIMTransport set in the constructor, which derives
    // from SocketControllerTransport.
    static_cast<const detail::SocketControllerTransport&>(*Configuration()->Transport)
        .ReportSilentController(Configuration(), "WIM");
}

} // namespace KyraxLibrary
