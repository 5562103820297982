// One module on a network: its identity and reading format, the abilities the
// network gave it when it was added, its name and remap position, the result
// of the last readburst, and the single reading in counts and in units that
// every module kind shares. The kinds override the virtual operations.
//
// Module objects are owned by their network. A module taken out of the
// network (DeleteModule, ClearModules, ClearTCons, Disconnect, Connect() of a
// connected network, a new FindNetworks, the server's destruction) is
// destroyed at once: every pointer to it, and to its status, buffered and
// difference companions, dies with it. That lifetime is the caller's only
// concern with threads: a module's operations may be called from any thread,
// and its commands take turns with the rest of its network's (see
// KyraxNetwork).
#pragma once

#include "KyraxEnumerations.h"
#include "KyraxErrorCodes.h"
#include "KyraxModuleCapabilities.h"
#include "KyraxReadType.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KyraxLibrary {

struct NetworkConfiguration;
class KyraxModuleStatus;
class ModuleBuffered;
class ModuleDifference;
class KyraxNetwork;

class KyraxModule {
public:
    // readType is given by the creator right after construction
    // (setReadType); the network never hands out a module without one.
    KyraxModule(NetworkConfiguration* network, int address);
    virtual ~KyraxModule();
    KyraxModule(const KyraxModule&) = delete;
    KyraxModule& operator=(const KyraxModule&) = delete;

    virtual std::vector<eNetSpeed> AvailableSpeeds();
    virtual bool BufferedCapable();
    virtual bool BufferedMasterCapable();
    virtual double CPUOM();
    virtual std::string DeviceType();
    virtual bool DifferenceModeCapable();
    virtual bool DynamicCapable();
    virtual bool Dynamic2Capable();
    virtual bool DynamicMasterCapable();
    virtual bool HotSwapCapable();
    // The module's 10-character probe identity, asked of the module itself.
    // Throws KyraxException with the command's code when it cannot be read.
    virtual std::string GetProbeID();
    // This module's part of the last readburst. All three throw
    // std::runtime_error "No readburst data available." until a readburst
    // stored one; the readings also throw KyraxException for a stored error
    // other than a range condition. A readburst stores its result whole: a
    // reader on another thread sees the last one or the one before, never a
    // mix.
    virtual eKyraxErrors LastReadburst_Error();
    virtual int LastReadburst_InCounts();
    virtual double LastReadburst_InUnitsOfMeasure();
    virtual std::string ModuleID();
    virtual std::string ModuleName();
    virtual KyraxModuleStatus* ModuleStatus();
    virtual eModuleType ModuleType();
    virtual void setModuleName(std::string name);
    virtual double Offset();
    virtual eGeneration KyraxGeneration();
    virtual bool ReadburstCapable();
    // One reading. Under-range reads as 0 counts, over-range as full scale;
    // both are reported in ModuleStatus()->ErrorCode() and never thrown. Any
    // other module or controller error throws KyraxException. Refused with
    // std::runtime_error while a buffered, dynamic or notify operation owns
    // the network, and during a difference collection this module takes part
    // in.
    virtual int ReadingInCounts();
    virtual double ReadingInUnits();
    virtual int RemapIndex();
    // The position this module takes at the next ApplyRemap of its network;
    // -1 leaves the position to the remap.
    virtual void setRemapIndex(int index);
    virtual bool SpeedAvailable(eNetSpeed speed);
    virtual double Stroke();
    virtual std::string Version();
    virtual std::string UnitsOfMeasure();
    virtual ModuleDifference* Difference();
    // Dynamic master set-up, overridden by the kinds that can pace a dynamic
    // collection. Empty text: success / valid.
    virtual std::string SetupDynamicMaster(int first, int second, eDynamicRate rate);
    virtual std::string ValidateDynamicMaster();
    virtual void ClearDynamicMaster();
    // The module's settings in a network document. SaveXML writes the
    // module's elements through the network's open XmlWriter (only while the
    // network saves; it returns ""): the base writes identity, name, type,
    // stroke, device type and units, and each kind calls its base class's
    // SaveXML before writing its own keys. LoadXML receives the saved
    // elements keyed by upper-cased name; the base reads nothing, each kind
    // calls its base class's LoadXML first, skips absent keys and drops a
    // key that fails to apply so the others still apply.
    virtual void LoadXML(std::map<std::string, std::string> values);
    virtual std::string SaveXML();

    ModuleBuffered* Buffered();

    // For the network and the acquisition modes.
    int Address() const { return address; }
    KyraxReadType* ReadType() const { return readType.get(); }
    // Takes ownership of the reading format.
    void setReadType(std::unique_ptr<KyraxReadType> type);
    int ReferenceOffsetCounts() const { return referenceOffsetCounts; }
    bool DynamicRangeMarkers() const { return dynamicRangeMarkers; }
    bool GetStatusCapable() const { return capabilities.getStatusCapable; }
    NetworkConfiguration* Network() const { return network; }

protected:
    // Holds the network's exchange while the module's address is read and
    // its command sent: DeleteModule and ApplyRemap move modules on the bus
    // and their addresses here under the same lock, so a command never goes
    // to an address its module has just left. A resolution change holds it
    // too, so that a reading converts its counts with the resolution the
    // module answered in.
    std::unique_lock<std::recursive_mutex> holdExchange() const;

    // Changed by DeleteModule and ApplyRemap on the thread that runs them
    // while the module's own operations read them on others.
    std::atomic<int> address;
    NetworkConfiguration* network;
    std::unique_ptr<KyraxReadType> readType;
    // Written by an encoder's reference-mark search on its own thread while
    // readings on others subtract it.
    std::atomic<std::int32_t> referenceOffsetCounts{0};
    ModuleCapabilities capabilities;
    std::unique_ptr<KyraxModuleStatus> status;
    std::unique_ptr<ModuleDifference> difference;
    bool dynamicRangeMarkers = false;
    std::unique_ptr<ModuleBuffered> buffered;
    std::string moduleName;
    std::atomic<int> remapIndex{-1};

private:
    // This module's part of one readburst.
    struct ReadburstResult {
        bool valid = false;
        eKyraxErrors error = eKyraxErrors::Timeout;
        std::int32_t counts = 0;
        double units = 0.0;
    };
    ReadburstResult lastReadburst() const;
    // A single reading's refusal while an operation owns the network.
    void refuseReadingWhileOwned() const;
    void storeReadburst(const ReadburstResult& result);

    mutable std::mutex readburstLock;
    ReadburstResult readburst;

    // The network gives the module its address, its abilities and the
    // result of each readburst.
    friend class KyraxNetwork;
};

} // namespace KyraxLibrary
