// The second-generation digital I/O module: 10 pins, 0 to 3 outputs and 4 to
// 9 inputs. Its debounce time, output driver and the polarity of its inputs
// and outputs live in the module's configuration memory and are read from and
// written to the module on every call. It can pace an External dynamic
// collection as the network's dynamic master.
#pragma once

#include "KyraxModuleDIOMBase.h"

namespace KyraxLibrary {

class KyraxModuleDIOM2 : public KyraxModuleDIOMBase {
public:
    // Outputs 0 to 3, all driven low; TxSync 0; not a dynamic master.
    KyraxModuleDIOM2(NetworkConfiguration* network, int address);

    eDiomIoPinConfig PinConfig(int pin) override;
    // Pins 4 to 9; the level is bit (pin - 4) of a fresh reading.
    bool InputPinState(int pin) override;
    // Pins 0 to 3. Range refusals are std::runtime_error, thrown before
    // anything changes or is sent.
    eDiomIoPinState OutputPinState(int pin) override;
    void setOutputPinState(int pin, eDiomIoPinState state) override;
    int PinCount() override { return 10; }

    // Configuration memory of the module: each call reads or writes it and
    // throws KyraxException with the command's code when that fails.
    eDiomInputDebounceTime DebounceTime() override;
    void setDebounceTime(eDiomInputDebounceTime time) override;
    eDIOOutputMode OutputMode();
    void setOutputMode(eDIOOutputMode mode);
    // Bit i set: output i (or input 4 + i) is active low.
    unsigned short OutPolarityMask();
    void setOutPolarityMask(unsigned short mask);
    unsigned short InPolarityMask();
    void setInPolarityMask(unsigned short mask);

    // The TxSample of the module's buffered settings (Buffered()).
    short TxSample();
    void setTxSample(short value);

    // Dynamic master settings, held here and sent when a collection is
    // prepared; changing one undoes the network's preparation.
    short TxSync() const { return txSync; }
    void setTxSync(short value);
    eDynamicMasterMode DynamicMasterMode() const { return dynamicMasterMode; }
    void setDynamicMasterMode(eDynamicMasterMode mode);

    // The master set-up and its check report problems as text (empty: all
    // well) and never throw for a module that does not answer. Only the
    // Instant master mode is supported by this kind.
    std::string SetupDynamicMaster(int moduleCount, int collectionSize, eDynamicRate rate) override;
    std::string ValidateDynamicMaster() override;
    // Takes the module out of its master role; a refusal is ignored.
    void ClearDynamicMaster() override;
    std::string DynamicSetupInstant();

    // Adds OutPolarityMask, InPolarityMask and OutputMode, read from the
    // module (so saving fails with KyraxException when it does not answer);
    // loading also takes PRESET as the levels of the four outputs.
    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

private:
    unsigned short readConfiguration(int item);
    void writeConfiguration(int item, unsigned short value);
    // Undoes the network's dynamic preparation, which was made with the old
    // master settings.
    void clearPreparedCollection();

    std::atomic<short> txSync{0};
    std::atomic<eDynamicMasterMode> dynamicMasterMode{eDynamicMasterMode::NotMaster};
};

} // namespace KyraxLibrary
