// One network of modules behind one interface controller. The transport kinds
// (serial port, Ethernet, Bluetooth, USB) derive from it: they open their
// channel in Connect() and close it in Disconnect().
//
// Threads: every public operation may be called from any thread. On one
// network the operations run one at a time: discovery, module management,
// speed changes, readbursts, notify, Connect and Disconnect wait for the one
// before them to end, and are refused with their documented busy message
// while a notify or a buffered, difference or dynamic collection owns the
// network. Queries (module lookups, counts, speeds, capabilities) never see a
// half-changed module list. What stays with the caller is the lifetime of
// the objects handed out: a module pointer dies with the module's removal
// (DeleteModule, ClearModules, ClearTCons, Disconnect, and Connect() of a
// connected network), every network and module pointer with the registry's
// next FindNetworks() and with the server's destruction.
#pragma once

#include "KyraxEnumerations.h"
#include "NetworkConfiguration.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KyraxLibrary {

class KyraxModule;
class NetworkBuffered;
class NetworkDifference;
class KyraxDynamic;

namespace detail {
class OperationClaim;
}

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
    // No command reaches the controller afterwards until the next Connect().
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

    // The network's buffered, difference and dynamic collections, owned by
    // the network and living as long as it does.
    NetworkBuffered* Buffered() const;
    NetworkDifference* Difference() const;
    KyraxDynamic* Dynamic() const;

    // ---- Modules -------------------------------------------------------------
    //
    // The network owns its modules; list position i holds the module at bus
    // address i + 1. A module taken out of the list (DeleteModule,
    // ClearModules, ClearTCons, Disconnect) is destroyed at once, and every
    // pointer to it handed out before dies with it.

    int ModuleCount() const;
    // Null when index is not below ModuleCount().
    KyraxModule* GetModule(unsigned int index) const;
    // The first module whose identity is exactly moduleId, or null.
    KyraxModule* GetModuleByID(const std::string& moduleId) const;
    // That module's list position, or -1.
    int GetModuleIndexByID(const std::string& moduleId) const;

    // Gives the module moduleId the next address, identifies it and appends
    // it. Returns the address command's status: 0 when added, otherwise the
    // status of the command that failed (nothing is added then). Throws
    // std::runtime_error at the module limit and for a module already on the
    // network, and while a notify or a collection owns the network ("Cannot
    // add a module during an Kyrax operation"). The caller owns the speed
    // discipline; see AddModule.
    int AddModuleInternal(std::string moduleId, std::string moduleName);
    // Adds one module whose identity the caller knows, at Low speed, and
    // restores the speed when the modules still support it. Throws
    // std::runtime_error when the module cannot be added.
    void AddModule(std::string moduleId, std::string moduleName);

    // Waits in a thread of the network's for one module to announce itself
    // and adds it. Until Notifying() is false the network's other operations
    // are refused; CancelNotifying() ends the wait. A failure in
    // the thread (module limit, duplicate module, lost controller) ends the
    // notify, is written to standard error and returns the network to Idle.
    void BeginNotifying();
    bool Notifying() const;
    // Ends a running notify and returns once its thread has finished; callers
    // on several threads all return then.
    void CancelNotifying();

    // Searches the 32 ping slots for modules without an address and adds
    // them; returns the number added.
    int Ping();
    // Adds the modules that already answer at the next free addresses, as a
    // module plugged in with an address does; returns the number added.
    int FindHotswapped();

    // Takes the module's address away, moves the modules behind it up one
    // address and destroys it. Throws std::runtime_error, after the module
    // is gone, when a module behind it did not take its new address.
    void DeleteModule(int index);
    // Deletes the module with this identity; nothing when there is none.
    void DeleteModule(std::string moduleId);
    // Destroys every module and resets the modules on the bus.
    void ClearModules();
    // Clears the line terminations at every controller speed and destroys
    // every module.
    void ClearTCons();
    // Re-addresses the modules in the order given by their setRemapIndex():
    // a module with index i ends at list position i; the others fill the free
    // positions in their current order. Throws std::runtime_error for a
    // duplicate or out-of-range index before anything is sent.
    void ApplyRemap();
    // One reading of each leading readburst-capable module, stored in the
    // modules' LastReadburst_* values. count: modules read. Returns the
    // exchange status (0 on success). Throws std::runtime_error when the
    // controller cannot readburst (ReadBurstCapable() is false for it), so
    // that is never mistaken for nothing to read.
    int Readburst(int& count);

    // ---- Network documents ---------------------------------------------------
    //
    // Writes the network's information and every module's settings to an XML
    // document at `path`. Sends nothing, so it works unconnected and while a
    // collection runs; modules are not removed while it writes. Throws
    // std::runtime_error "Error Writing XML document" when the file cannot be
    // written.
    void Save(std::string path);
    // Replaces the modules by those of the document at `path`: each is added
    // again by its identity (it must answer on the bus), given its saved name
    // and its kind's saved settings; then the network's description and speed
    // are restored. The whole document is read and checked before anything
    // changes: an unreadable or malformed file throws std::runtime_error
    // "Error Reading XML document", an unknown speed text "StringToEnum
    // Conversion Error", and the modules stay as they were. A saved module
    // that cannot be added ends the load with AddModule's exception; the
    // modules added before it stay. A setting a module refuses is dropped.
    // The document is read without network access, entity substitution or
    // DTD loading. The load is made of ClearModules, AddModule and
    // setNetSpeed, each taking its turn with the network's other operations
    // as they always do, and refused as they are.
    void Load(std::string path);

    // The capability table a newly added module is given.
    void setModuleCapabilities(KyraxModule* module);

