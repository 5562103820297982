// What a network needs from its interface controller. One implementation per
// kind of controller (serial port, Ethernet, Bluetooth, USB); the network and
// the command layers talk only to this interface and never learn which
// controller is behind it. A network chooses its transport once, when it is
// built.
#pragma once

#include "ControllerRecords.h"
#include "DynamicStreamSource.h"
#include "KyraxDynamicMode.h"
#include "KyraxEnumerations.h"
#include "ModuleCommand.h"

#include <memory>

namespace KyraxLibrary {

struct NetworkConfiguration;

class KyraxTransport {
public:
    virtual ~KyraxTransport() = default;
    KyraxTransport() = default;
    KyraxTransport(const KyraxTransport&) = delete;
    KyraxTransport& operator=(const KyraxTransport&) = delete;

    // Opens the channel to the controller. Problems are written to standard
    // error; returns whether the channel is open.
    virtual bool Open(NetworkConfiguration* config) = 0;
    virtual void Close() = 0;

    // Frames and sends one module command. Failures surface on the reply.
    virtual void SendCommand(NetworkConfiguration* config, const ModuleCommand& command) = 0;
    // Reads the answer to the last command. expectedEcho 0 disables the echo
    // check; longHeader asks for the 3-byte controller header used when the
    // request went out in the long form.
    virtual ModuleCommandReply ReadReply(NetworkConfiguration* config, unsigned char expectedEcho,
                                         bool longHeader) = 0;

    virtual ControllerIdentity IdentifyController(NetworkConfiguration* config) = 0;
    virtual ControllerInfo GetInfoController(NetworkConfiguration* config) = 0;
    // Returns the controller's status for the speed change (255: no answer).
    virtual int SetControllerSpeed(NetworkConfiguration* config, eNetSpeed speed) = 0;
    virtual int SetControllerIdle(NetworkConfiguration* config) = 0;

    // Sets the capability flags and speeds of the configuration from the
    // controller type and version found by the network's bring-up.
    virtual void UpdateCapabilities(NetworkConfiguration* config) = 0;

    // The controller's dynamic stream for one collection (see
    // DynamicStreamSource); nothing is sent yet. Controllers without one
    // throw std::runtime_error "Controller is not dynamic capable".
    virtual std::unique_ptr<DynamicStreamSource> OpenDynamicStream(NetworkConfiguration* config);
};

} // namespace KyraxLibrary
