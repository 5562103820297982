// A network whose transport is a recording fake: the network layer alone,
// without any device.
#pragma once

#include "KyraxNetwork.h"
#include "RecordingTransport.h"

namespace KyraxTest {

class ScriptedNetwork : public KyraxLibrary::KyraxNetwork {
public:
    // Keeps a raw pointer to the RecordingTransport before moving its ownership into
    // Configuration, so tests can script and inspect it. The pointer stays valid only while
    // Configuration holds the transport. The default answers are status 0, type code ETH2 and
    // identity bytes starting NETCTRL001.
    ScriptedNetwork() : KyraxLibrary::KyraxNetwork(4, "scripted")
    {
        auto owned = std::make_unique<RecordingTransport>();
        transport = owned.get();
        Configuration()->Transport = std::move(owned);
        transport->info.Status = 0;
        transport->info.setTypeCode(reinterpret_cast<const unsigned char*>("ETH2"));
        transport->identity.Status = 0;
        transport->identity.setIdentityBytes(reinterpret_cast<const unsigned char*>("NETCTRL001DEVICE      V1.00"));
    }
    // Teardown here closes the transport, so every test ends with a "close" call.
    ~ScriptedNetwork() override { Teardown(); }

    // Calling Connect again disconnects first. Bring-up runs only when the transport's Open
    // succeeds.
    void Connect() override
    {
        if (IsConnected())
            Disconnect();
        KyraxLibrary::KyraxNetwork::Connect();
        if (Configuration()->Transport->Open(Configuration()))
            BringUpController();
    }

    using KyraxLibrary::KyraxNetwork::Teardown;

    RecordingTransport* transport;
};

// Pads or cuts the text to exactly 16 characters and copies them into FirstText, which must hold
// at least 16 bytes.
inline void setFirstText(KyraxLibrary::ControllerInfo& info, const std::string& text)
{
    std::string padded = text;
    padded.resize(16, ' ');
    std::copy(padded.begin(), padded.end(), info.FirstText.begin());
}

} // namespace KyraxTest