protected:
    // The kinds' Connect(): starts over when already connected, opens the
    // transport and brings the controller up. A transport that does not open
    // has said why itself; a controller that does not come up is reported
    // through ReportControllerSilent().
    void ConnectTransport();
    // The kinds' Disconnect(): the base's, then the transport is closed.
    void DisconnectTransport();
    // What a kind writes when its transport opened but the controller did not
    // come up; the base writes nothing.
    virtual void ReportControllerSilent() const;

    // The common part of the kinds' Connect() once their transport is open:
    // InitNetwork, the capability update and the module speed reset. When the
    // controller does not come up the transport is closed again and the
    // network stays unconnected; the kinds write their own message.
    bool BringUpController();

    // Ends the network before the kind's part of the object goes: stops
    // whatever operation owns it, removes the modules and closes the
    // transport. The kinds' destructors call it; it is idempotent.
    void Teardown();

    // The notify thread's body: waits for one announcing module at Low and
    // then restores `speed` when the modules support it.
    void NotifyProcess(eNetSpeed speed);

private:
    // The bodies of the public operations, run under the operation's claim
    // (see detail/OperationClaim.h) by the operation itself, by the notify
    // thread and by the operations that are built from others.
    void disconnectClaimed(detail::OperationClaim& claim);
    int addModule(std::string moduleId, std::string moduleName);
    void deleteModule(detail::OperationClaim& claim, int index);
    void changeSpeed(eNetSpeed speed);
    // Switches back to `speed` when the modules now on the network support it.
    void restoreSpeed(eNetSpeed speed);

    // Takes every module out of the list and destroys it.
    void destroyModules();
    // Resets the modules on the bus and puts the controller back at the
    // network speed, as a cleared network needs.
    void resetBus();
    // Closes the controller's channel between two exchanges.
    void closeTransport();
    // Ends a running notify and joins its thread; the teardown needs it
    // before the modules and the transport go. Called under operationLock, so
    // the thread is joined once whoever asks.
    void endNotifyThread();

    std::unique_ptr<NetworkConfiguration> config;
    std::unique_ptr<NetworkBuffered> buffered;
    std::unique_ptr<NetworkDifference> difference;
    // Also reachable as config->Dynamic, for the transports and threads.
    std::unique_ptr<KyraxDynamic> dynamic;
    // Guards the module list, and the controller's capability flags and
    // speeds that a connect rewrites, for the queries of any thread.
    mutable std::mutex moduleListLock;
    // Held by each operation for its whole run: one operation at a time.
    std::mutex operationLock;
    std::thread notifyThread;
};

// Orders for sorting module lists: by bus address, by remap index.
bool ModuleAddressOrder(KyraxModule* a, KyraxModule* b);
bool ModuleReMapOrder(KyraxModule* a, KyraxModule* b);

// Asks the controller for its information and identity and derives the
// network's description, module limit and stream settings. Returns whether
// the controller came up.
bool InitNetwork(NetworkConfiguration* config);

// Resets the modules at every speed the controller can use and leaves the
// controller at Low.
void ResetAllSpeeds(NetworkConfiguration* config);

} // namespace KyraxLibrary
