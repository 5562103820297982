// The per-network connection record that every layer shares: the
// controller's identity and abilities, the chosen transport, the operation
// that owns the network, the dynamic-stream state and the module list.
#pragma once

#include "KyraxDynamicMode.h"
#include "KyraxEnumerations.h"
#include "KyraxTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _xmlTextWriter xmlTextWriter;

namespace KyraxLibrary {

class KyraxModule;
class KyraxDynamic;

// Which operation owns a network; commands are refused while another does.
enum class eOperationState : int {
    Idle = 0,
    Notifying = 1,
    NotifyEnding = 2,
    DifferenceActive = 3,
    BufferedActive = 4,
    DynamicActive = 5,
    // A network operation of its own (discovery, a speed change, a
    // readburst, connecting or disconnecting) owns the network while it runs.
    // Only another thread can see it: such an operation returns the network
    // to Idle before it returns.
    NetworkOperation = 6,
};

// Indices into NetworkConfiguration::Capabilities.
enum eControllerCapability : int {
    CapabilityBufferedExternalSource = 0,
    CapabilityReadburst = 1,
    CapabilityDynamic = 2,
    CapabilityDynamic2 = 3,
    CapabilityDynamicExternalSource = 4,
};

struct NetworkConfiguration {
    NetworkConfiguration();
    ~NetworkConfiguration();
    NetworkConfiguration(const NetworkConfiguration&) = delete;
    NetworkConfiguration& operator=(const NetworkConfiguration&) = delete;

    int NetworkIndex = 0;
    // ControllerID, NetworkName and Description are written by Connect and
    // setNetworkName while the getters copy them on other threads: once the
    // network is handed out, both sides go through Text and setText.
    std::string ControllerID;
    std::string NetworkName;
    std::string Description = "Unknown Network";
    // Written and read only by Connect and the transport it opens.
    std::string ControllerType;
    std::uint32_t ControllerVersion = 0;
    // Read by the notify and dynamic threads while the caller's thread works.
    std::atomic<bool> Connected{false};
    std::atomic<eOperationState> OperationState{eOperationState::Idle};
    int MaxModules = 0;
    eNetworkType NetworkType = eNetworkType::Unknown;
    // Read by any thread while a speed change (the notify thread's too)
    // writes it.
    std::atomic<eNetSpeed> NetSpeed{eNetSpeed::Low};
    std::vector<eNetSpeed> AvailableSpeeds{eNetSpeed::Low};
    bool Capabilities[5] = {false, false, false, false, false};

    // Owned by the network that owns this record.
    KyraxDynamic* Dynamic = nullptr;

    // The open writer while the network saves its document, where each
    // module's SaveXML finds it; null at all other times.
    xmlTextWriter* XmlWriter = nullptr;

    // Dynamic stream: the flags through which a collection's two threads
    // and its callers see how the stream goes. The threads, the packet queue
    // and the waits belong to the collection's stream session
    // (DynamicStreamSession, library/modes/), which sets these flags at its
    // start and describes how its threads hand over; the controller's part of
    // the stream is the transport's DynamicStreamSource.
    // - DynamicRunning: set at the start, cleared by the reader once the
    //   controller's stream has ended.
    // - DynamicFinished: set by the reader as its last action, after the stop
    //   commands, with the connection free again.
    // - DynamicStopRequest: set by StopDynamic (and by the decoder on a
    //   corrupt packet), read by the reader.
    // - DynamicError: the status with which the stream ended; 242
    //   (DynamicStopped) is a normal end.
    // - DynamicAbort: the network is going away; the reader ends at once,
    //   without the modules' stop commands and without the callback.
    std::atomic<bool> DynamicStopRequest{true};
    std::atomic<bool> DynamicRunning{false};
    std::atomic<bool> DynamicFinished{false};
    std::atomic<int> DynamicError{0};
    std::atomic<bool> DynamicAbort{false};
    sDynamicMode DynamicMode;
    // The collection's state as the dynamic controller and the decoder see it
    // (Processing is derived, never stored).
    std::atomic<eDynamicState> DynamicState{eDynamicState::Inactive};
    // Called with NetworkIndex on the decoder's thread when a collection is
    // complete; none when null. A start stores it before it checks whether a
    // collection still runs, so the decoder may be reading it.
    std::atomic<void (*)(int)> DynamicCallback{nullptr};

    // USB controllers.
    int DeviceIndex = 0;
    std::uint32_t PacketCounter = 0;
    bool StreamCrc = false;
    unsigned char StreamPollFlags = 0;
    int StreamExtraLength = 0;

    // Where the controller is; the transport reads these when it opens.
    std::string SerialPortName; // RS232
    int BaudRate = 0;           // RS232
    std::string IPAddress;      // Ethernet
    int IPPort = 10001;         // Ethernet
    std::string BluetoothAddress; // wireless
    int RfcommChannel = 0;        // wireless

    // Network-level bring-up and speed reset, installed by the network.
    bool (*InitNetworkFn)(NetworkConfiguration*) = nullptr;
    void (*ResetAllSpeedsFn)(NetworkConfiguration*) = nullptr;

    // The controller's transport; installed once when the network is built.
    std::unique_ptr<KyraxTransport> Transport;

    // Held across a command and its answer so that commands from different
    // threads never interleave on the wire. Recursive so that a caller
    // holding it can use the single-step entry points.
    std::recursive_mutex ExchangeLock;

    // The network's modules; list position + 1 is the bus address.
    std::vector<KyraxModule*> Modules;

    // A copy of one of the texts above, or a new value for it, under
    // TextLock.
    std::string Text(const std::string& field) const;
    void setText(std::string& field, std::string value);
    mutable std::mutex TextLock;

    // Capability flag shorthand.
    bool Capable(eControllerCapability which) const { return Capabilities[which]; }
    // Appends speed to AvailableSpeeds unless it is there already.
    void addAvailableSpeed(eNetSpeed speed);

    // The transport's entry points.
    ControllerIdentity IdentifyControllerFn();
    ControllerInfo GetInfoControllerFn();
    int SetControllerSpeedFn(eNetSpeed speed);
    int SetControllerIdleFn();
    std::unique_ptr<DynamicStreamSource> OpenDynamicStreamFn();
};

} // namespace KyraxLibrary
