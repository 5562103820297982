// The encoder interface module: counts the pulses of an external encoder
// with the electrical interface and quadrature mode it is set to, acts on the
// encoder's reference mark as told, and can be the dynamic master of its
// network: the module whose own timing paces an External dynamic collection.
#pragma once

#include "KyraxModule.h"

#include <atomic>
#include <string>

namespace KyraxLibrary {

class KyraxModuleEIM : public KyraxModule {
public:
    KyraxModuleEIM(NetworkConfiguration* network, int address);

    int PresetInCounts() const { return presetCounts; }
    // Throws std::runtime_error "Unable to set preset." when the exchange
    // fails. A refusal inside the module's answer still stores the value:
    // this module acknowledges presets it applies later. Readings are not
    // shifted.
    void setPresetInCounts(int counts);

    // The settings the module is told about. Each setter stores its value
    // only when the module takes it, and otherwise throws std::runtime_error
    // "Unable to set interface type", "Unable to set quadrature mode type" or
    // "Unable to set ref action". A reference action that is taken also makes
    // the network's prepared dynamic collection need preparing again.
    eEncoderInterfaceType EimInterfaceType() const { return interfaceType; }
    void setEimInterfaceType(eEncoderInterfaceType value);
    eQuadratureMode QuadratureMode() const { return quadratureMode; }
    void setQuadratureMode(eQuadratureMode value);
    eRefAction RefAction() const { return refAction; }
    void setRefAction(eRefAction value);

    // The TxSample of the module's buffered settings; no bus traffic.
    short TxSample();
    void setTxSample(short value);

    // The dynamic master's values, sent by SetupDynamicMaster. Setting any of
    // them sends nothing but makes the network's prepared dynamic collection
    // need preparing again.
    short TxSync() const { return txSync; }
    void setTxSync(short value);
    int HoldOff() const { return holdOff; }
    void setHoldOff(int value);
    eDynamicMasterMode DynamicMasterMode() const { return masterMode; }
    void setDynamicMasterMode(eDynamicMasterMode value);

    // Turns the module's reference action off (the answer is not looked at)
    // and stores None; the dynamic master mode stays.
    void ClearDynamicMaster() override;
    // Every problem that keeps the module from being the dynamic master, one
    // line each; empty when it can be.
    std::string ValidateDynamicMaster() override;
    // Programs the module as master of a collection of `moduleCount` modules
    // and `collectionSize` samples (0 or -1: until stopped) at `rate`. Every
    // command is sent even after one fails; the text lists each failure, one
    // line each, and is empty on success. Never throws for the bus.
    std::string SetupDynamicMaster(int moduleCount, int collectionSize, eDynamicRate rate) override;
    // The master-mode part of the set-up, picked by DynamicMasterMode().
    std::string DynamicSetupInstant();
    std::string DynamicSetupHoldoff();
    std::string DynamicSetupReset();
    std::string DynamicSetupPreset();

    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

private:
    // Sends one set-mode code to this module: the exchange's status, or true
    // when the code is taken.
    int sendModeStatus(int code, int value);
    bool sendMode(int code, int value);
    // Sends one set-mode code and gives `failure` when it is not taken.
    std::string sendModeOrReport(int code, int value, const char* failure);
    void clearPreparedCollection();

    std::atomic<eEncoderInterfaceType> interfaceType{eEncoderInterfaceType::Differential};
    std::atomic<eQuadratureMode> quadratureMode{eQuadratureMode::quadX1};
    std::atomic<eRefAction> refAction{eRefAction::None};
    std::atomic<int> presetCounts{0};
    std::atomic<short> txSync{0};
    std::atomic<int> holdOff{0};
    std::atomic<eDynamicMasterMode> masterMode{eDynamicMasterMode::NotMaster};
};

} // namespace KyraxLibrary
