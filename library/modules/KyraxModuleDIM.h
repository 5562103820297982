// The digital input module: reads continuously, on its switch, or when the
// host asks for a sample; reports when a new reading is ready.
#pragma once

#include "KyraxModule.h"

namespace KyraxLibrary {

class KyraxModuleDIM : public KyraxModule {
public:
    KyraxModuleDIM(NetworkConfiguration* network, int address);

    // The stored read mode; no bus traffic.
    eDimReadMode ReadMode() const { return readMode; }
    // Throws std::runtime_error "Unable To Set Read Mode." when the module
    // refuses; the stored mode is then unchanged.
    void setReadMode(eDimReadMode mode);
    // Tells the digital input modules of the network to take a sample.
    // Throws std::runtime_error unless this module reads on sample.
    void SampleReading();
    // Whether the module has a reading the host has not taken; a module that
    // cannot report its status reads as ready. Never throws.
    bool NewReadingReady();
    // Reads the module's identity and information again and rebuilds its
    // reading format. Throws std::runtime_error "Unable To Update Info."
    // when either cannot be read; the format is then unchanged.
    void UpdateInfo();

    // ReadMode in a network document, after the base keys.
    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

private:
    eDimReadMode readMode = eDimReadMode::ReadContinuous;
};

} // namespace KyraxLibrary
