// The first-generation digital I/O module: 8 pins, each an input or an
// output as the library configures it. The module knows only the preset word
// that the library sends after every change; input levels are the bits of its
// reading.
#pragma once

#include "KyraxModuleDIOMBase.h"

namespace KyraxLibrary {

class KyraxModuleDIOM : public KyraxModuleDIOMBase {
public:
    // All pins inputs, debounce None.
    KyraxModuleDIOM(NetworkConfiguration* network, int address);

    // Pin numbers run from 0 to 7. The range and configuration refusals are
    // std::runtime_error, thrown before anything changes or is sent.
    eDiomIoPinConfig PinConfig(int pin) override;
    bool InputPinState(int pin) override;
    // Only for an output pin: "Pin is not configured as an output" otherwise.
    eDiomIoPinState OutputPinState(int pin) override;
    void setOutputPinState(int pin, eDiomIoPinState state) override;
    int PinCount() override { return 8; }
    // The debounce time last set on the module; no bus traffic.
    eDiomInputDebounceTime DebounceTime() override { return debounceTime; }
    // Throws KyraxException with the module's code when it refuses; the
    // stored time is then None.
    void setDebounceTime(eDiomInputDebounceTime time) override;
    // Any configuration but `output` makes the pin an input. Sends the new
    // preset word; when that fails the pin keeps its new configuration.
    virtual void setPinConfig(int pin, eDiomIoPinConfig config);

    // Adds PinN_OutputState for the 8 pins ("high" for an input); loads each
    // pin's configuration before its output state.
    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

private:
    std::atomic<eDiomInputDebounceTime> debounceTime{eDiomInputDebounceTime::None};
};

} // namespace KyraxLibrary
