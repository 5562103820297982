// One network of modules behind one interface controller. The transport kinds
// (serial port, Ethernet, Bluetooth, USB) derive from it: they open their
// channel in Connect() and close it in Disconnect().
#pragma once

#include "KyraxEnumerations.h"
#include "NetworkConfiguration.h"

#include <memory>
#include <string>
#include <vector>

namespace KyraxLibrary {

class KyraxModule;

class KyraxNetwork {
public:
    KyraxNetwork(int index, std::string name);
    // A network that is busy with an operation is stopped before it is torn
    // down; see the definition.
    virtual ~KyraxNetwork();
    KyraxNetwork(const KyraxNetwork&) = delete;
    KyraxNetwork& operator=(const KyraxNetwork&) = delete;

    // The base opens nothing; the transport kinds open their channel and
    // bring the controller up.
    virtual void Connect();
    // Removes the modules when connected and leaves the network unconnected.
    virtual void Disconnect();
    bool IsConnected() const;

    std::string NetworkName() const;
    void setNetworkName(std::string name);
    std::string Description() const;
    std::string ControllerID() const;
    eNetworkType NetworkType() const;
    eNetSpeed NetSpeed() const;
    int MaximumAllowableNumberOfModules() const;

    // The controller's speeds that every module supports too, in the
    // controller's order.
    std::vector<eNetSpeed> AvailableSpeeds() const;
    bool SpeedAvailable(eNetSpeed speed) const;
    // Switches every module and then the controller to `speed`. Throws
    // std::runtime_error when unconnected, busy, or the speed is not available.
    void setNetSpeed(eNetSpeed speed);

    bool BufferedCapable() const;
    bool BufferedExternalSourceCapable() const;
    bool ReadBurstCapable() const;
    int ReadBurstCapableCount() const;
    virtual bool DynamicCapable() const;
    virtual bool Dynamic2Capable() const;
    virtual bool DynamicExternalSourceCapable() const;

    // The connection record shared with the modules and the command layer;
    // owned by the network.
    NetworkConfiguration* Configuration() const { return config.get(); }

protected:
    // The common part of the kinds' Connect() once their transport is open:
    // InitNetwork, the capability update and the module speed reset. When the
    // controller does not come up the transport is closed again and the
    // network stays unconnected; the kinds write their own message.
    bool BringUpController();

    // Ends the network before the kind's part of the object goes: stops
    // whatever operation owns it, removes the modules and closes the
    // transport. The kinds' destructors call it; it is idempotent.
    void Teardown();

private:
    // Destroys the module objects; resetBus also resets the modules and puts
    // the controller back at the network speed, as a cleared network needs.
    void removeModules(bool resetBus);

    std::unique_ptr<NetworkConfiguration> config;
};

// Asks the controller for its information and identity and derives the
// network's description, module limit and stream settings. Returns whether
// the controller came up.
bool InitNetwork(NetworkConfiguration* config);

// Resets the modules at every speed the controller can use and leaves the
// controller at Low.
void ResetAllSpeeds(NetworkConfiguration* config);

} // namespace KyraxLibrary
